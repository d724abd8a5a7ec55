/*
 * Runs the colour picker dialog over a skin layout holding a palette, a preview button
 * ("color_show_btn"), three component edits, preset buttons and collected-colour slots. User
 * actions reach OnNotify as named events from the NotifyHub and are routed by event type and
 * control name. Each route sets currentColour_ and mirrors it to the preview, the palette and the
 * edits, while ColourChanged also paints it into the checked collected slot. The preset index and
 * the slots persist in the JSON colour file, which each save reads, edits and rewrites whole, and
 * which the first showing replaces from the factory copy when it does not hold a JSON object.
 */
#include "ui/ColourPicker.h"

#include <json/json.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <charconv>
#include <cstdio>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "profiles/JsonFileStore.h"
#include "profiles/ProfileFiles.h"
#include "ui/Language.h"
#include "ui/Scaling.h"
#include "ui/Skin.h"
#include "ui/UiNotify.h"
#include "ui/controls/ColorPalette.h"

namespace skarvel::ui {
namespace {

// The layout's size at 96 dpi; SetDpi scales both sides, e.g. 144 dpi gives 1200 by 858.
constexpr int kBaseDpi = 96;
constexpr int kBaseWidth = 800;
constexpr int kBaseHeight = 572;
// The colour an empty collected slot shows.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Alpha forced onto colours typed into the edits, which carry no alpha of their own.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr int kComponentMax = 255;

constexpr const char* kColourFileName = "color_option_info.config";
constexpr const char* kInfoKey = "coloroptioninfo";
constexpr const char* kPresetsKey = "palletDialogcoloroption";
constexpr const char* kPresetIndexKey = "palletDialogcoloroption_selectitem";
constexpr const char* kCollectedKey = "palletDialogcollectcoloroption";
constexpr const char* kCollectIndexKey = "palletDialogcollectcoloroption_selectitem";
constexpr const char* kColourKey = "color";
constexpr const char* kUserDataKey = "UserData";
// The UserData value marking a slot the user filled; any other value means empty.
constexpr const char* kFilled = "1";

// Properties the skin and this dialog keep on the colour buttons.
constexpr const char* kBkColour = "bkcolor";
constexpr const char* kSelectedBkColour = "selectedbkcolor";
constexpr const char* kUserData = "userdata";
constexpr const char* kBorderWidth = "borderwidth";
constexpr const char* kBkImage = "bkimage";

const QString kPresetPrefix = QStringLiteral("color_option_");
const QString kCollectPrefix = QStringLiteral("collect_color_option_");

// A button's background colour: the skin writes it as "#aarrggbb" text, the code as a number.
uint32_t BkColour(const QWidget* w) {
  if (w == nullptr) return 0;
  const QVariant v = w->property(kBkColour);
  // Text that QColor cannot parse gives 0, as does a missing property through toUInt.
  if (v.typeId() == QMetaType::QString) {
    const QColor c = QColor::fromString(v.toString());
    return c.isValid() ? c.rgba() : 0;
  }
  return v.toUInt();
}

QString CssColour(uint32_t argb) {
  // HexArgb gives lower-case "#aarrggbb", e.g. 0xFFFF0000 becomes "#ffff0000".
  return QColor::fromRgba(argb).name(QColor::HexArgb);
}

void SetBkColour(QWidget* w, uint32_t argb) {
  if (w == nullptr) return;
  // The number is stored so that BkColour reads it back without parsing text.
  w->setProperty(kBkColour, argb);
  w->setStyleSheet(QStringLiteral("background-color: %1;").arg(CssColour(argb)));
}

// A collected-colour slot: its colour (normal and selected), and for a filled slot no border (the
// selection still draws one, so that the chosen slot stays visible).
void SetSlotColour(QWidget* w, uint32_t argb, bool filled) {
  if (w == nullptr) return;
  w->setProperty(kBkColour, argb);
  w->setProperty(kSelectedBkColour, argb);
  if (filled) {
    w->setProperty(kBorderWidth, 0);
    w->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border-width: 0px; }"
                                    " QPushButton:checked { border-width: 2px; }")
                         .arg(CssColour(argb)));
  } else {
    w->setStyleSheet(QStringLiteral("background-color: %1;").arg(CssColour(argb)));
  }
}

std::string HexColour(uint32_t argb) {
  char text[9];
  // Always eight upper-case digits, e.g. 0x00FF00FF gives "00FF00FF"; the ninth byte holds the
  // terminator.
  std::snprintf(text, sizeof text, "%08X", argb);
  return text;
}

