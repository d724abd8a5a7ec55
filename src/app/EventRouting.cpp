// Notify: every user event of the window's controls, routed by the sender's name to the window,
// the current device, or the panel that owns the control.
#include "app/EventRouting.h"

#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <algorithm>
#include <string>

#include "app/MainWindow.h"
#include "devices/TarvelUSBDevice.h"
#include "platform/Diagnostics.h"
#include "profiles/JsonFileStore.h"
#include "ui/DevicePage.h"
#include "ui/MessageBox.h"
#include "ui/controls/DeviceKeyButton.h"
#include "ui/panels/ProfilePanel.h"

namespace skarvel::app {

void CMainWnd::Notify(const ui::UiEvent& e) {
  // Timer events are left out of the diagnostics; every other event is logged by type and name.
  if (e.type != QLatin1String("timer")) {
    DiagLine("notify " + e.type.toStdString() + " " + e.name.toStdString());
  }
  const QString& t = e.type;
  // Event types matched by none of these branches are ignored.
  if (t == QLatin1String("windowsize")) {
    // The DPI is applied only for a resize of the root itself and only once per display change;
    // the flag is cleared first.
    if (e.sender == root_ && displayChanged_) {
      displayChanged_ = false;
      ApplyScreenDpi();
    }
  } else if (t == QLatin1String("click")) {
    OnClick(e);
  } else if (t == QLatin1String("selectchanged")) {
    OnSelectChanged(e);
  } else if (t == QLatin1String("itemselect")) {
    OnItemSelect(e);
  } else if (t == QLatin1String("click_select_end")) {
    OnPictureSelection(e);
  } else if (t == QLatin1String("valuechanged") || t == QLatin1String("movevaluechanged") ||
             t == QLatin1String("killfocus") || t == QLatin1String("setfocus") ||
             t == QLatin1String("colorchanged") || t == QLatin1String("itemactivate")) {
    // Values, edits losing or taking the focus, colours, activated items: the panels' own.
    ToPanels(e);
  }
}

bool CMainWnd::ToPanels(const ui::UiEvent& e) {
  // The panels of the shown device's page own their controls' events; without a device they
  // do nothing.
  CTarvelUSBDevice* device = CurrentDevice();
  // Returns false when nobody took the event, and true only when the shown page's panels handled
  // it.
  if (device == nullptr) return false;
  ui::DevicePage* page = PageOf(manager_->ItemOf(device));
  return page != nullptr && page->HandlePanelEvent(e);
}

// ---- clicks ----

void CMainWnd::OnClick(const ui::UiEvent& e) {
  const QString& n = e.name;
  // The close button hides to the tray only when the sender is the control registered as closebtn;
  // another control of that name falls through to the later checks.
  if (SameName(n, "closebtn") && e.sender == captionButtons_[QStringLiteral("closebtn")]) {
    HideToTray();
    return;
  }
  if (SameName(n, "nodevice_ok_btn")) {
    hide();
    return;
  }
  if (SameName(n, "control_light_status")) {
    // Toggles between 0 and 1, relabels the control and sets the device lighting, then announces
    // with wParam 1 and the new state.
    lightControl_ = lightControl_ != 0 ? 0 : 1;
    language_.SetTextKey(
        e.sender, lightControl_ != 0 ? QStringLiteral("控制灯光") : QStringLiteral("不控制灯光"));
    SetLightControl(lightControl_);
    emit lightControlAnnounced(1, lightControl_);
    return;
  }
  // Caption buttons: only the controls found under these names when the window was set up.
  for (const auto& [name, button] : captionButtons_) {
    // A null entry never matches, and a matching button under a name not handled here keeps the
    // search going through the continue below.
    if (button != e.sender || button == nullptr) continue;
    if (name == QLatin1String("minbtn")) {
      showMinimized();
    } else if (name == QLatin1String("maxbtn")) {
      showMaximized();
    } else if (name == QLatin1String("restorebtn")) {
      showNormal();
    } else if (name == QLatin1String("skinbtn")) {
      OpenSkinWindow(button);
    } else if (name == QLatin1String("setbtn")) {
      OpenSettingsWindow(false);
    } else {
      continue;
    }
    return;
  }

  // Indexed names go by their prefix: key buttons go to OnKeyButton, and desktop settings buttons
  // go to OnDesktopSettings, each with its number.
  if (const auto split = SplitIndexedName(n)) {
    const QString& prefix = split->prefix;
    if (SameName(prefix, "key_")) {
      OnKeyButton(split->number);
      return;
    }
    if (SameName(prefix, "windowdeviceset_")) {
      OnDesktopSettings(split->number);
      return;
    }
  }

  if (SameName(n, "default_btn")) {
    OnFactoryReset();
  } else if (SameName(n, "device_select_prev")) {
    StepSelection(-1);
  } else if (SameName(n, "device_select_next")) {
    StepSelection(+1);
  } else {
    // Any other click goes to the panels.
    ToPanels(e);
  }
}

void CMainWnd::StepSelection(int direction) {
  const int count = manager_->ItemCount();
  // The last visible selected item counts; with none, nothing moves.
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    if (manager_->ItemVisible(i) && manager_->ItemSelected(i)) selected = i;
  }
  if (selected < 0) return;
  // Walks from the neighbour in `direction`, skipping hidden items and stopping at either end
  // without wrapping: with five items, 2 selected and 3 hidden, +1 shows 4; from 4, +1 does
  // nothing.
  for (int i = selected + direction; i >= 0 && i < count; i += direction) {
    if (manager_->ItemVisible(i)) {
      manager_->ShowDeviceOption(i, true, true);
      return;
    }
  }
}

