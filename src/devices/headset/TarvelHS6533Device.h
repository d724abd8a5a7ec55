// CTarvelHS6533Device: the device object of the CM6533 headset. Two sides:
//   - lighting, shared with the mouse pad (CTarvelLightBlockDevice): the 21-byte block in the
//     headset's configuration memory and the preview; in addition every preview frame drives the
//     headset's 13 LEDs directly with twelve 17-byte output reports (LedReports.h);
//   - audio, through the audio configuration library (audio/AudioBinding.h): microphone volume
//     and mute, monitoring, voice changer, equaliser, kept in the profile's "SystemSetStages"
//     and band lists.
//
// Owner sequence as for every device (TarvelUSBDevice.h); BindDeviceControls also starts the
// audio side (StartAudio). The headset has one HID interface: the command channel's wired
// interface is it, and the LED reports go to it.
//
// Audio setters run on the UI thread. The window's audio panels and the command-line tool call
// the same ones (HeadsetAudio), with the value the user set; each shows the value it applied on
// the page. Each writes the library first; only when the library took the value does the model
// change, then the profile is saved. They return 1 when the library took it (and the model
// changed); 0 when nothing changed: no audio device, a value out of range, or the library refused
// it; -1 when the library took it but the profile file could not be written.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioBinding.h"
#include "audio/AudioConfLib.h"
#include "devices/headset/AudioPanel.h"
#include "devices/headset/EqPresets.h"
#include "devices/headset/LedReports.h"
#include "devices/mousepad/LightBlockDevice.h"
#include "profiles/Hs6533Profiledata.h"

namespace skarvel {

// A volume as the library reports it: limits and level in dB, formatted "%.2f" for the page.
struct HeadsetVolumeReadout {
  bool available = false;  // the limits could be read
  float maximum = 0.0F;
  float minimum = 0.0F;
  float step = 0.0F;
  float level = 0.0F;
  bool levelKnown = false;

  friend bool operator==(const HeadsetVolumeReadout&, const HeadsetVolumeReadout&) = default;
};

// "%.2f" of a level.
std::string FormatVolumeLevel(float level);

class CTarvelHS6533Device : public CTarvelLightBlockDevice, public HeadsetAudio {
 public:
  // `library` is shared with every headset object of the process; null: no audio side at all.
  CTarvelHS6533Device(hid::HidBackend& backend, DeviceView* view,
                      std::shared_ptr<audio::AudioConfLib> library);
  ~CTarvelHS6533Device() override;
  DeviceCapabilities Offers() override {
    return {.lightBlock = this, .headsetAudio = this, .directLighting = this};
  }

  std::string_view ClassName() const override { return "TarvelHS6533Device"; }

  // ---- overrides ----

  // The LED buttons painted white, then StartAudio.
  void BindDeviceControls() override;
  // The current profile into the model, the chip's audio state read back, the panels, and the
  // lighting thread. Returns 1.
  int ReadAllFromDevice() override;
  // Paints the picture and, while lighting is enabled, the channel is open and no program's
  // frames hold the LEDs, sends the twelve LED reports of the current colours (a failed report is
  // not retried).
  void ShowLights() override;
  // The steps' colours go to the headset's LEDs.
  bool LightingDrivesDevice() override { return LightEnabled() != 0; }
  // The headset takes every frame as LED reports.
  bool StreamsDirectFrames() const override { return commandChannel().opened(); }
  // Lighting block, then the profile's audio settings to the chip (those the chip refuses are
  // skipped).
  ProfileApplyResult ApplyWholeProfile(int screenWidth, int screenHeight) override;
  // The factory profile (kept as the current profile), its lighting block and its audio
  // settings.
  ProfileApplyResult RestoreFactorySettings(int screenWidth, int screenHeight) override;

  // ---- audio side ----

  // The library's start-up sequence; with an output device found, ProbeAudioSettings and
  // ReadAudioState. The result carries the texts to show as message boxes.
  audio::AudioStartResult StartAudio();
  const audio::AudioStartResult& LastAudioStart() const { return audioStart_; }
  // True when the chip's settings can be reached (library loaded, devices found).
  bool AudioAvailable() const override;