// A colour of the file: hexadecimal text of at most 32 bits. None for anything else.
std::optional<uint32_t> ParseHexColour(const std::string& text) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
  // Anything left unread fails: "12G4" or a "0x" prefix stops early, an empty string gives
  // invalid_argument, and a value above 32 bits gives result_out_of_range.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The index of a repeated control, 0 to count - 1, or -1.
int IndexAfter(const QString& name, const QString& prefix, int count) {
  // E.g. "color_option_7" with count 20 gives 7 and "color_option_20" gives -1; the collected
  // slots' names begin with "collect_" and so never match the preset prefix.
  if (!name.startsWith(prefix)) return -1;
  const QStringView rest = QStringView(name).mid(prefix.size());
  // At most three characters are read, which keeps toInt away from long digit runs.
  if (rest.isEmpty() || rest.size() > 3) return -1;
  bool ok = false;
  const int n = rest.toInt(&ok);
  return ok && n >= 0 && n < count ? n : -1;
}

// The leading integer of an edit's text ("12ab" 12, "abc" 0), cut to 0 to 255.
int ComponentOf(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  // A sign is taken once; a minus gives 0 at the end, e.g. "-5" becomes 0.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  long long value = 0;
  // Only ASCII digits count, since isDigit also accepts other scripts' digits.
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
    // Capping at 256 keeps the value from overflowing on a long run such as "99999", which ends as
    // 255.
    value = std::min<long long>(value * 10 + (t[i].unicode() - '0'), kComponentMax + 1);
  }
  if (negative) return 0;
  return static_cast<int>(std::min<long long>(value, kComponentMax));
}

Json::Value& ObjectMember(Json::Value& parent, const char* key) {
  Json::Value& v = parent[key];
  // A member of another type is replaced with an empty object so the caller can index into it.
  if (!v.isObject()) v = Json::Value(Json::objectValue);
  return v;
}

Json::Value& ArrayMember(Json::Value& parent, const char* key) {
  Json::Value& v = parent[key];
  if (!v.isArray()) v = Json::Value(Json::arrayValue);
  return v;
}

Json::Value& ObjectElement(Json::Value& array, int n) {
  // Indexing past the end grows a jsoncpp array with null elements up to n, and the null becomes
  // an object here.
  Json::Value& v = array[static_cast<Json::ArrayIndex>(n)];
  if (!v.isObject()) v = Json::Value(Json::objectValue);
  return v;
}

// The colour file's "coloroptioninfo" object, made whole where the document lacks it.
Json::Value& InfoOf(Json::Value& document) {
  // A document that is not an object is replaced whole, dropping whatever it held.
  if (!document.isObject()) document = Json::Value(Json::objectValue);
  return ObjectMember(document, kInfoKey);
}

void Uncheck(QAbstractButton* button) {
  if (button == nullptr || !button->isChecked()) return;
  QButtonGroup* group = button->group();
  const bool exclusive = group != nullptr && group->exclusive();
  // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted for
  // the one call and restored.
  if (exclusive) group->setExclusive(false);
  button->setChecked(false);
  if (exclusive) group->setExclusive(true);
}

}  // namespace

std::string CColorSelectWnd::ColourFilePath() {
  return UserDataRoot() + kColourFileName;
}

std::string CColorSelectWnd::FactoryColourFilePath() {
  return FactoryDataFolder() + kColourFileName;
}