void CMainWnd::OnKeyButton(int key) {
  CTarvelUSBDevice* device = CurrentDevice();
  if (device == nullptr) return;
  // Function 2 selects the key for editing and function 1 colours it; any other function ignores
  // the click.
  if (device->CurrentFunction() == 2) {
    // The key page works on the profile file; one that cannot be read ignores the click.
    if (JsonFileStore().ReadJson(device->ProfileFilePath()).isNull()) return;
    if (KeyTable* keys = device->Offers().keyTable) {
      // The last left button is refused with a message and is not selected.
      if (keys->IsLastLeftButton(key)) {
        ShowMessage(QStringLiteral("message_text_6"), 0);
        return;
      }
    }
    device->SelectKey(key);
  } else if (device->CurrentFunction() == 1) {
    if (KeyColours* colours = device->Offers().keyColours) colours->SetKeyColour(key);
  }
}

void CMainWnd::OnFactoryReset() {
  CTarvelUSBDevice* device = CurrentDevice();
  if (device == nullptr) return;
  // Only a confirmation answered with 1 resets the device.
  if (ShowMessage(QStringLiteral("message_text_22"), 1) != 1) return;
  const ProfileApplyResult result =
      device->RestoreFactorySettings(screenSize_.width(), screenSize_.height());
  // A message key from the device takes precedence over the notices; otherwise the notice reports
  // restored or failed, with true passed for a failure.
  if (!result.messageKey.empty()) {
    ShowMessage(QString::fromStdString(result.messageKey), 0, result.messageNumber);
  } else {
    ShowNotice(result.result == 1 ? QStringLiteral("notice_factory_restored_text")
                                  : QStringLiteral("notice_write_failed_text"),
               result.result != 1);
  }
}

void CMainWnd::OnDesktopSettings(int which) {
  // The desktop's own keyboard (0) and mouse (1) settings, whichever desktop is running: one row
  // per settings page a desktop offers.
  struct Candidate {
    int which;
    const char* program;
    const char* argument;  // empty: none
  };
  static constexpr Candidate kCandidates[] = {
      {0, "gnome-control-center", "keyboard"}, {1, "gnome-control-center", "mouse"},
      {0, "systemsettings", "kcm_keyboard"},   {1, "systemsettings", "kcm_mouse"},
      {0, "xfce4-keyboard-settings", ""},      {1, "xfce4-mouse-settings", ""},
      {0, "mate-keyboard-properties", ""},     {1, "mate-mouse-properties", ""},
  };
  // Candidates are tried in table order and the first that starts wins; with launcher_ set, the
  // executable lookup is skipped and every candidate of `which` is handed to it until one reports
  // success.
  for (const Candidate& c : kCandidates) {
    if (c.which != which) continue;
    const QString program = QString::fromLatin1(c.program);
    if (!launcher_ && QStandardPaths::findExecutable(program).isEmpty()) continue;
    QStringList arguments;
    if (*c.argument != '\0') arguments << QString::fromLatin1(c.argument);
    const bool started =
        launcher_ ? launcher_(program, arguments) : QProcess::startDetached(program, arguments);
    if (started) return;
  }
  // A `which` other than 0 or 1 matches no candidate and is dropped without a notice.
  if (which != 0 && which != 1) return;
  DiagLine("no desktop settings program found for the " +
           std::string(which == 0 ? "keyboard" : "mouse"));
  ShowNotice(QStringLiteral("notice_no_desktop_settings_text"), true);
}

