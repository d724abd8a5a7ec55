// The profile panel of a device page (CDeviceProfileUI): the drop-down list of the device kind's
// profiles, the name field and the buttons that add, delete, copy, import, export, reset and
// rename profiles, the menu that holds them, and the option tabs of the page.
//
// The list itself is the page's ProfileList (PanelHost::ProfilesOf): the panel runs its
// operations, shows their messages and keeps the combo mirroring it. Whenever the current
// profile changes (the window's timer 1055 after a selection, add, delete, reset) the device
// object takes the new profile, loads it, shows it and sends it.
//
// Events the panel takes (HandleEvent): "click" on the profile buttons and on
// "profile_fun_spread_btn"; "selectchanged" on the option tabs (the window has switched the
// function page already); "timer" named "device_profile_combo" (select-and-apply); and
// "profilereselected", which the page raises when the device has switched profiles on its own.
//
// Threads: UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "devices/catalogue/Catalogue.h"
#include "ui/panels/PanelHost.h"

class QComboBox;

namespace skarvel {
struct ProfileResult;
}  // namespace skarvel

namespace skarvel::ui {

class DevicePage;

class CDeviceProfileUI final : public QObject, public DevicePanel {
 public:
  // The option tabs in the order ShowOptionTab numbers them (1 to 8).
  static constexpr const char* kOptionTabs[] = {
      "deng_Op_tab",   "key_Op_tab",        "macro_Op_tab", "system_Op_tab",
      "cursor_Op_tab", "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab",
  };

  CDeviceProfileUI(DevicePage& page, PanelHost& host);

  void Bind(CTarvelUSBDevice& device) override;
  bool Owns(const QString& controlName) const override;
  bool HandleEvent(const UiEvent& event) override;

  // Selects option tab n (1 to 8) and no other; any other n leaves none selected.
  void ShowOptionTab(int n);
  // Shows "profile_menu_layout" when it is hidden, hides it when it is shown.
  void ToggleMenu();
  // The combo and the name field show the list as it is now.
  void ShowList();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ProfileList* List() const;
  int DeviceType() const;
  void ShowTabsForType(int type);

  void SelectAndApply();
  void Add();
  void Delete();
  void Copy();
  void Import();
  void Export();
  void Reset();
  void Rename();
  void FollowReselection();

  // Shows the result's message, mirrors the list and, when the current profile changed, hands
  // it to the device.
  void Finish(const ProfileResult& result, const char* operation);
  void ApplyCurrentProfile();

  DevicePage& page_;
  PanelHost& host_;
  CTarvelUSBDevice* device_ = nullptr;
  QPointer<QComboBox> combo_;
};

// The panel of a page of `kind` over the page's controls; every kind has one.
std::unique_ptr<DevicePanel> MakeProfilePanel(DevicePage& page, DeviceKind kind, PanelHost& host);

}  // namespace skarvel::ui