CColorSelectWnd::CColorSelectWnd(QWidget* owner, const Language* language)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), language_(language) {
  setObjectName(QStringLiteral("ColorSelectWnd"));
  setWindowTitle(QStringLiteral("PalletDialog"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  SkinLoader loader;
  RegisterCustomControls(loader);
  if (QWidget* content = loader.Load("PalletDialog.xml", this)) box->addWidget(content);

  // Each lookup may come back null; the members are QPointers and every use checks them first.
  palette_ = FindControlAs<CColorPaletteUI>(this, u"Pallet");
  showButton_ = FindControl(this, u"color_show_btn");
  edits_ = {FindControlAs<QLineEdit>(this, u"color_edit_r"),
            FindControlAs<QLineEdit>(this, u"color_edit_g"),
            FindControlAs<QLineEdit>(this, u"color_edit_b")};
  for (int n = 0; n < kPresetCount; ++n) {
    presets_[n] = FindControlAs<QAbstractButton>(this, kPresetPrefix + QString::number(n));
  }
  for (int n = 0; n < kCollectCount; ++n) {
    slots_[n] = FindControlAs<QAbstractButton>(this, kCollectPrefix + QString::number(n));
  }
  multiColour_ = FindControlAs<QAbstractButton>(this, u"7color");
  multiColourLayout_ = FindControl(this, u"7color_layout");

  // The hub's events all go to OnNotify.
  new NotifyHub(this, [this](const UiEvent& e) { OnNotify(e.type, e.sender, e.name); });
  ShowCaptionButtons();
  Retranslate();
  resize(kBaseWidth, kBaseHeight);
}

void CColorSelectWnd::Retranslate() {
  if (language_ != nullptr) language_->Translate(this);
  updateGeometry();
  update();
}

void CColorSelectWnd::SetDpi(int dpi) {
  if (dpi == dpi_) return;
  // Only multiples of 24 from 48 to 192 pass; 100 is logged and replaced by 96, giving scale 1.0
  // and the base size.
  if (dpi < 48 || dpi > 192 || dpi % 24 != 0) {
    DiagLine("SET_WND DPI SET ERROR");
    dpi = kBaseDpi;
  }
  dpi_ = dpi;
  ApplyScale(this, dpi_ / static_cast<double>(kBaseDpi));
  resize(kBaseWidth * dpi_ / kBaseDpi, kBaseHeight * dpi_ / kBaseDpi);
}

void CColorSelectWnd::SetColour(uint32_t argb) {
  // Only the picture is cleared here; multiColourOn_ is left for WindowInit to reapply.
  ShowMultiColourPicture(false);
  SetBkColour(showButton_, argb);
  if (palette_) palette_->SetColour(argb);
  currentColour_ = argb;
  ShowComponents();
}

void CColorSelectWnd::SetMultiColourAllowed(bool allowed) {
  if (multiColour_) {
    multiColour_->setEnabled(allowed);
    if (!allowed) multiColour_->setChecked(false);
  }
  if (multiColourLayout_) multiColourLayout_->setVisible(allowed);
  // Turning the option off also clears the preview's picture and the stored flag.
  if (!allowed && multiColourOn_) SetMultiColour(false);
}

void CColorSelectWnd::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The colour file is read on the first showing only, after the caller's SetColour and
  // SetMultiColourAllowed, whose values WindowInit applies again.
  if (!initialised_) {
    initialised_ = true;
    WindowInit();
  }
}

void CColorSelectWnd::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) ShowCaptionButtons();
}

void CColorSelectWnd::ShowCaptionButtons() {
  const bool maximised = isMaximized();
  if (QWidget* max = FindControl(this, u"maxbtn")) max->setVisible(!maximised);
  if (QWidget* restore = FindControl(this, u"restorebtn")) restore->setVisible(maximised);
}

void CColorSelectWnd::WindowInit() {
  const JsonFileStore store;
  const std::string path = ColourFilePath();
  const DocumentRead read = ReadDocumentForRewrite(store, path);
  // A missing, damaged or non-object file is overwritten with the factory copy before anything
  // reads it.
  if (!read.document.isObject()) {
    // Keep what a damaged file held before the factory copy replaces it.
    if (read.damaged) KeepDamagedCopy(path);
    store.WriteJson(path, store.ReadJson(FactoryColourFilePath()));
  }
  // Reapplies the starting colour and the multi-colour flag set before showing, then restores the
  // preset index and the slots from the file.
  SetColour(currentColour_);
  SetMultiColour(multiColourOn_);
  LoadPresetColours();
  LoadCollectedColours();
}

void CColorSelectWnd::OnNotify(const QString& type, QWidget* sender, const QString& name) {
  if (type == QLatin1String("click")) {
    if (name == QLatin1String("okbtn")) {
      Confirm();
    } else if (name == QLatin1String("closebtn") || name == QLatin1String("laterbtn")) {
      // Result 0 means cancelled; PickColourWithDialog then returns none.
      done(0);
    } else if (name == QLatin1String("minbtn")) {
      showMinimized();
    } else if (name == QLatin1String("maxbtn")) {
      showMaximized();
    } else if (name == QLatin1String("restorebtn")) {
      showNormal();
    }
    return;
  }
  if (type == QLatin1String("selectchanged")) {
    if (name == QLatin1String("7color")) {
      auto* option = qobject_cast<QAbstractButton*>(sender);
      // A sender that is not a button counts as off.
      multiColourOn_ = option != nullptr && option->isChecked();
      ShowMultiColourPicture(multiColourOn_);
      return;
    }
    if (const int n = IndexAfter(name, kPresetPrefix, kPresetCount); n >= 0) {
      OnPreset(n);
    } else if (const int slot = IndexAfter(name, kCollectPrefix, kCollectCount); slot >= 0) {
      OnCollectSlot(slot);
    }
    return;
  }
  if (type == QLatin1String("colorchanged") && name == QLatin1String("Pallet") && palette_) {
    currentColour_ = palette_->Colour();
    ColourChanged();
    ShowComponents();
    return;
  }
  // Typed components apply when an edit loses focus, not on each keystroke.
  if (type == QLatin1String("killfocus") &&
      (name == QLatin1String("color_edit_r") || name == QLatin1String("color_edit_g") ||
       name == QLatin1String("color_edit_b"))) {
    OnEditsLeft();
  }
}

