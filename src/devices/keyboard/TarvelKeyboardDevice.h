// CTarvelKeyboardDevice: the device object of the gaming keyboard with per-key lighting, by cable
// or through its 2.4 GHz receiver. Besides what the mouse does (key table, macros, profile block)
// it reads where each key's light sits, reads and writes the per-key colours of the custom light
// groups, streams light frames for the two effects the computer renders (music, colour data),
// follows key presses for the reactive effects, and shows the keyboard's options (Windows-key
// lock, W flag, 6-key rollover, report rate, key repeat).
//
// Owners use it as the base describes (TarvelUSBDevice.h). On top of the base operations it
// offers what the window's event routing and the command-line tool call, so that neither repeats
// the sequences:
//
//   store-and-send (the model changes, the profile file is saved, then the profile block is
//   written to profile 0 of the keyboard):
//     kWinLock                    ChangeOption(KeyboardOption::kWinLock, on)
//     kWFlag                      ChangeOption(KeyboardOption::kWFlag, on)
//     kKey6                       ChangeOption(KeyboardOption::kKey6, on)
//     kReportRate N               ChangeReportRate(N, w, h)
//     the light panel             ApplyLight(record) (or SetLightInfo, SaveProfile,
//                                 ApplyProfileToModel, WriteProfileBlock, as the panel does)
//     custom group list           ChangeCustomGroup(g)
//   store-only (the profile file is saved; nothing goes to the keyboard):
//     kRepeatDelay N              StoreRepeatDelay(N)
//     kRepeatRate                 StoreRepeatRate(value)
//     a key assignment            StoreKeyAssignment(key, assignment) (sent by the key save or
//                                 ApplyWholeProfile)
//     a custom group's colours    StoreKeyColours(group, colours) (sent at once when the group
//                                 is the one the custom effect shows)
//   per-key colours: SetKeyColour (a key clicked on the light page), FillCustomColours (every key
//   of the custom effect lit, or every key off).
//
// Every store operation first makes sure the current profile file is loaded (a profile that was
// never loaded is never saved over).
//
// Threads: as the base. The lighting thread runs the preview on the device light copy and streams
// the light frames; the listeners follow key presses and profile switches (the block image and
// the device light copy are guarded here) and hand RefreshPanels to the UI thread. Everything
// else is UI-thread state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devices/TarvelUSBDevice.h"
#include "devices/keyboard/KeyColourTable.h"
#include "devices/keyboard/KeyboardKeyDefaults.h"
#include "devices/keyboard/KeyboardLighting.h"
#include "devices/keyboard/KeyboardProfileBlock.h"
#include "lighting/LightLists.h"
#include "profiles/KeyboardProfiledata.h"

