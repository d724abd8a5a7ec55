// CTarvelMouseDevice: the device object of the gaming mouse, by cable or through its 2.4 GHz
// receiver. It reads the mouse's key table and current profile block back; writes the profile
// block (lighting, report rate, five sensitivity stages), the button assignments, the macros the
// buttons play and the four recoil patterns; follows the mouse's own profile and stage buttons;
// and animates the lighting preview of the mouse picture.
//
// Owners use it as the base describes (TarvelUSBDevice.h). On top of the base operations it
// offers the operations the window's event routing and the command-line tool call, so that
// neither repeats the sequences (controls named as in devices/PageControls.h):
//
//   store-and-send (the model changes, the profile file is saved, then the profile block is
//   written to profile 0 of the mouse with the screen size):
//     kStageSlider N settled     ChangeStageValue(N, StageSliderValue(N), w, h)
//     kStageEdit N left          ChangeStageValue(N, StageValueFromEdit(N), w, h)
//     a typed value (no page)    ChangeStageSensitivity(N, value, w, h)
//     kStageEnable N             ChangeStageEnabled(N, StageEnabled(N), w, h)
//     kStageColour N             ChangeStageColour(N, picked colour, w, h)
//     kStageSelect N             ChangeActiveStage(N, w, h)
//     kReportRate N              ChangeReportRate(N, w, h)
//   store-only (the profile file is saved; nothing goes to the mouse):
//     kPointerSpeed              StoreMouseSpeed(slider value)
//     kPointerPrecision          StorePointerPrecision(check)
//     kScrollPage                StoreScrollSetting(check, kScrollSpeed value)
//     kScrollSpeed               StoreScrollSetting(false, slider value)
//     kDoubleClick               StoreDoubleClickTime(slider value)
//     a key assignment           StoreKeyAssignment(key, assignment) (sent by the key save or
//                                ApplyWholeProfile)
//   while a slider is dragged: SetStage(N, StageSliderValue(N)) (nothing stored).
//   the key panel: AssignKey (model only), WriteKeysAndMacros (its save button).
//   the light panel: the light-hold flag cleared, then SetLightInfo, SaveProfile,
//     ApplyProfileToModel, WriteProfileBlock(0, 0, 1, w, h).
//   the recoil panel's save button: WriteShootPatterns.
//
// Every store operation first makes sure the current profile file is loaded (a profile that was
// never loaded is never saved over), and refuses a stage outside 0 to 4 (the block carries five).
//
// A class deriving from this one calls StopThreads() first in its destructor (the threads call
// the hooks).
//
// Threads: as the base. The listeners update the block image and the device light copy (both
// guarded here) and hand RefreshPanels to the UI thread; everything else is UI-thread state.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "devices/EffectFilePlayer.h"
#include "devices/TarvelUSBDevice.h"
#include "devices/mouse/MouseButtons.h"
#include "devices/mouse/MouseLighting.h"
#include "devices/mouse/MouseProfileBlock.h"
#include "devices/mouse/MouseSensitivity.h"
#include "lighting/LightLists.h"
#include "profiles/MouseProfiledata.h"

namespace skarvel {

// What the mouse's own lighting thread runs on: the lighting of the profile (ApplyProfileToModel)
// or of the block last read from the mouse (ReadProfileBlock), and the mouse's current profile.
struct MouseLightCopy {
  uint8_t profile = 0;
  uint8_t SelectItem = 0;
  uint8_t Light = 0;
  uint8_t Speed = 0;
  uint8_t Fx = 0;
  uint8_t MultiColor = 0;
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;