void CColorSelectWnd::Confirm() {
  // The result is read from the preview button, which each colour change also paints with
  // currentColour_.
  currentColour_ = BkColour(showButton_);
  // A layout without a palette ends with 2, which PickColourWithDialog treats as not confirmed.
  done(palette_ ? 1 : 2);
}

void CColorSelectWnd::OnPreset(int n) {
  if (!presets_[n]) return;
  presetIndex_ = n;
  // Saving writes every preset button's colour as well as the new index.
  SavePresetColours();
  currentColour_ = BkColour(presets_[n]);
  if (palette_) palette_->SetColour(currentColour_);
  ColourChanged();
  ShowComponents();
}

void CColorSelectWnd::OnCollectSlot(int n) {
  QAbstractButton* slot = slots_[n];
  if (slot == nullptr) return;
  collectIndex_ = n;
  // An empty slot only becomes the one the next colour change fills.
  if (slot->property(kUserData).toString() != QLatin1String(kFilled)) return;
  SaveCollectedColours();
  currentColour_ = BkColour(slot);
  SetBkColour(showButton_, currentColour_);
  if (palette_) palette_->SetColour(currentColour_);
  // Picking a stored colour turns the multi-colour option off; ColourChanged is not called, so the
  // slot is not written back into itself.
  SetMultiColour(false);
  ShowComponents();
}

void CColorSelectWnd::OnEditsLeft() {
  std::array<int, 3> rgb{};
  const std::array<int, 3> shift = {16, 8, 0};
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    if (!edits_[i]) {
      // A missing edit keeps the current colour's component.
      rgb[i] = static_cast<int>((currentColour_ >> shift[i]) & 0xFFu);
      continue;
    }
    rgb[i] = ComponentOf(edits_[i]->text());
    // What the edit shows is what counts: "300" becomes "255", an empty edit "0".
    const QString shown = QString::number(rgb[i]);
    if (edits_[i]->text() != shown) edits_[i]->setText(shown);
  }
  // E.g. 18, 52 and 86 give 0xFF123456; alpha is always opaque, whatever the previous colour had.
  currentColour_ = kOpaque + static_cast<uint32_t>(rgb[0] * 65536 + rgb[1] * 256 + rgb[2]);
  if (palette_) palette_->SetColour(currentColour_);
  ColourChanged();
}

void CColorSelectWnd::ColourChanged() {
  // Only a slot that is both the last chosen and still checked takes the new colour and is marked
  // filled.
  if (collectIndex_ >= 0 && collectIndex_ < kCollectCount) {
    QAbstractButton* slot = slots_[collectIndex_];
    if (slot != nullptr && slot->isChecked()) {
      SetSlotColour(slot, currentColour_, true);
      slot->setProperty(kUserData, QString::fromLatin1(kFilled));
      SaveCollectedColours();
    }
  }
  SetBkColour(showButton_, currentColour_);
  // Any colour change switches the multi-colour option off.
  SetMultiColour(false);
}

void CColorSelectWnd::SetMultiColour(bool on) {
  multiColourOn_ = on;
  if (multiColour_) multiColour_->setChecked(on);
  ShowMultiColourPicture(on);
}

void CColorSelectWnd::ShowMultiColourPicture(bool on) {
  if (!showButton_) return;
  // An empty picture clears the preview's background image.
  const QString picture = on ? QString::fromLatin1(kMultiColourPicture) : QString();
  showButton_->setProperty(kBkImage, picture);
  SetBackgroundPicture(showButton_, picture);
}

void CColorSelectWnd::ShowComponents() {
  const std::array<int, 3> shift = {16, 8, 0};
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    // E.g. 0xFF123456 shows 18, 52 and 86.
    if (edits_[i]) edits_[i]->setText(QString::number((currentColour_ >> shift[i]) & 0xFFu));
  }
}

