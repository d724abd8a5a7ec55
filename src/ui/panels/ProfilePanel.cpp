/*
 * Runs the profile panel. HandleEvent sends button clicks, tab switches, the combo's timer and
 * reselection events to operations on the page's ProfileList. Finish then turns each operation's
 * result into a diagnostic line, a message and a fresh mirror of the list, and, when the current
 * profile changed, ApplyCurrentProfile hands that profile to the device and writes it. Bind must
 * come first: until then device_ is null, List() returns null and every operation returns without
 * effect. An event filter on the page widget mirrors the list again each time the page is shown.
 */
#include "ui/panels/ProfilePanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <iterator>

#include "devices/TarvelUSBDevice.h"
#include "platform/Diagnostics.h"
#include "profiles/ProfileList.h"
#include "ui/DevicePage.h"
#include "ui/UiNotify.h"

namespace skarvel::ui {
namespace {

// The filter and pattern given to the host's open and save dialogs by Import and Export.
const QString kProfileFilter = QStringLiteral("Profile Files(*.json)");
const QString kProfilePattern = QStringLiteral("*.json;");

// Which option tabs a device type hides and which it shows; the skin's own visibility holds for
// the rest.
struct TabRule {
  // Device type matched against DeviceType(); an entry applies only to that exact value.
  int type;
  // Unused slots of hidden and shown are null through aggregate initialisation, and
  // ShowTabsForType skips them.
  const char* hidden[4];
  const char* shown[3];
};
// A type with no entry leaves every tab as the skin has it; type 4, for example, hides three tabs
// and leaves system_Op_tab alone.
constexpr TabRule kTabRules[] = {
    {1, {"cursor_Op_tab"}, {}},
    {3, {"cursor_Op_tab", "macro_Op_tab", "system_Op_tab", "key_Op_tab"}, {}},
    {4, {"cursor_Op_tab", "macro_Op_tab", "key_Op_tab"}, {}},
    {5, {"cursor_Op_tab", "macro_Op_tab", "system_Op_tab", "key_Op_tab"}, {}},
    {7,
     {"cursor_Op_tab", "macro_Op_tab", "system_Op_tab", "key_Op_tab"},
     {"6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"}},
};

// Case-insensitive, so an event named "Device_Add_Btn" matches "device_add_btn".
bool Is(const UiEvent& event, const char* name) {
  return event.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString ToQ(const std::string& s) {
  return QString::fromStdString(s);
}

// QFile::encodeName gives the path in the local file system's 8-bit encoding, which the
// ProfileList operations take.
std::string PathOf(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

// combo_ is a QPointer, so it becomes null if the widget goes away; it is also null when the
// control is missing or is not a QComboBox, and ShowList and SelectAndApply check for that.
CDeviceProfileUI::CDeviceProfileUI(DevicePage& page, PanelHost& host) : page_(page), host_(host) {
  combo_ = qobject_cast<QComboBox*>(page_.Find("device_profile_combo"));
  // The device may have switched profiles while another page was shown.
  if (QWidget* widget = page_.Widget()) widget->installEventFilter(this);
}

// Null before Bind, and whenever the host has no list for the bound device.
ProfileList* CDeviceProfileUI::List() const {
  return device_ != nullptr ? host_.ProfilesOf(*device_) : nullptr;
}

// The list's own type wins when it is non-zero; otherwise the device's kind is used, and 0 with no
// device, which matches no TabRule.
int CDeviceProfileUI::DeviceType() const {
  const ProfileList* list = List();
  if (list != nullptr && list->DeviceType() != 0) return list->DeviceType();
  return device_ != nullptr ? device_->Kind() : 0;
}

// The list is loaded and the device is told the current profile's uuid, but the profile itself is
// not loaded or sent here. A failed load is only logged, and the panel still mirrors whatever the
// list holds.
void CDeviceProfileUI::Bind(CTarvelUSBDevice& device) {
  device_ = &device;
  if (ProfileList* list = List()) {
    const ProfileResult loaded = list->LoadList();
    if (!loaded.ok()) DiagLine("profile list: " + loaded.reason);
    device.SetProfileFileName(list->GetCurrentUuid());
  }
  ShowList();
  ShowTabsForType(DeviceType());
  ShowOptionTab(1);
}

bool CDeviceProfileUI::Owns(const QString& controlName) const {
  // Built once, on the first call, and shared by every instance; it covers the buttons, the combo
  // and all eight option tabs.
  static const ControlSet owned = [] {
    std::vector<const char*> names = {"profile_fun_spread_btn", "device_add_btn",
                                      "device_sub_btn",         "device_copy_btn",
                                      "device_import_btn",      "device_export_btn",
                                      "device_reset_btn",       "device_profile_edit_save_btn",
                                      "device_profile_combo"};
    names.insert(names.end(), std::begin(kOptionTabs), std::end(kOptionTabs));
    return ControlSet(std::move(names), {});
  }();
  return owned.Contains(controlName);
}

bool CDeviceProfileUI::HandleEvent(const UiEvent& event) {
  // Only clicks on the profile buttons are claimed; any other clicked name returns false so
  // another panel can take it.
  if (event.type == QLatin1String("click")) {
    // The one name the window compares with its case.
    if (event.name == QLatin1String("profile_fun_spread_btn")) {
      ToggleMenu();
    } else if (Is(event, "device_add_btn")) {
      Add();
    } else if (Is(event, "device_sub_btn")) {
      Delete();
    } else if (Is(event, "device_copy_btn")) {
      Copy();
    } else if (Is(event, "device_import_btn")) {
      Import();
    } else if (Is(event, "device_export_btn")) {
      Export();
    } else if (Is(event, "device_reset_btn")) {
      Reset();
    } else if (Is(event, "device_profile_edit_save_btn")) {
      Rename();
    } else {
      return false;
    }
    return true;
  }
  // A tab's position in kOptionTabs gives its number: "macro_Op_tab" at index 2 selects tab 3, and
  // the others are unchecked to match.
  if (event.type == QLatin1String("selectchanged")) {
    for (std::size_t i = 0; i < std::size(kOptionTabs); ++i) {
      if (Is(event, kOptionTabs[i])) {
        ShowOptionTab(static_cast<int>(i) + 1);
        return true;
      }
    }
    return false;
  }
  // The combo's choice is acted on only when the window's timer event arrives under the combo's
  // name, not on the combo's own change.
  if (event.type == QLatin1String("timer") && Is(event, "device_profile_combo")) {
    SelectAndApply();
    return true;
  }
  if (event.type == QLatin1String("profilereselected")) {
    FollowReselection();
    return true;
  }
  return false;
}

// Returns false so the Show event still reaches the widget.
bool CDeviceProfileUI::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched == page_.Widget()) ShowList();
  return false;
}

// ---- what the panel shows ----

void CDeviceProfileUI::ShowList() {
  // Before Bind, or with no list, neither the combo nor the name field is touched.
  const ProfileList* list = List();
  if (list == nullptr) return;
  const auto& entries = list->Entries();
  const int selected = list->SelectedIndex();
  if (combo_) {
    // The guard lasts to the end of this block, so it covers both the rebuild and the index
    // change.
    NotifyHub::Quiet quiet(NotifyHub::Of(combo_));
    // The items are rebuilt only when the count or any name differs: the same three names in the
    // same order keep their items, and only the index is set.
    bool same = combo_->count() == static_cast<int>(entries.size());
    for (int i = 0; same && i < combo_->count(); ++i) {
      same = combo_->itemText(i) == ToQ(entries[static_cast<std::size_t>(i)].name);
    }
    if (!same) {
      combo_->clear();
      for (const ProfileEntry& entry : entries) {
        combo_->addItem(ToQ(entry.name), ToQ(entry.name));
      }
    }
    // A selected index of -1 leaves the combo with no current item.
    combo_->setCurrentIndex(selected);
  }
  // With nothing selected the name field is emptied.
  const std::string name =
      selected >= 0 ? entries[static_cast<std::size_t>(selected)].name : std::string();
  page_.SetText("device_profile_name_edit", name, TextKind::kLiteral);
}

void CDeviceProfileUI::ShowTabsForType(int type) {
  for (const TabRule& rule : kTabRules) {
    if (rule.type != type) continue;
    for (const char* name : rule.hidden) {
      if (name != nullptr) page_.SetVisible(name, false);
    }
    for (const char* name : rule.shown) {
      if (name != nullptr) page_.SetVisible(name, true);
    }
  }
}

// Tabs missing from the page are skipped, and tabs already in the wanted state are left untouched.
void CDeviceProfileUI::ShowOptionTab(int n) {
  for (std::size_t i = 0; i < std::size(kOptionTabs); ++i) {
    auto* tab = qobject_cast<QAbstractButton*>(page_.Find(kOptionTabs[i]));
    if (tab == nullptr) continue;
    const bool selected = static_cast<int>(i) + 1 == n;
    if (tab->isChecked() == selected) continue;
    NotifyHub::Quiet quiet(NotifyHub::Of(tab));
    // The tabs are one exclusive group, which refuses to clear its checked button.
    QButtonGroup* group = tab->group();
    const bool exclusive = group != nullptr && group->exclusive();
    if (exclusive && !selected) group->setExclusive(false);
    tab->setChecked(selected);
    // Exclusivity is restored at once, so later user clicks still leave exactly one tab checked.
    if (exclusive && !selected) group->setExclusive(true);
  }
}

void CDeviceProfileUI::ToggleMenu() {
  page_.SetVisible("profile_menu_layout", !page_.IsVisible("profile_menu_layout"));
}

// ---- the operations ----

void CDeviceProfileUI::Finish(const ProfileResult& result, const char* operation) {
  // A failure is logged only when it carries a reason.
  if (!result.ok() && !result.reason.empty()) {
    DiagLine(std::string("profile ") + operation + ": " + result.reason);
  }
  // A message key is shown on success as well as on failure.
  if (!result.messageKey.empty()) host_.ShowMessage(ToQ(result.messageKey), 0);
  // The list is mirrored before the profile is applied, so the combo already shows the new
  // selection when the device's messages appear.
  ShowList();
  if (result.currentChanged) ApplyCurrentProfile();
}

void CDeviceProfileUI::ApplyCurrentProfile() {
  const ProfileList* list = List();
  if (device_ == nullptr || list == nullptr) return;
  // The file name must be set before LoadProfile so that the device reads the newly current
  // profile; RefreshPanels then shows it before it is written with the host's screen size.
  device_->SetProfileFileName(list->GetCurrentUuid());
  device_->LoadProfile();
  device_->RefreshPanels();
  const QSize screen = host_.ScreenSize();
  const ProfileApplyResult applied = device_->ApplyWholeProfile(screen.width(), screen.height());
  // A message key from the apply takes precedence; otherwise a result of 1 shows the written
  // notice and anything else shows the failure notice as an error.
  if (!applied.messageKey.empty()) {
    host_.ShowMessage(ToQ(applied.messageKey), 0, applied.messageNumber);
  } else {
    host_.ShowNotice(applied.result == 1 ? QStringLiteral("notice_profile_written_text")
                                         : QStringLiteral("notice_write_failed_text"),
                     applied.result != 1);
  }
}

void CDeviceProfileUI::SelectAndApply() {
  ProfileList* list = List();
  if (list == nullptr || !combo_) return;
  const int index = combo_->currentIndex();
  // An empty combo gives -1 and nothing is selected.
  if (index < 0) return;
  Finish(list->SelectProfile(index), "select");
}

void CDeviceProfileUI::Add() {
  if (ProfileList* list = List()) Finish(list->AddProfile(), "add");
}

void CDeviceProfileUI::Delete() {
  if (ProfileList* list = List()) Finish(list->DeleteProfile(), "delete");
}

void CDeviceProfileUI::Copy() {
  if (ProfileList* list = List()) Finish(list->CopyProfile(), "copy");
}

void CDeviceProfileUI::Import() {
  ProfileList* list = List();
  if (list == nullptr) return;
  const std::optional<QString> path = host_.AskOpenPath(kProfileFilter, kProfilePattern);
  // A cancelled dialog or an empty path leaves the list untouched.
  if (!path || path->isEmpty()) return;
  Finish(list->ImportProfile(PathOf(*path)), "import");
}

void CDeviceProfileUI::Export() {
  ProfileList* list = List();
  // Export needs a selected profile; with none, no dialog opens.
  if (list == nullptr || list->SelectedIndex() < 0) return;
  const std::optional<QString> path = host_.AskSavePath(kProfileFilter, kProfilePattern);
  if (!path || path->isEmpty()) return;
  Finish(list->ExportProfile(PathOf(*path)), "export");
}

void CDeviceProfileUI::Reset() {
  ProfileList* list = List();
  if (list == nullptr) return;
  // The reset goes ahead only when ShowMessage returns 1; any other answer leaves the list as it
  // is.
  if (host_.ShowMessage(QStringLiteral("message_text_22"), 1) != 1) return;
  Finish(list->ResetProfile(), "reset");
}

void CDeviceProfileUI::Rename() {
  ProfileList* list = List();
  if (list == nullptr) return;
  const std::string name = page_.GetText("device_profile_name_edit");
  // An empty field is ignored, not sent as a name.
  if (name.empty()) return;
  // The result is kept because Finish's ShowList writes the stored name into the field, and the
  // refused name has to be put back afterwards.
  const ProfileResult result = list->RenameProfile(name);
  Finish(result, "rename");
  // A refused name stays in the field for the user to correct.
  if (!result.ok()) page_.SetText("device_profile_name_edit", name, TextKind::kLiteral);
}

// Unlike ApplyCurrentProfile, nothing is loaded into or written to the device here.
void CDeviceProfileUI::FollowReselection() {
  ProfileList* list = List();
  if (list == nullptr) return;
  // The device has loaded that profile itself: only the list and the device's file name follow.
  const ProfileResult loaded = list->LoadList();
  if (!loaded.ok()) DiagLine("profile list: " + loaded.reason);
  if (device_ != nullptr) device_->SetProfileFileName(list->GetCurrentUuid());
  ShowList();
}

// The kind is not used.
std::unique_ptr<DevicePanel> MakeProfilePanel(DevicePage& page, DeviceKind, PanelHost& host) {
  // Every kind's page has the panel; which option tabs it shows follows the device type.
  return std::make_unique<CDeviceProfileUI>(page, host);
}

}  // namespace skarvel::ui
