// Capabilities: what a device offers beyond what every device does.
//
// The window's routing, the panels, the command-line tool and the lighting synchronisation never
// ask which class a device is. They ask the device what it offers (CTarvelUSBDevice::Offers) and
// use the interface they need, which is null when the device has no such thing:
//
//   if (Sensitivity* stages = device.Offers().sensitivity) stages->ChangeActiveStage(2, w, h);
//
//   capability       offered by             what it is
//   Sensitivity      mouse                  the sensitivity stages and which one is active
//   ReportRate       mouse, keyboard        the report rate options
//   PointerSettings  mouse                  the desktop's pointer settings the mouse page keeps
//   KeyTable         mouse, keyboard        the keys' functions and the macros they play
//   KeyColours       keyboard               per-key colours of the custom light groups
//   KeyboardOptions  keyboard               Windows-key lock, W flag, 6-key mode, key repeat
//   LightBlock       keyboard, pad, headset lighting taken as one record and sent in one step
//   HeadsetAudio     headset                microphone, monitoring, voice changer, equaliser
//   RecoilPatterns   mouse                  the recoil patterns kept in the mouse
//   DirectLighting   every kind             the LEDs driven frame by frame by a program of the
//                                           desktop
//
// Every operation runs on the owner's UI thread, like the device's own operations; the device
// outlives the pointers it hands out (they are the device itself).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices/LedColour.h"
#include "devices/headset/EqPresets.h"
#include "lighting/LightColour.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

// What a store-and-send or store-only operation of the window's events or the command-line tool
// came to.
struct SettingResult {
  bool accepted = false;  // the change was valid and made to the model
  int saved = 0;          // 1: the profile file was written
  int sent = 0;           // 1: the device got it; 0: nothing sent (not connected, store-only);
                          // negative (the keyboard): the code of the command that failed

  friend bool operator==(const SettingResult&, const SettingResult&) = default;
};

// The arguments of WriteProfileBlock. Every class takes what its block holds: the mouse all five
// (profile, byte 0, byte 59, screen size), the keyboard profile and firstValue, the mouse pad and
// headset the profile.
struct ProfileBlockArgs {
  int profile = 0;
  int firstValue = 0;   // byte 0 of the block: 0 in every call
  int secondValue = 1;  // mouse byte 59: 1 in every call
  int screenWidth = 0;
  int screenHeight = 0;
};

// The keyboard's switches (ChangeOption).
enum class KeyboardOption { kWinLock, kWFlag, kKey6 };

// The sensitivity stages. Values are the stage sliders' positions (the device's steps);
// screenWidth and screenHeight go into the profile block the change sends.
class Sensitivity {
 public:
  // The model: the stages as the profile keeps them, the active one, the sensitivity a slider
  // position stands for, and the stage the mouse itself last reported.
  virtual const std::vector<DpiStage>& DpiStages() const = 0;
  virtual int ActiveStage() const = 0;
  virtual int SensitivityForSlider(int slider) const = 0;
  virtual int StageOnDevice() const = 0;
  // The stage's slider position, or the sensitivity typed in its edit, as the page shows them.
  virtual int StageSliderValue(int stage) const = 0;
  virtual int StageValueFromEdit(int stage) const = 0;
  virtual bool StageEnabled(int stage) const = 0;
  virtual uint32_t StageColour(int stage) const = 0;
  // Shows a value while its slider moves, without storing or sending.
  virtual void SetStage(int stage, int value) = 0;
  virtual SettingResult ChangeStageValue(int stage, int sliderValue, int screenWidth,
                                         int screenHeight) = 0;
  // The sensitivity as typed (its slider position is the nearest step).
  virtual SettingResult ChangeStageSensitivity(int stage, int value, int screenWidth,
                                               int screenHeight) = 0;
  virtual SettingResult ChangeStageEnabled(int stage, bool on, int screenWidth,
                                           int screenHeight) = 0;
  virtual SettingResult ChangeStageColour(int stage, uint32_t colour, int screenWidth,
                                          int screenHeight) = 0;
  virtual SettingResult ChangeActiveStage(int stage, int screenWidth, int screenHeight) = 0;

 protected:
  ~Sensitivity() = default;
};

class ReportRate {
 public:
  virtual int CurrentReportRate() const = 0;
  // Shows option `index` as chosen, stores it and sends it (the keyboard's block carries no
  // screen size).
  virtual SettingResult ChangeReportRate(int index, int screenWidth, int screenHeight) = 0;

 protected:
  ~ReportRate() = default;
};

class PointerSettings {
 public:
  virtual const MouseSystemStages& SystemStages() const = 0;
  virtual SettingResult StoreMouseSpeed(int value) = 0;
  virtual SettingResult StorePointerPrecision(bool on) = 0;
  virtual void ShowScrollSetting(bool page, int lines) = 0;
  virtual SettingResult StoreScrollSetting(bool page, int lines) = 0;
  virtual SettingResult StoreDoubleClickTime(int value) = 0;
  // Shows one page of the settings tabs.
  virtual void ShowSettingsPage(int page) = 0;

 protected:
  ~PointerSettings() = default;
};

class KeyTable {
 public:
  virtual const std::vector<KeyAssignmentEntry>& KeyList() const = 0;
  // The names of the kind's macros, in list order.
  virtual const std::vector<std::string>& MacroNames() const = 0;
  // True for the one key that must keep the left-button function (no other key has it).
  virtual bool IsLastLeftButton(int key) const = 0;
  virtual SettingResult StoreKeyAssignment(int key, const KeyAssignment& assignment) = 0;
  // The keys and the macros they play written to the device: 0 written, -1 a write failed,
  // positive: the macros do not fit by that many events and nothing more was written.
  virtual int WriteKeysAndMacros() = 0;