void CColorSelectWnd::LoadPresetColours() {
  // Only the preset index is read back; the preset buttons keep the colours the layout gave them.
  const Json::Value document = JsonFileStore().ReadJson(ColourFilePath());
  if (document.isNull()) return;
  const Json::Value& index = json::Member(json::Member(document, kInfoKey), kPresetIndexKey);
  if (!index.isNull()) presetIndex_ = json::AsInt(index, presetIndex_);
}

void CColorSelectWnd::SavePresetColours() {
  const JsonFileStore store;
  // The whole file is read, edited and written back, so keys this dialog does not touch are kept.
  Json::Value document = store.ReadJson(ColourFilePath());
  Json::Value& info = InfoOf(document);
  Json::Value& presets = ArrayMember(info, kPresetsKey);
  for (int n = 0; n < kPresetCount; ++n) {
    if (!presets_[n]) continue;
    ObjectElement(presets, n)[kColourKey] = HexColour(BkColour(presets_[n]));
  }
  info[kPresetIndexKey] = presetIndex_;
  store.WriteJson(ColourFilePath(), document);
}

void CColorSelectWnd::LoadCollectedColours() {
  const Json::Value document = JsonFileStore().ReadJson(ColourFilePath());
  if (!document.isNull()) {
    const Json::Value& list = json::Member(json::Member(document, kInfoKey), kCollectedKey);
    for (int n = 0; n < kCollectCount; ++n) {
      const Json::Value& element = json::Element(list, static_cast<Json::ArrayIndex>(n));
      const Json::Value& colour = json::Member(element, kColourKey);
      if (colour.isNull() || !slots_[n]) continue;
      // Each slot with a colour entry starts as empty white, so an unreadable entry leaves it
      // empty.
      SetSlotColour(slots_[n], kWhite, false);
      const std::optional<uint32_t> value = ParseHexColour(json::AsString(colour));
      // A slot whose colour cannot be read stays empty rather than offering a colour nobody
      // picked.
      const QString userData =
          value ? QString::fromStdString(json::AsString(json::Member(element, kUserDataKey)))
                : QString();
      slots_[n]->setProperty(kUserData, userData);
      if (userData.compare(QLatin1String(kFilled), Qt::CaseInsensitive) == 0) {
        SetSlotColour(slots_[n], *value, true);
      }
    }
  }
  // After loading no slot is chosen or checked, so the first colour change cannot overwrite a slot
  // the user did not pick.
  collectIndex_ = -1;
  for (QAbstractButton* slot : slots_) Uncheck(slot);
}

void CColorSelectWnd::SaveCollectedColours() {
  const JsonFileStore store;
  Json::Value document = store.ReadJson(ColourFilePath());
  Json::Value& info = InfoOf(document);
  Json::Value& list = ArrayMember(info, kCollectedKey);
  for (int n = 0; n < kCollectCount; ++n) {
    if (!slots_[n]) continue;
    Json::Value& element = ObjectElement(list, n);
    element[kColourKey] = HexColour(BkColour(slots_[n]));
    element[kUserDataKey] = slots_[n]->property(kUserData).toString().toStdString();
  }
  // The index is saved as is, -1 when no slot is chosen.
  info[kCollectIndexKey] = collectIndex_;
  store.WriteJson(ColourFilePath(), document);
}

std::optional<uint32_t> PickColourWithDialog(QWidget* owner, uint32_t initialArgb,
                                             bool multiColourAllowed, int dpi,
                                             const Language* language) {
  // The owner may go away while the dialog is up (it deletes the dialog with it); the guard
  // notices.
  QPointer<CColorSelectWnd> dialog = new CColorSelectWnd(owner, language);
  // The dpi is set before centring so the dialog's final size is used.
  dialog->SetDpi(dpi);
  dialog->SetColour(initialArgb);
  dialog->SetMultiColourAllowed(multiColourAllowed);
  if (owner != nullptr) {
    dialog->move(owner->frameGeometry().center() - dialog->rect().center());
  }
  const int result = dialog->exec();
  // The owner's deletion took the dialog with it during exec.
  if (!dialog) return std::nullopt;
  // The colour is read before the dialog is deleted.
  const uint32_t picked = dialog->PickedColour();
  delete dialog.data();
  // Results 0 and 2 both give none.
  if (result != 1) return std::nullopt;
  return picked;
}

}  // namespace skarvel::ui