// ---- selections ----

void CMainWnd::OnSelectChanged(const ui::UiEvent& e) {
  const QString& n = e.name;
  CTarvelUSBDevice* device = CurrentDevice();
  if (SameName(n, "device_select")) {
    // The user picked a device in the list: show its page (and its power indicator).
    const int item = ItemOfWidget(e.sender);
    // An unknown widget (-1) or a hidden item shows nothing, but the selector is synced either
    // way.
    if (item >= 0 && manager_->ItemVisible(item)) manager_->ShowDeviceOption(item, true, true);
    SyncSelector();
    return;
  }
  // This list's changes are ignored here and never reach the panels.
  if (SameName(n, "synchro_device_select")) return;
  // An option tab shows its function page (tab i shows page i + 1), then the profile panel
  // marks the tab.
  const auto& tabs = ui::CDeviceProfileUI::kOptionTabs;
  for (std::size_t i = 0; i < std::size(tabs); ++i) {
    if (!SameName(n, tabs[i])) continue;
    if (device != nullptr) {
      // tabs[0] shows function 1; without a device the tab's event is dropped, not passed to the
      // panels.
      device->SwitchFunction(static_cast<int>(i) + 1);
      ToPanels(e);
    }
    return;
  }
  ToPanels(e);
}

// ---- list items, edits ----

void CMainWnd::OnItemSelect(const ui::UiEvent& e) {
  if (SameName(e.name, "device_profile_combo")) {
    // The profile combo is not passed to the panels; a timer is started instead.
    StartTimer(1055, 400);
  } else {
    ToPanels(e);
  }
}

// ---- rubber-band selection on the picture ----

void CMainWnd::OnPictureSelection(const ui::UiEvent& e) {
  if (!SameName(e.name, "mouse_device_key_light")) return;
  CTarvelUSBDevice* device = CurrentDevice();
  if (device == nullptr) return;
  const int ledCount = device->LedCount();
  // One flag per LED; a negative count gives no entries.
  std::vector<bool> marked(static_cast<std::size_t>(std::max(0, ledCount)), false);
  bool anySelected = false;
  for (auto* button : e.sender->findChildren<ui::CDeviceKeyButtonUI*>()) {
    const auto split = SplitIndexedName(button->objectName());
    if (!split || !SameName(split->prefix, "light_")) continue;
    const bool selected = button->IsSelected();
    anySelected = anySelected || selected;
    // Hidden buttons count as covered, and numbers outside 0..ledCount-1 are ignored.
    if (split->number >= 0 && split->number < ledCount && (selected || button->isHidden())) {
      marked[static_cast<std::size_t>(split->number)] = true;
    }
  }
  // Continues only when something is selected and every LED is covered: with 3 LEDs, light_0
  // selected, light_1 hidden and light_2 neither, flag 2 stays false and nothing is written. With
  // no LEDs the list is empty, and one selection is enough.
  if (!anySelected || std::find(marked.begin(), marked.end(), false) != marked.end()) return;
  // An unreadable profile file stops here; otherwise the profile is reloaded and the panels are
  // refreshed before the block is written with the screen size and applied to the model.
  if (JsonFileStore().ReadJson(device->ProfileFilePath()).isNull()) return;
  device->LoadProfile();
  device->RefreshPanels();
  ProfileBlockArgs args;
  args.screenWidth = screenSize_.width();
  args.screenHeight = screenSize_.height();
  device->WriteProfileBlock(args);
  device->ApplyProfileToModel();
}

}  // namespace skarvel::app
