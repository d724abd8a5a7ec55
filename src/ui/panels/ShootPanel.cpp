/*
 * Drives the recoil-pattern panel of the mouse page: gun and bullet choices, a bullet's x, y and
 * pause fields, their direction switches, the plot, and the file buttons. files_ holds the pattern
 * files and the chosen gun and bullet, and each selection reads the chosen index back from it, so
 * files_ decides which index is kept. Bind sets the folders, loads the patterns and selects gun 0,
 * bullet 0; until then events are claimed but ignored. A typed value goes to the user's pattern
 * file when its field loses focus, while the save button only writes the patterns to the mouse.
 */
#include "ui/panels/ShootPanel.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <string>
#include <vector>

#include "devices/Capabilities.h"
#include "devices/TarvelUSBDevice.h"
#include "keys/KeyFunctionModel.h"
#include "platform/DataPaths.h"
#include "ui/DevicePage.h"
#include "ui/IndexedName.h"
#include "ui/controls/RecoilPlot.h"

namespace skarvel::ui {
namespace {

// Gun options are numbered 0 to kShootGunCount - 1, and bullet options 0 to kShootBulletCount - 1.
constexpr const char* kGunOptionPrefix = "shoot_gun_op_";
constexpr const char* kBulletOptionPrefix = "bullet_op_";
// A tabbed control whose tab follows the chosen gun; MakeShootPanel also uses it to tell whether
// the page has this panel.
constexpr const char* kGunPictures = "shoot_image_display_switch";
// Shows the chosen bullet counted from 1.
constexpr const char* kBulletNumber = "bullet_select_index";
constexpr const char* kPrev = "bullet_selected_prev";
constexpr const char* kNext = "bullet_selected_next";
constexpr const char* kXCheck = "bullet_x_check";
constexpr const char* kYCheck = "bullet_y_check";
// The field names are the skin's, spelling and all.
constexpr const char* kXEdit = "bullet_x_eidt";
constexpr const char* kYEdit = "bullet_y_eidt";
constexpr const char* kDelayEdit = "bullet_delay_eidt";
// Owned so that its events are claimed, but no handling is given to it.
constexpr const char* kEditors = "bullet_edit_layout";
constexpr const char* kImport = "shootdate_import_btn";
constexpr const char* kExport = "shootdate_export_btn";
constexpr const char* kSave = "shootdate_save_btn";
constexpr const char* kReset = "shootdate_reset_btn";
constexpr const char* kPlot = "shoot_pattern_plot";
// Receives the event filter that refreshes the fields when it is shown.
constexpr const char* kPanelItem = "ShootControlItem";

constexpr const char* kFilterName = "Shoot Files(*.shoot)";
constexpr const char* kFilterPattern = "*.shoot;";

// Indexed("bullet_op_", 2) gives "bullet_op_2".
std::string Indexed(const char* prefix, int n) {
  return prefix + std::to_string(n);
}

QString Key(const char* key) {
  return QString::fromLatin1(key);
}

}  // namespace

CShootControlUI::CShootControlUI(DevicePage& page, PanelHost& host) : page_(page), host_(host) {
  // Each lookup is null when the control is missing or has another type; the loop and ShowPlot
  // check for that.
  xEdit_ = qobject_cast<QLineEdit*>(page.Find(kXEdit));
  yEdit_ = qobject_cast<QLineEdit*>(page.Find(kYEdit));
  delayEdit_ = qobject_cast<QLineEdit*>(page.Find(kDelayEdit));
  plot_ = qobject_cast<CRecoilPlotUI*>(page.Find(kPlot));

  // Digits only, and no more than the mouse keeps: a move in one byte, a pause in 16 bits.
  const struct {
    QLineEdit* edit;
    int maximum;
    const char* notice;
  } limits[] = {{xEdit_, kShootMaxDistance, "notice_recoil_distance_limit_text"},
                {yEdit_, kShootMaxDistance, "notice_recoil_distance_limit_text"},
                {delayEdit_, kShootMaxDelay, "notice_recoil_delay_limit_text"}};
  for (const auto& limit : limits) {
    QLineEdit* edit = limit.edit;
    if (edit == nullptr) continue;
    // The validator is parented to its field and accepts digits only, the empty text included.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    // textEdited fires only on typing, not on setText, so LimitTyped's own setText does not call
    // it again.
    connect(edit, &QLineEdit::textEdited, this,
            [this, edit, maximum = limit.maximum, notice = limit.notice] {
              LimitTyped(edit, maximum, notice);
            });
  }
  if (plot_ != nullptr) {
    // A click on a plotted bullet selects it, but only after Bind.
    connect(plot_, &CRecoilPlotUI::BulletClicked, this, [this](int bullet) {
      if (device_ != nullptr) SelectBullet(bullet);
    });
  }
  // The filter goes on the panel's item, not on the whole page.
  if (QWidget* item = page.Find(kPanelItem)) item->installEventFilter(this);
}

bool CShootControlUI::Owns(const QString& controlName) const {
  static const ControlSet owned(
      {kGunPictures, kBulletNumber, kPrev, kNext, kXCheck, kYCheck, kXEdit, kYEdit, kDelayEdit,
       kEditors, kImport, kExport, kSave, kReset, kPlot},
      {kGunOptionPrefix, kBulletOptionPrefix});
  return owned.Contains(controlName);
}

void CShootControlUI::Bind(CTarvelUSBDevice& device) {
  device_ = &device;
  // The folders the command-line tool's recoil verbs and the mouse's own write use.
  files_.SetUserFolder(UserDataFolder(device.KindName()));
  files_.SetFactoryFolder(FactoryDataFolder());
  files_.InitPatterns();
  // The gun is chosen first, because the bullet shown and the plot read the chosen gun's pattern.
  SelectGun(0);
  SelectBullet(0);
}

// ---- showing ----

void CShootControlUI::SelectGun(int gun) {
  files_.SelectGun(gun);
  // The index is read back from files_, so the options and picture tab show what files_ kept, not
  // the raw argument.
  const int chosen = files_.gunIndex();
  for (int n = 0; n < kShootGunCount; ++n) {
    page_.SetSelected(Indexed(kGunOptionPrefix, n), n == chosen, false);
  }
  page_.SelectTab(kGunPictures, chosen);
}

void CShootControlUI::SelectBullet(int bullet) {
  files_.SelectBullet(bullet);
  const int chosen = files_.bulletIndex();
  for (int n = 0; n < kShootBulletCount; ++n) {
    page_.SetSelected(Indexed(kBulletOptionPrefix, n), n == chosen, false);
  }
  // Index 0 shows "1".
  page_.SetText(kBulletNumber, std::to_string(chosen + 1));
  ShowBullet();
}

void CShootControlUI::ShowBullet() {
  const Bullet bullet = files_.ShowBullet();
  // The switches are set before the labelling calls, because each label is chosen from its
  // switch's state.
  page_.SetSelected(kXCheck, bullet.toLeft, false);
  page_.SetSelected(kYCheck, bullet.toUp, false);
  LabelXDirection();
  LabelYDirection();
  page_.SetText(kXEdit, std::to_string(bullet.dx));
  page_.SetText(kYEdit, std::to_string(bullet.dy));
  page_.SetText(kDelayEdit, std::to_string(bullet.delay));
  ShowPlot();
}

void CShootControlUI::LabelXDirection() {
  // The label is set as a language key picked from whether the switch is on.
  page_.SetText(kXCheck, XDirectionLabel(page_.IsSelected(kXCheck)), TextKind::kLanguageKey);
}

void CShootControlUI::LabelYDirection() {
  page_.SetText(kYCheck, YDirectionLabel(page_.IsSelected(kYCheck)), TextKind::kLanguageKey);
}

void CShootControlUI::ShowPlot() {
  if (plot_ == nullptr) return;
  // The plot reads every bullet of the chosen gun from the user's pattern file and marks the
  // chosen bullet.
  const Json::Value pattern = JsonFileStore().ReadJson(files_.UserPatternPath(files_.gunIndex()));
  std::vector<Bullet> bullets;
  bullets.reserve(kShootBulletCount);
  for (int b = 0; b < kShootBulletCount; ++b) bullets.push_back(ReadBullet(pattern, b));
  plot_->SetPattern(std::move(bullets), files_.bulletIndex());
}

bool CShootControlUI::Editing() const {
  // Field pointers that are null are skipped.
  for (const QLineEdit* edit : {xEdit_.data(), yEdit_.data(), delayEdit_.data()}) {
    if (edit != nullptr && edit->hasFocus()) return true;
  }
  return false;
}

bool CShootControlUI::eventFilter(QObject* watched, QEvent* event) {
  // A field being typed into keeps what it holds: it is written when it is left.
  if (event->type() == QEvent::Show && device_ != nullptr && !Editing()) ShowBullet();
  // The event always goes on to the item.
  return QObject::eventFilter(watched, event);
}

// ---- changing ----

void CShootControlUI::LimitTyped(QLineEdit* edit, int maximum, const char* noticeKey) {
  // Text above the maximum is replaced by the maximum and an error notice is shown; text at or
  // below it is left alone.
  if (ReadFieldNumber(edit->text().toStdString()) <= maximum) return;
  edit->setText(QString::number(maximum));
  host_.ShowNotice(Key(noticeKey), true);
}

void CShootControlUI::SaveBullet() {
  // The bullet is rebuilt from all three fields and both switches, even when only one field was
  // left.
  const Bullet typed =
      BulletFromTexts(page_.GetText(kXEdit), page_.GetText(kYEdit), page_.GetText(kDelayEdit),
                      page_.IsSelected(kXCheck), page_.IsSelected(kYCheck));
  // A field left unchanged leaves the file as it is.
  if (typed != files_.ShowBullet() && files_.SaveBullet(typed) != 0) {
    host_.ShowNotice(Key("notice_recoil_file_failed_text"), true);
  }
  // The fields show what the file holds now (an empty pause as 0).
  ShowBullet();
}

void CShootControlUI::WriteToMouse() {
  // device_ is non-null here, because HandleEvent returns before any action when it is null.
  RecoilPatterns* recoil = device_->Offers().recoil;
  // Only a return of 1 counts as written; a device without recoil shows the failure notice.
  const bool written = recoil != nullptr && recoil->WriteShootPatterns() == 1;
  host_.ShowNotice(Key(written ? "notice_recoil_written_text" : "notice_write_failed_text"),
                   !written);
}

void CShootControlUI::Reset() {
  // A non-zero return shows a failure notice. Either way the bullet is selected again, so the
  // fields and the plot show the file as it now is.
  if (files_.ResetPattern(files_.gunIndex()) != 0) {
    host_.ShowNotice(Key("notice_recoil_reset_failed_text"), true);
  }
  SelectBullet(files_.bulletIndex());
}

void CShootControlUI::Import() {
  const auto path = host_.AskOpenPath(Key(kFilterName), Key(kFilterPattern));
  if (!path || path->isEmpty()) return;
  // A file that is not a pattern is refused and the gun's pattern kept.
  if (files_.ImportPattern(path->toStdString()) != 0) {
    host_.ShowNotice(Key("notice_recoil_import_failed_text"), true);
  }
  // Refreshes the fields and the plot from whatever pattern the gun now has.
  SelectBullet(files_.bulletIndex());
}

void CShootControlUI::Export() {
  // The window's save dialog gives a name typed without an extension ".shoot".
  const auto path = host_.AskSavePath(Key(kFilterName), Key(kFilterPattern));
  if (!path || path->isEmpty()) return;
  // The shown bullet is unchanged, so nothing is refreshed after an export.
  if (files_.ExportPattern(path->toStdString()) != 0) {
    host_.ShowNotice(Key("notice_recoil_export_failed_text"), true);
  }
}

// ---- events ----

bool CShootControlUI::HandleEvent(const UiEvent& event) {
  const QString& n = event.name;
  // Names this panel does not own return false so another panel can take them.
  if (n.isEmpty() || !Owns(n)) return false;
  // Only this page's controls: a field of a page no longer shown may lose the focus later.
  QWidget* root = page_.Widget();
  if (device_ == nullptr || event.sender == nullptr || root == nullptr ||
      !root->isAncestorOf(event.sender)) {
    // Claimed but ignored, so no other panel acts on this panel's names.
    return true;
  }
  const QString& t = event.type;
  if (t == QLatin1String("selectchanged")) {
    const auto split = SplitIndexedName(n);
    if (split && SameName(split->prefix, kGunOptionPrefix)) {
      // SelectGun does not refresh the fields or plot, so ShowBullet follows; the bullet index is
      // kept across guns.
      SelectGun(split->number);
      ShowBullet();
    } else if (split && SameName(split->prefix, kBulletOptionPrefix)) {
      SelectBullet(split->number);
    } else if (SameName(n, kXCheck)) {
      LabelXDirection();
    } else if (SameName(n, kYCheck)) {
      LabelYDirection();
    }
  } else if (t == QLatin1String("click")) {
    if (SameName(n, kPrev)) {
      // At bullet 0 this passes -1, and at the last bullet the count; files_ decides which bullet
      // is kept.
      SelectBullet(files_.bulletIndex() - 1);
    } else if (SameName(n, kNext)) {
      SelectBullet(files_.bulletIndex() + 1);
    } else if (SameName(n, kSave)) {
      // The save button writes every pattern to the mouse; the file itself was already saved as
      // each field was left.
      WriteToMouse();
    } else if (SameName(n, kReset)) {
      Reset();
    } else if (SameName(n, kImport)) {
      Import();
    } else if (SameName(n, kExport)) {
      Export();
    }
  } else if (t == QLatin1String("killfocus")) {
    // Leaving any of the three fields saves the whole bullet.
    if (SameName(n, kXEdit) || SameName(n, kYEdit) || SameName(n, kDelayEdit)) SaveBullet();
  }
  return true;
}

std::unique_ptr<DevicePanel> MakeShootPanel(DevicePage& page, DeviceKind kind, PanelHost& host) {
  // Only mouse pages whose skin has the gun pictures get the panel.
  if (kind != DeviceKind::Mouse || !page.HasControl(kGunPictures)) return nullptr;
  return std::make_unique<CShootControlUI>(page, host);
}

}  // namespace skarvel::ui