  // Reads each setting of the chip; where a read fails, writes a neutral value instead. Changes
  // nothing in the model.
  void ProbeAudioSettings();
  // The chip's microphone and monitoring state and voice changer into the model (not saved);
  // the volume readouts; the monitoring controls marked unusable when the chip has none.
  void ReadAudioState();

  int SetMicVolume(int value) override;  // 0 to 100
  int SetMicMute(bool muted) override;
  int SetMonitorVolume(int value) override;  // 0 to 100
  int SetMonitorMute(bool muted) override;
  int SetVoiceChanger(bool on) override;
  // Voice 1 to 4.
  int SelectVoice(int n) override;
  // Preset 1 to 12, or 13 for the custom equaliser (the selected custom one's bands); 0 and
  // anything else change nothing (result 0).
  int SelectEqPreset(int n) override;
  // One band (0 to 9) to the chip (-20 to 20 on the sliders); the panel switches to the custom
  // equaliser first. The band is not kept in the profile: a custom equaliser is kept with
  // SaveCustomEq.
  int SetEqBand(int band, int value) override;
  // The saved custom equaliser `selection` to the chip and the sliders; it becomes the selected
  // custom equaliser and the custom equaliser the chosen preset. A selection that names none
  // changes nothing (result 0).
  int ApplyCustomEq(int selection) override;
  // Saves bands under `name` as a custom equaliser (a name already saved gets the new bands);
  // it becomes the selected one. Without bands: the sliders' values. 1 saved, 0 refused (empty
  // name, no more room, a slider missing), -1 the profile file could not be written.
  int SaveCustomEq(const std::string& name, std::optional<EqBandValues> bands) override;
  // Deletes saved custom equaliser `index`; the selection moves with the entries after it.
  int DeleteCustomEq(int index) override;
  std::optional<bool> SurroundOn() override;
  void ShowAudioState() override { RefreshKindPanels(); }

  // ---- state ----

  HeadsetSystemStages AudioStages() const override { return audioStages_; }
  std::vector<std::string> CustomEqNames() override;
  const HeadsetVolumeReadout& MicVolumeReadout() const { return micReadout_; }
  const HeadsetVolumeReadout& MonitorVolumeReadout() const { return monitorReadout_; }
  CHs6533Profiledata& HeadsetProfile() { return *hsProfile_; }

 protected:
  // The lighting, then the audio settings of the profile.
  void TakeModelFromSection() override;
  // The frame as the twelve LED reports.
  int SendDirectFrame(std::span<const LedColour> leds) override;
  void RefreshKindPanels() override;

 private:
  enum class Side { Output, Input };

  HeadsetAudioPanel Panel() { return HeadsetAudioPanel(View()); }
  // The twelve reports of `leds`: 1 when every report was taken.
  int SendLedReports(std::span<const LedColour> leds);
  bool HasSide(Side side) const;
  // One property call on the output or input device; the library's result (0 taken).
  int Property(Side side, std::string_view name, audio::PropertyValue& value,
               std::optional<int32_t> second, audio::PropertyAccess access);
  int Write(Side side, std::string_view name, audio::PropertyValue value,
            std::optional<int32_t> second = std::nullopt);
  std::optional<audio::PropertyValue> Read(Side side, std::string_view name,
                                           std::optional<int32_t> second = std::nullopt);
  // The equaliser switch and ten bands to the output device; 0 when all were taken.
  int WriteEqBands(const EqBandValues& bands);
  // Stores audioStages in the profile and saves it: 1 saved, -1 not.
  int StoreAudioStages();
  // A volume setter's body for the microphone (monitor false) or the monitoring.
  int SetVolume(bool monitor, int value);
  int SetMute(bool monitor, bool muted);
  // The profile's audio settings to the chip, each on its own.
  void SendAudioProfile();
  void ShowEqBands(std::span<const int32_t> bands);
  // The saved custom equalisers' names, the selected one chosen.
  void ShowCustomEqNames();

  CHs6533Profiledata* hsProfile_;  // owned by the base
  std::shared_ptr<audio::AudioConfLib> library_;
  audio::AudioBinding binding_;
  audio::AudioStartResult audioStart_;
  HeadsetSystemStages audioStages_;
  HeadsetVolumeReadout micReadout_;
  HeadsetVolumeReadout monitorReadout_;
};

}  // namespace skarvel