  LightInfoRecord Record() const;
  // Takes the effect, brightness, speed, direction, colour option and colour of a record.
  void Take(const LightInfoRecord& light);
  friend bool operator==(const MouseLightCopy&, const MouseLightCopy&) = default;
};

// Device notifications of the mouse besides the base's 0x0401.
inline constexpr uint16_t kNotifyReactive = 0x0403;
inline constexpr uint8_t kNotifyProfileHigh = 0x10;       // 0x10?X: profile X
inline constexpr uint8_t kNotifyProfileStageHigh = 0x11;  // 0x11YX: profile X, stage Y

inline constexpr int kMouseStageCount = 5;
inline constexpr int kMouseReportRateCount = 5;

class CTarvelMouseDevice : public CTarvelUSBDevice,
                           public Sensitivity,
                           public ReportRate,
                           public PointerSettings,
                           public KeyTable,
                           public RecoilPatterns {
 public:
  // Kind 2, kind name "mouse", model index 1, the counts and light file of the mouse page, and
  // the factory profile as the profile's default. The owner may set the identity again.
  explicit CTarvelMouseDevice(hid::HidBackend& backend, DeviceView* view = nullptr);
  ~CTarvelMouseDevice() override;
  DeviceCapabilities Offers() override {
    return {.sensitivity = this,
            .reportRate = this,
            .pointer = this,
            .keyTable = this,
            .recoil = this,
            .directLighting = this};
  }

  // ---- capabilities the mouse adds to the operations below ----

  int CurrentReportRate() const override { return systemStages_.ReportStage; }
  int StageOnDevice() const override;
  int LightModeCount() override {
    return static_cast<int>(lightLists_.modes.size() + lightLists_.presetNames.size());
  }
  int DeviceProfileNumber() const override { return DeviceLight().profile; }
  const std::vector<std::string>& MacroNames() const override { return lightLists_.macroNames; }

  // ---- operations of the base ----

  // currentLight and the device light copy from the profile's lighting; the light effect file
  // steps of the profile for the preview; the record shown on the light panel.
  void ApplyProfileToModel() override;
  // The picture's kLeds and kSecondLeds buttons and the kLogo.
  void ShowLights() override;
  // ReadDeviceState, LoadProfile, RefreshPanels, and the lighting thread started. Returns the
  // result of ReadDeviceState.
  int ReadAllFromDevice() override;
  // ReadProfileBlock, then RefreshPanels; the result of ReadProfileBlock.
  int ReadConfigFromDevice() override;
  // Device information and key table, key-slot discovery, the stage sliders' ranges. 1 when
  // everything was read, else 0 or the failing command's code.
  int ReadDeviceState() override;
  // The model on the page: light presets, key list, light record, the five stages, the report
  // rate, the active stage and the pointer settings.
  void RefreshPanels() override;
  // Keys that play a macro the list no longer has get their default assignment back.
  void RepairMacroKeys() override;
  std::vector<int> UsedMacros() override;
  // 1 when the key table reached the mouse, 0 otherwise. A key table is only written over one
  // read from this mouse (it is read first when it has not been).
  int WriteKeyTable(int page, const std::vector<KeyAssignmentEntry>& keys) override;
  int WriteKeyTableFromProfile(int page) override;
  // 0 written (or nothing to write: no usable link, no macro list), -1 the macro area could not
  // be written, positive: the macros do not fit by that many events and nothing was written.
  int WriteMacros(const std::vector<int>& macros) override;
  // 1 when the 66-byte block reached the mouse, 0 otherwise.
  int WriteProfileBlock(const ProfileBlockArgs& args) override;
  // The mode list of default_light.json for the model (its device codes become modeCodes), the
  // light presets and the macro names, handed to the light panel.
  void LoadLightPresets() override;
  // Keeps the low 16 bits of d and stores the record into the profile too.
  void SetLightInfo(const LightInfoRecord& record) override;
  // Shows the key's entry on the key panel.
  void SelectKey(int key) override;
  // Paints the LED buttons white and shows the first settings page.
  void BuildPage() override;

  // ---- device memory ----

  // The current profile number and its block read back into the model (lighting, active stage)
  // and the profile file. Without an open channel nothing changes and the result is 0.
  int ReadProfileBlock();
  // The four recoil patterns of the user data folder into the recoil area. 1 written, 0 not.
  int WriteShootPatterns() override;

  // ---- lighting preview (steps take the animation lock themselves) ----

  void StepWave(const LightInfoRecord& light);
  void StepRipple(const LightInfoRecord& light);
  void StepReactive(const LightInfoRecord& light);
  // Every LED starts its reactive glow (only while the device light copy's effect is 6).
  void TriggerReactive();
  void SetLogoLedIndex(int index) { logoLedIndex_.store(index); }

  // ---- sensitivity ----

  SensitivityScale Scale() const { return ScaleFromDeviceInfo(Keys().DeviceInfo()); }
  int SensitivityForSlider(int slider) const override;
  int SliderForSensitivity(int typed) const;
  // The page's stage controls.
  int StageSliderValue(int stage) const override;
  int StageValueFromEdit(int stage) const override;
  // Slider position and the value shown beside it.
  void SetStage(int stage, int value) override;
  bool StageEnabled(int stage) const override;
  uint32_t StageColour(int stage) const override;
  // The profile's active stage, marked on the page (stages 0 to 4).
  void SelectStage(int stage);
  // Marks kReportRate + index (indices outside 0 to 4 mark option 0).
  void SelectReportRate(int index);
  // Enables or greys a stage; the last enabled stage's check cannot be switched off.
  void ShowStageEnabled(int stage, bool on);
  // Page n of the mouse's settings (page 0 when there is no such page).
  void ShowSettingsPage(int page) override;
  void ShowScrollSetting(bool page, int lines) override;

  // ---- store-and-send ----

  SettingResult ChangeStageValue(int stage, int sliderValue, int screenWidth,
                                 int screenHeight) override;
  SettingResult ChangeStageSensitivity(int stage, int typed, int screenWidth,
                                       int screenHeight) override;
  // Switching off the last enabled stage is refused (the check is shown on again).
  SettingResult ChangeStageEnabled(int stage, bool on, int screenWidth, int screenHeight) override;
  // `colour` as 0xRRGGBB (higher bits ignored).
  SettingResult ChangeStageColour(int stage, uint32_t colour, int screenWidth,
                                  int screenHeight) override;
  // Selects the stage and takes every stage's value from its slider where the page has one.
  SettingResult ChangeActiveStage(int stage, int screenWidth, int screenHeight) override;
  SettingResult ChangeReportRate(int index, int screenWidth, int screenHeight) override;

  // ---- store-only ----

  SettingResult StoreMouseSpeed(int value) override;
  SettingResult StorePointerPrecision(bool on) override;
  SettingResult StoreScrollSetting(bool page, int lines) override;
  SettingResult StoreDoubleClickTime(int value) override;

  // ---- keys ----

  // True when `key` is the only key of the key list with the left button's assignment.
  bool IsLastLeftButton(int key) const override;
  // The model's assignment of `key` (0 to the key list's end); the last left button keeps its
  // function. 1 changed, 0 refused.
  int AssignKey(int key, const KeyAssignment& assignment);
  SettingResult StoreKeyAssignment(int key, const KeyAssignment& assignment) override;
  // The key panel's save: the key list into the profile file, the macros the keys play, then
  // the key table. 0 written, -1 a write failed ("message_text_7"), positive: the macros do not
  // fit ("message_text_16" with the number) and nothing more was written.
  int WriteKeysAndMacros() override;

  // ---- the model, for owners that show it ----

  const std::vector<KeyAssignmentEntry>& KeyList() const override { return keyList_; }
  const std::vector<DpiStage>& DpiStages() const override { return dpiStages_; }
  const MouseSystemStages& SystemStages() const override { return systemStages_; }
  int ActiveStage() const override { return profile_.GetActiveStage(); }
  const std::vector<int32_t>& ModeCodes() const { return modeCodes_; }
  const DeviceLightLists& LightLists() const { return lightLists_; }
  MouseBlockImage BlockImage() const;
  MouseLightCopy DeviceLight() const;
  const std::array<uint8_t, kDeviceInfoSize>& DeviceInformation() const {
    return Keys().DeviceInfo();
  }

 protected:
  int LightingInterval() override;
  void LightingStep() override;
  void OnNotification(uint16_t value, NotifySource source) override;
  CBasicProfiledata* ProfileData() override { return &profile_; }
  // The key list, the lighting and the stages of the profile.
  void TakeModelFromSection() override;
  // The profile block of the profile with `record` as its lighting (WriteBlock).
  int SendLightRecord(const LightInfoRecord& record, const ProfileBlockArgs& args) override;

 private:
  void EnsureModeCodes();
  // The profile block of the profile, with `light` as its lighting, to `args.profile`: 1 written,
  // else 0.
  int WriteBlock(const ProfileBlockArgs& args, const LightInfoRecord& light);
  void SetDeviceLight(const MouseLightCopy& copy);
  void NoteWrittenBlock(const ProfileBlockArgs& args, const MouseProfileBlockBytes& block);
  int ShownActiveStage() const;
  void MarkSelectedStage(int stage);
  void UpdateStageChecks();
  void ExtendStages(int stage);
  int ClampSlider(int value) const;
  // Lighting thread.
  void StartEffect(uint8_t effect);
  void RunEffect(const LightInfoRecord& light);

  CMouseProfiledata profile_;
  std::vector<KeyAssignmentEntry> keyList_;
  std::vector<DpiStage> dpiStages_;
  MouseSystemStages systemStages_;
  std::vector<int32_t> modeCodes_;
  DeviceLightLists lightLists_;
  std::atomic<int> logoLedIndex_{-1};

  mutable std::mutex blockMutex_;  // blockImage_, blockKnown_
  MouseBlockImage blockImage_{};
  bool blockKnown_ = false;  // blockImage_ holds the mouse's current block

  mutable std::mutex lightCopyMutex_;
  MouseLightCopy lightCopy_;

  // Under Lighting().AnimationLock(): the lighting thread's state.
  std::vector<ReactiveLed> reactive_;
  int lastEffect_ = -1;
  std::minstd_rand random_;
  // Under Lighting().EffectLock(): the steps of the selected light effect file and their player.
  EffectFilePlayer player_{MouseFileStepInterval};
};

}  // namespace skarvel
