/*
 * Builds the headset device on the light-block base with its own profile type and ties the audio
 * binding to the shared library. The base's hooks are routed here: binding the controls starts the
 * audio side, and reading the device loads the profile and reads back the chip's audio state
 * before the panels and the lighting thread. LED colours go out as twelve reports through the
 * command channel's interface under its I/O lock. Whole-profile and factory operations send the
 * lighting block first, then the profile's audio settings.
 */
#include "devices/headset/TarvelHS6533Device.h"

#include <cstdio>

#include "devices/catalogue/Catalogue.h"

namespace skarvel {

// Two decimals: 3.5 gives "3.50".
std::string FormatVolumeLevel(float level) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(level));
  return text;
}

// hsProfile_ points at the profile object made here and owned by the base; library_ is declared
// before binding_, so binding_ receives the pointer already moved in.
CTarvelHS6533Device::CTarvelHS6533Device(hid::HidBackend& backend, DeviceView* view,
                                         std::shared_ptr<audio::AudioConfLib> library)
    : CTarvelLightBlockDevice(backend, view, DeviceTypeCode::Headset,
                              std::make_unique<CHs6533Profiledata>()),
      hsProfile_(static_cast<CHs6533Profiledata*>(&Profile())),
      library_(std::move(library)),
      binding_(library_) {}

CTarvelHS6533Device::~CTarvelHS6533Device() {
  // Threads are stopped here, while this object's members still exist.
  StopThreads();
}

void CTarvelHS6533Device::BindDeviceControls() {
  CTarvelLightBlockDevice::BindDeviceControls();
  StartAudio();
}

int CTarvelHS6533Device::ReadAllFromDevice() {
  LoadProfile();
  // Comes after LoadProfile, so the fields it reads back take the chip's values over what the
  // model held; the model is not saved.
  ReadAudioState();
  RefreshPanels();
  StartLightingThread();
  return 1;
}

void CTarvelHS6533Device::TakeModelFromSection() {
  CTarvelLightBlockDevice::TakeModelFromSection();
  // The base takes the lighting first, then the audio stages are copied from the headset profile.
  audioStages_ = hsProfile_->GetSystemSetStages();
}

// ---- LED reports ----

void CTarvelHS6533Device::ShowLights() {
  CTarvelLightBlockDevice::ShowLights();
  if (LightEnabled() == 0) return;
  // While a program's frames hold them, the LEDs show those (SendDirectFrame).
  if (DirectHeld()) return;
  SendLedReports(LedColours());
}

int CTarvelHS6533Device::SendDirectFrame(std::span<const LedColour> leds) {
  return SendLedReports(leds);
}

int CTarvelHS6533Device::SendLedReports(std::span<const LedColour> leds) {
  CommandChannel& channel = commandChannel();
  if (!channel.opened()) return 0;
  const auto reports = BuildLedReports(leds);
  // Under ioLock: the reports share the interface with the command transactions, and a report
  // must not land between a request and its reply.
  std::lock_guard<std::mutex> lock(channel.ioLock());
  bool all = true;
  for (const LedReport& report : reports) {
    // The send is evaluated before `&& all`, so every report is still sent after one fails.
    all = channel.wiredInterface().SendOutputReport(report.data(), report.size()) && all;
  }
  return all ? 1 : 0;
}

// ---- whole profile ----

ProfileApplyResult CTarvelHS6533Device::ApplyWholeProfile(int screenWidth, int screenHeight) {
  WriteProfileBlock(ProfileBlockArgs{0, 0, 1, screenWidth, screenHeight});
  SendAudioProfile();
  // The result is a default one whatever the block and audio writes did.
  return ProfileApplyResult{};
}

ProfileApplyResult CTarvelHS6533Device::RestoreFactorySettings(int screenWidth, int screenHeight) {
  ProfileApplyResult outcome =
      CTarvelLightBlockDevice::RestoreFactorySettings(screenWidth, screenHeight);
  // The factory outcome is returned as the base gave it; the audio writes' results are not part of
  // it.
  SendAudioProfile();
  return outcome;
}

}  // namespace skarvel