 protected:
  ~KeyTable() = default;
};

class KeyColours {
 public:
  // The light page's click on a key: the key takes the panel's colour in the shown group.
  virtual int SetKeyColour(int key) = 0;
  virtual SettingResult ChangeCustomGroup(int group) = 0;
  // Every key of the shown group lit with the panel's colour (on) or dark (off).
  virtual SettingResult FillCustomColours(bool on) = 0;
  virtual SettingResult StoreKeyColours(int group,
                                        const std::vector<std::pair<int, Rgb>>& colours) = 0;

 protected:
  ~KeyColours() = default;
};

class KeyboardOptions {
 public:
  virtual const KeyboardSystemStages& SystemStages() const = 0;
  virtual SettingResult ChangeOption(KeyboardOption option, bool on) = 0;
  virtual void ShowRepeatDelay(int n) = 0;
  virtual SettingResult StoreRepeatDelay(int n) = 0;
  virtual SettingResult StoreRepeatRate(int value) = 0;

 protected:
  ~KeyboardOptions() = default;
};

class LightBlock {
 public:
  // The record stored in the profile and sent. `sent` is 1 when it reached the device, negative
  // (the failing command's code) when the device refused it; a record the device refuses is not
  // taken as the model either (CurrentLight keeps the old one).
  virtual SettingResult ApplyLightRecord(const LightInfoRecord& record) = 0;

 protected:
  ~LightBlock() = default;
};

// The headset's audio. The setters answer 1 (taken and kept in the profile), 0 (nothing changed:
// no audio device, or it did not take the value) or -1 (taken, but the profile could not be
// written).
class HeadsetAudio {
 public:
  virtual bool AudioAvailable() const = 0;
  virtual HeadsetSystemStages AudioStages() const = 0;
  virtual std::vector<std::string> CustomEqNames() = 0;
  virtual int SetMicVolume(int value) = 0;  // 0 to 100
  virtual int SetMicMute(bool muted) = 0;
  virtual int SetMonitorVolume(int value) = 0;  // 0 to 100
  virtual int SetMonitorMute(bool muted) = 0;
  virtual int SetVoiceChanger(bool on) = 0;
  virtual int SelectVoice(int n) = 0;
  virtual int SelectEqPreset(int n) = 0;
  virtual int SetEqBand(int band, int value) = 0;
  virtual int ApplyCustomEq(int selection) = 0;
  // Without bands, the current equaliser is saved under the name.
  virtual int SaveCustomEq(const std::string& name, std::optional<EqBandValues> bands) = 0;
  virtual int DeleteCustomEq(int index) = 0;
  // Whether the chip's virtual surround is on, as the chip reports it; none when it does not.
  virtual std::optional<bool> SurroundOn() = 0;
  // Shows the audio settings the device holds on its page (after the chip refused a change the
  // page had already shown).
  virtual void ShowAudioState() = 0;

 protected:
  ~HeadsetAudio() = default;
};

class RecoilPatterns {
 public:
  // The pattern files of every gun written to the mouse's recoil area: 1 written, else 0.
  virtual int WriteShootPatterns() = 0;

 protected:
  ~RecoilPatterns() = default;
};

// The device's LEDs driven frame by frame by another program of the desktop (an RGB program
// speaking to the lighting server). Between BeginDirect and EndDirect the device's own effect is
// held still and the LEDs show the frames the program sends; EndDirect gives the device its
// profile's lighting back.
//
// How a frame reaches the device depends on the device. A device that streams frames (the
// keyboard on its cable with its light frames, the headset with its LED reports) takes
// ShowDirectFrame, from any one thread at a time. The others can show one colour: ShowDirectColour
// writes the mean colour of the frame as their static effect, without storing it in the profile;
// it runs on the UI thread, and since every call writes the device's configuration memory the
// caller keeps its calls at least kDirectColourInterval apart.
//
// BeginDirect, EndDirect, ShowDirectColour: UI thread. `args` are the profile block's arguments
// (the screen size the mouse's block carries).
class DirectLighting {
 public:
  // The device's own lighting held; a keyboard on its cable switched to streamed frames. False
  // (nothing changed) when the device is not connected.
  virtual bool BeginDirect(const ProfileBlockArgs& args) = 0;
  // The hold released and the profile's lighting written to the device again.
  virtual void EndDirect(const ProfileBlockArgs& args) = 0;
  // Whether the device takes frames now (ShowDirectFrame) rather than one colour.
  virtual bool StreamsDirectFrames() const = 0;
  // One colour per LED (the device's LED order, LedCount entries) to the picture and the device.
  // 1 sent; 0 nothing sent (not held, not streaming, not connected); negative: the failing
  // command's code.
  virtual int ShowDirectFrame(std::span<const LedColour> leds) = 0;
  // The frame on the picture, and its mean colour as the device's static effect (only when it
  // differs from the colour last written). Results as ShowDirectFrame.
  virtual int ShowDirectColour(std::span<const LedColour> leds, const ProfileBlockArgs& args) = 0;

 protected:
  ~DirectLighting() = default;
};
// The shortest time between two ShowDirectColour writes of one device.
inline constexpr std::chrono::milliseconds kDirectColourInterval{100};

// What one device offers; null where it offers nothing of that kind.
struct DeviceCapabilities {
  Sensitivity* sensitivity = nullptr;
  ReportRate* reportRate = nullptr;
  PointerSettings* pointer = nullptr;
  KeyTable* keyTable = nullptr;
  KeyColours* keyColours = nullptr;
  KeyboardOptions* keyboardOptions = nullptr;
  LightBlock* lightBlock = nullptr;
  HeadsetAudio* headsetAudio = nullptr;
  RecoilPatterns* recoil = nullptr;
  DirectLighting* directLighting = nullptr;
};

}  // namespace skarvel
