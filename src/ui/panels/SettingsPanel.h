// CDeviceSettingsUI: the device-wide settings of the mouse and keyboard pages: the sensitivity
// stages (sliders, fields, switches, colours, the active stage), the report rate, the pointer
// settings the mouse page keeps, and the keyboard's options and key repeat.
//
// The settings that the command-line tool changes as well are rows of the shared settings table
// (DeviceSettings): a control names its row and gives the value (an option's number, a slider's
// position, a switch's state), and the row makes the change through the device's capability. The
// stages go to the device's Sensitivity directly.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "devices/catalogue/Catalogue.h"
#include "ui/panels/PanelHost.h"

namespace skarvel {
struct DeviceCapabilities;
}

namespace skarvel::ui {

class DevicePage;

class CDeviceSettingsUI final : public DevicePanel {
 public:
  CDeviceSettingsUI(DevicePage& page, DeviceKind kind, PanelHost& host);

  void Bind(CTarvelUSBDevice& device) override { device_ = &device; }
  bool Owns(const QString& controlName) const override;
  bool HandleEvent(const UiEvent& event) override;

 private:
  bool ChangeTableSetting(const UiEvent& event, const DeviceCapabilities& offers);
  bool HandleStages(const UiEvent& event, const DeviceCapabilities& offers);

  DevicePage& page_;
  DeviceKind kind_;
  PanelHost& host_;
  CTarvelUSBDevice* device_ = nullptr;
};

std::unique_ptr<DevicePanel> MakeSettingsPanel(DevicePage& page, DeviceKind kind, PanelHost& host);

}  // namespace skarvel::ui