namespace skarvel {

// The keyboard's store operations report a SettingResult (TarvelUSBDevice.h); `sent` is negative
// when the command failed. The old name stays for the callers that use it.
using KeyboardSettingResult = SettingResult;

// The keyboard options of the system page, each one flag of the profile block.

// Device notifications of the keyboard besides the base's 0x0401.
inline constexpr uint16_t kNotifyResyncWithProfile = 0x0402;
inline constexpr uint8_t kNotifyKeyPressHigh = 0x05;         // 0x05ss: the key in slot ss pressed
inline constexpr uint8_t kNotifyKeyReleaseHigh = 0x06;       // 0x06ss: released
inline constexpr uint8_t kNotifyKeyboardProfileHigh = 0x10;  // 0x10?X: profile X
inline constexpr uint8_t kNotifyKeyboardStageHigh = 0x11;    // 0x11YX: profile X, stage Y

// Report rates and repeat delays the page offers (kReportRate and
// kRepeatDelay 0 to 3).
inline constexpr int kKeyboardReportRateCount = 4;
inline constexpr int kKeyboardRepeatDelayCount = 4;

// The effect a key on the light page can be painted in.
inline constexpr uint8_t kCustomColourEffect = KeyboardEffect::kCustom;
// The custom groups whose colour pages the keyboard's 16-bit offsets reach.
inline constexpr int kHighestCustomGroup = 0x10000 / kKeyColourPageSize - 1;

class CTarvelKeyboardDevice : public CTarvelUSBDevice,
                              public ReportRate,
                              public KeyTable,
                              public KeyColours,
                              public KeyboardOptions,
                              public LightBlock {
 public:
  // Kind 1, kind name "keyboard", 126 keys and LEDs, light file base "dulvo_light", model index
  // 0, and the factory profile as the profile's default.
  explicit CTarvelKeyboardDevice(hid::HidBackend& backend, DeviceView* view = nullptr);
  ~CTarvelKeyboardDevice() override;

  std::string_view ClassName() const override { return "TarvelKeyboardDevice"; }
  DeviceCapabilities Offers() override {
    return {.reportRate = this,
            .keyTable = this,
            .keyColours = this,
            .keyboardOptions = this,
            .lightBlock = this,
            .directLighting = this};
  }

  // ---- capabilities the keyboard adds to the operations below ----

  int CurrentReportRate() const override { return systemStages_.PollingRate; }
  int LightModeCount() override {
    return static_cast<int>(lightLists_.modes.size() + lightLists_.presetNames.size());
  }
  int DeviceProfileNumber() const override;
  const std::vector<std::string>& MacroNames() const override { return lightLists_.macroNames; }
  // No key of the keyboard is kept as a left button.
  bool IsLastLeftButton(int) const override { return false; }
  SettingResult ApplyLightRecord(const LightInfoRecord& record) override {
    return ApplyLight(record);
  }

  // On its cable the keyboard takes streamed light frames; behind its receiver it shows one
  // colour.
  bool StreamsDirectFrames() const override {
    return commandChannel().opened() && !commandChannel().wireless();
  }

  // ---- operations of the base ----

  // currentLight and the device light copy from the profile's lighting (the custom group's
  // colours for the custom effect, the light effect file's steps for the others), shown on the
  // light panel.
  void ApplyProfileToModel() override;
  // Paints the kLeds buttons (dark unless the light page is shown) and, after each step of
  // the lighting thread, streams the frame of the music and colour-data effects to a keyboard on
  // its cable. A frame the keyboard did not take pauses the stream for 200 ms.
  void ShowLights() override;
  // ReadDeviceState, LoadProfile, ReadProfileBlock, RefreshPanels, and the lighting thread
  // started. Returns the result of ReadDeviceState.
  int ReadAllFromDevice() override;
  // After notification 0x0402 the profile panel re-selects its profile and LoadProfile runs;
  // then ReadProfileBlock and RefreshPanels. The result of ReadProfileBlock.
  int ReadConfigFromDevice() override;
  // Device information, key table and key light map; key-slot discovery and the light position
  // of every key. 1 when everything was read, 0 not connected, else the failing command's code
  // (what was not read keeps its last value).
  int ReadDeviceState() override;
  // The model on the page: light presets, key list, light and audio-light records, and the
  // system options.
  void RefreshPanels() override;
  void RepairMacroKeys() override;
  std::vector<int> UsedMacros() override;
  // 1 when the key table reached the keyboard, else 0. The table is only written over one read
  // from this keyboard (it is read first when it has not been).
  int WriteKeyTable(int page, const std::vector<KeyAssignmentEntry>& keys) override;
  // Keys that played a missing macro get their default back in the model too.
  int WriteKeyTableFromProfile(int page) override;
  // 0 written (or nothing to write: no macro list), -1 the macro area could not be written,
  // positive: the macros do not fit by that many events and nothing was written.
  int WriteMacros(const std::vector<int>& macros) override;
  // The 26-byte block to `args.profile` x 25, byte 0 = args.firstValue. 1 written, 0 not
  // connected (nothing sent), negative: the command that failed.
  int WriteProfileBlock(const ProfileBlockArgs& args) override;
  // Light modes (their device codes become ModeCodes()), presets and macro names for the panels.
  void LoadLightPresets() override;
  // After the pages: key button 110 shows state 1 on the light page and 0 on the key page.
  void SwitchFunction(int type) override;
  // Stores the record into the profile too (the light panel saves and sends it next).
  void SetLightInfo(const LightInfoRecord& record) override;
  // Stores the record into the profile too.
  void SetAudioLight(const AudioLightInfoRecord& record) override;
  // Marks the key on the picture and shows its entry on the key panel.
  void SelectKey(int key) override;

  // ---- device memory ----

  // The current profile number and its block read back into the model (lighting, options) and
  // the profile file. Without an open channel, or when a read fails, nothing changes and the
  // result is 0 or the command's code.
  int ReadProfileBlock();
  // The custom group's colours read from the keyboard into the LEDs and the profile, then
  // written back (WriteCustomColours). 1 read.
  int ReadKeyColours();
  // The LEDs' colours as the custom group's table (only while the effect is the custom one).
  int WriteCustomColours();
  // The custom group's colours of the profile into the LEDs and to the keyboard, scaled by each
  // LED's brightness (the lighting synchronisation). UI thread.
  int WriteGroupColours();
  // A key clicked on the light page: while the effect is the custom one, the key takes the
  // record's colour; with a custom group chosen on the light panel that group is saved and sent.
  // 1 done (and sent, with a chosen group), 0 nothing done or nothing sent, negative: the colour
  // write failed.
  int SetKeyColour(int key) override;

  // ---- the computer-rendered effects (UI thread) ----

  // The music levels of the audio capture (25 are kept; more are ignored).
  void SetAudioLevels(std::span<const int32_t> levels);
  // The colour data of the audio capture program (six values; more are ignored).
  void SetColourData(std::span<const int32_t> values);

  // ---- key presses (any thread) ----

  // The reactive preview of LED `key`: kKeyboardKeyPressed or kKeyboardKeyReleased.
  void KeyReaction(int key, int action);

  // ---- the system page ----

  // Select kRepeatDelay + n and kReportRate + n (n outside 0 to 3: 0).
  void ShowRepeatDelay(int n) override;
  void ShowReportRate(int n);

  // ---- store-and-send ----

  SettingResult ChangeOption(KeyboardOption option, bool on) override;
  // Refused outside 0 to 3.
  // The keyboard's block carries no screen size.
  SettingResult ChangeReportRate(int index, int screenWidth, int screenHeight) override;
  // The light panel's light-apply: light-hold cleared, the record stored, saved, shown and sent.
  SettingResult ApplyLight(const LightInfoRecord& record);
  // The custom group list: the group stored (profile, light record), saved and sent, and its
  // colours taken as the LEDs' and written (WriteCustomColours).
  SettingResult ChangeCustomGroup(int group) override;
  // Every key in the record's colour (on) or dark (off), written while the effect is the custom
  // one; stored as the light panel's chosen custom group when it has one.
  SettingResult FillCustomColours(bool on) override;

  // ---- store-only ----

  // Refused outside 0 to 3.
  SettingResult StoreRepeatDelay(int n) override;
  SettingResult StoreRepeatRate(int value) override;
  // Key `key` (0 to the key list's end) plays `assignment`.
  SettingResult StoreKeyAssignment(int key, const KeyAssignment& assignment) override;
  // The key panel's save: the profile file, the macros the keys play, then the key table. 0
  // written, -1 a write failed ("message_text_7"), positive: the macros do not fit
  // ("message_text_16" with the number) and nothing more was written.
  int WriteKeysAndMacros() override;
  // Colours of custom group `group` by key (pairs of key and colour); keys outside 0 to 125 are
  // refused. When the group is the one the custom effect shows, the LEDs take them and they are
  // written (`sent`).
  SettingResult StoreKeyColours(int group,
                                const std::vector<std::pair<int, Rgb>>& colours) override;

  // ---- the model, for owners that show it ----

  const std::vector<KeyAssignmentEntry>& KeyList() const override { return keyList_; }
  const KeyboardSystemStages& SystemStages() const override { return systemStages_; }
  const std::vector<int32_t>& ModeCodes() const { return modeCodes_; }
  const DeviceLightLists& LightLists() const { return lightLists_; }
  KeyboardBlock BlockImage() const;
  // The lighting the preview runs on (the block's, or the profile's until a block was read).
  LightInfoRecord DeviceLight() const;
  std::vector<uint8_t> LedOfKey() const;
  const std::array<uint8_t, kKeyTableImageSize>& KeyLightImage() const { return keyLightImage_; }
  uint16_t LastNotification() const { return lastNotification_.load(); }
  CKeyboardProfiledata& Profile() { return profile_; }

 protected:
  int LightingInterval() override;
  void LightingStep() override;
  void OnNotification(uint16_t value, NotifySource source) override;
  CBasicProfiledata* ProfileData() override { return &profile_; }
  // The key list, the audio-light record, the system options and the lighting of the profile.
  void TakeModelFromSection() override;
  int SendLightRecord(const LightInfoRecord& record, const ProfileBlockArgs& args) override;
  // The block's effect switched to the computer-driven one, so that the keyboard shows the frames.
  void OnDirectBegin(const ProfileBlockArgs& args) override;
  // The frame as the keyboard's light frame, unscaled (the colours carry the brightness).
  int SendDirectFrame(std::span<const LedColour> leds) override;

 private:
  // The block built from `light` (and, unless none, with `effect` as its effect byte) to
  // `args.profile`: 1 written, 0 not connected, negative: the failing command.
  int SendBlock(const LightInfoRecord& light, const ProfileBlockArgs& args,
                std::optional<uint8_t> effect = std::nullopt);
  void SetDeviceLight(const LightInfoRecord& light, bool restartEffect);
  void RestartEffect();
  void TakeCustomGroupColours(int group);
  std::size_t SlotCount() const;
  std::vector<uint8_t> ColourTable(bool scaleByBrightness) const;
  int SendColourTable(const std::vector<uint8_t>& table, int group);
  void SendLightFrame(const std::vector<LedColour>& leds);
  bool StreamPaused() const;
  // The computer renders the effect and streams it over the cable.
  bool LightingDrivesDevice() override;
  void PauseStream();

  CKeyboardProfiledata profile_;
  std::vector<KeyAssignmentEntry> keyList_;
  KeyboardSystemStages systemStages_;
  std::vector<int32_t> modeCodes_;
  DeviceLightLists lightLists_;
  std::array<uint8_t, kKeyTableImageSize> keyLightImage_;
  std::atomic<uint16_t> lastNotification_{0};

  mutable std::mutex blockMutex_;  // blockImage_
  KeyboardBlock blockImage_{};

  mutable std::mutex lightCopyMutex_;  // deviceLight_, deviceProfile_
  LightInfoRecord deviceLight_;
  uint8_t deviceProfile_ = 0;

  // The light position of each logical key and the slot count of the last read, for the frames
  // of the lighting thread.
  mutable std::mutex layoutMutex_;
  std::vector<uint8_t> ledOfKey_;
  std::size_t slotCount_ = 0;

  // Under Lighting().AnimationLock(): the lighting thread's state, the key of each slot for the key
  // notifications, and what the computer-rendered effects last received.
  KeyboardAnimation animation_;
  std::array<int16_t, 256> keyOfSlot_;
  std::array<int32_t, kMusicLevelCount> audioLevels_{};
  std::array<int32_t, kColourDataCount> colourData_{};
  std::vector<int32_t> lightingModeCodes_;
  std::atomic<bool> frameDue_{false};
  // The lighting clock's time (in its own ticks) before which no light frame goes out.
  std::atomic<int64_t> streamPausedUntil_{0};

  // Under Lighting().EffectLock(): the steps of the selected light effect file.
  std::vector<LedEffectStep> effectSteps_;
};

}  // namespace skarvel
