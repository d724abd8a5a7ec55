// CTarvelUSBDevice: what every device object shares. One object stands for one connected device
// (mouse, keyboard, mouse pad, headset) and owns its command channel, its two notification
// interfaces, the state of its software light preview, and its worker threads (one lighting
// thread, one listener per open notification interface). The classes CTarvelMouseDevice,
// CTarvelKeyboardDevice, CTarvelMousePadDevice and CTarvelHS6533Device derive from it.
//
// The object reaches its page only through a DeviceView (DeviceView.h) and the window through a
// MessageSink; both are handed in. The owner (the main window or the command-line tool):
//   1. constructs the class, sets the identity (SetKind ... SetInterfaceEntry, SetView,
//      SetMessageSink, SelectModelIndex) and calls BindDeviceControls;
//   2. opens the command interfaces on commandChannel() under its ioLock, sets `opened` and
//      SetConnectionMode, and opens the notification interfaces (OpenNotifyInterface);
//   3. calls ReadAllFromDevice (which starts the lighting thread) or LoadProfile;
//   4. calls the virtual operations from the UI thread while the device is connected;
//   5. destroys the object, which stops every thread.
//
// For the derived classes, this header is the contract:
//   - Override the virtual operations marked "device" (ReadAllFromDevice, WriteProfileBlock,
//     ...). The base versions do nothing and return 0 or empty results. Loading and saving the
//     profile, the factory profile, and the orders of a whole profile and of the factory
//     settings are the base's for every class with a profile object (ProfileData).
//   - Override the hooks under "Hooks": LightingInterval and LightingStep (the effect the
//     lighting thread runs), OnNotification (device reports other than 0x0401; call the base for
//     0x0401), StatusReadChecksLink, HasKeyTable, ProfileData, TakeModelFromSection.
//   - Use the helpers under "Helpers" for what the classes share: the profile load guard,
//     key-slot discovery, the key table image with macro renumbering and its write, the used
//     macros, the macro area block, its capacity rule and its write, the store-and-send and
//     store-only results, data folder paths, the link check, the light-hold flag.
//   - Call WakeLighting() whenever what LightingInterval or LightingStep read has changed (the
//     effect, its speed, its colours): a still effect (interval 0) is stepped only then.
//   - Offer what the kind has beyond these operations as capabilities (Offers,
//     Capabilities.h); callers ask for them and never cast to the class. What the base itself
//     does differently by kind is data: the kind's traits, taken by SetKind.
//   - Call StopThreads() first thing in the destructor: the threads call the hooks, which must
//     not run while the derived part is being destroyed.
//
// Threads. Everything runs on the UI thread except: the lighting thread (LightingStep,
// ShowLights, the light-hold and `opened` checks), the listeners (OnNotification), and the
// window's lighting synchronisation (commands and the light-hold flag). Command I/O is
// serialised by the channel's locks. ledColours, currentLight and the identity counts are
// guarded here, so any thread may use their accessors; the animation state (animation(), glow,
// ring) belongs to the lighting thread, which holds AnimationLock() while it steps; other threads
// take that lock to change it. The rest (identity strings, deviceInfo, the key table image, the
// key-slot map, the profile) is UI-thread state: a hook on a worker thread that needs it, or
// needs any control, hands its work to the UI thread with View().RunOnUiThread, and otherwise
// uses only DeviceView's thread-safe subset.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/Capabilities.h"
#include "devices/DeviceView.h"
#include "devices/KeyTableImage.h"
#include "devices/LedColour.h"
#include "devices/LightingClock.h"
#include "devices/SoftwareLighting.h"
#include "devices/catalogue/Catalogue.h"
#include "hid/HidBackend.h"
#include "hid/HidChannel.h"
#include "lighting/LightLists.h"
#include "macros/MacroEvent.h"
#include "platform/Threads.h"
#include "profiles/ProfileRecords.h"
#include "protocol/CommandChannel.h"

namespace skarvel {

class CBasicProfiledata;
class MessageSink;

// The device-information block (34 bytes, read with ReadDeviceInfo). The firmware owns the bytes
// not named here.
inline constexpr std::size_t kDeviceInfoSize = 34;
static_assert(kDeviceInfoSize == CommandChannel::kDeviceInfoSize);
namespace DeviceInfoByte {
constexpr std::size_t kKeySlots = 5;            // slots in the key table, 3 bytes each
constexpr std::size_t kMacroUnits = 6;          // macro area size in units of 128 bytes
constexpr std::size_t kSensorId = 9;            // mouse, 16 bits
constexpr std::size_t kSensitivityStep = 11;    // mouse: counts per slider step
constexpr std::size_t kSensitivitySteps = 12;   // mouse, 16 bits: slider maximum
constexpr std::size_t kLowestSensitivity = 14;  // mouse, 16 bits
constexpr std::size_t kMacroUnitSize = 128;
static_assert(kLowestSensitivity + 2 <= kDeviceInfoSize);
}  // namespace DeviceInfoByte

// The status block of ReadStatus.
inline constexpr std::size_t kStatusSize = 6;
namespace StatusByte {
constexpr std::size_t kBattery = 0;  // percent
constexpr std::size_t kPower = 1;    // 0 powered, 1 charging, 2 on battery
constexpr std::size_t kLink = 3;     // overwritten: 1 wireless, 0 wired
constexpr std::size_t kReport = 4;   // sent to the window with message 0x0D01
constexpr std::size_t kPhone = 5;    // phone type for the indicator variant 3
static_assert(kPhone < kStatusSize);
}  // namespace StatusByte

// The per-LED record of a custom light group (14 bytes each, their meaning is the light effect
// model's).
using CustomLedRecord = std::array<uint8_t, 14>;

// The function pages of SwitchFunction, as the window's tab buttons number them.
namespace FunctionType {
constexpr int kLight = 1;      // the light tab
constexpr int kKey = 2;        // the key tab
constexpr int kMacro = 3;      // the macro tab
constexpr int kSystem = 4;     // the system tab
constexpr int kCursor = 5;     // the pointer tab
constexpr int kVoice = 6;      // the audio tab
constexpr int kMagic = 7;      // the voice changer tab
constexpr int kVirtual71 = 8;  // the virtual 7.1 tab
}  // namespace FunctionType

// UI timers of the selector item (DeviceView::StartItemTimer).
namespace ItemTimer {
constexpr int kRepaint = 1000;
constexpr int kAttach = 1001;
constexpr int kResync = 1002;
constexpr int kStatus = 1005;
constexpr int kLinkWatch = 1007;
}  // namespace ItemTimer

// What the base does differently for a kind of device (SetKind looks it up by type code): data,
// so that the base never asks which kind it is.
struct KindTraits {
  bool keepsKeyTable = false;          // a whole profile's result counts the key-table write
  bool statusChecksLink = false;       // the status read asks the receiver's link first
  bool restoresLightOnEnable = false;  // switching lighting on sends RestoreLight
  bool systemPageOfItsOwn = false;     // the system page is an outer tab, not a key-page tab
  int resyncDelayMs = 500;             // re-read this long after the device asks for it
  // The diagnostic lines of the listener's and the lighting thread's ends.
  const char* listenerEndLine = "MS设备同步线程设定退出";
  const char* lightingEndLine = "MS灯光线程设定退出";
};
// The traits of a device type code; the neutral ones for a code without a row.
const KindTraits& TraitsOfKind(int32_t typeCode);

// Device notifications the base handles itself.
inline constexpr uint16_t kNotifyResync = 0x0401;

// Which notification interface a report came from.
enum class NotifySource { kWired = 0, kReceiver = 1 };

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

// What applying a whole profile (or the factory settings) came to, and the message the caller
// shows: "message_text_16" formatted with `messageNumber` (the macros do not fit: nothing more
// was written), "message_text_7" (the macro area could not be written; the rest went on), or no
// message.
struct ProfileApplyResult {
  int result = 1;          // 1 everything was sent; 0 the order stopped or a write failed
  std::string messageKey;  // empty: nothing to show
  int messageNumber = -1;  // -1: the message takes no number

  friend bool operator==(const ProfileApplyResult&, const ProfileApplyResult&) = default;
};

// How a command sequence makes sure the device is there: the keyboard only asks whether its
// channel is open; the mouse, whose link through the receiver can drop at any moment, asks the
// receiver (LinkUsable) before each step as well.
enum class LinkCheck { kOpened, kLink };

// The macro area for a list of macros (BuildMacroArea).
struct MacroAreaBuild {
  bool haveMacros = false;      // the macro list could be read and is not empty
  std::size_t totalLength = 0;  // 16 + 6 x macros + 4 x events
  int overflow = 0;             // MacroOverflow against the device's macro area
  std::vector<uint8_t> block;   // what to write; empty when nothing is to be written
};

class CTarvelUSBDevice {
 public:
  // The channels are built over `backend`, which must outlive the object. A null view is
  // replaced by a NullDeviceView.
  explicit CTarvelUSBDevice(hid::HidBackend& backend, DeviceView* view = nullptr);
  virtual ~CTarvelUSBDevice();
  CTarvelUSBDevice(const CTarvelUSBDevice&) = delete;
  CTarvelUSBDevice& operator=(const CTarvelUSBDevice&) = delete;

  // The UI library's class name: "TarvelUSBDevice" for the base and the mouse.
  virtual std::string_view ClassName() const { return "TarvelUSBDevice"; }

  // What the device offers beyond these operations (devices/Capabilities.h); nothing here.
  virtual DeviceCapabilities Offers() { return {}; }
  // The light modes and presets the device offers (0 while the list is not known).
  virtual int LightModeCount() { return 0; }
  // The profile the device itself last said it shows; -1 for a device without profiles of its
  // own.
  virtual int DeviceProfileNumber() const { return -1; }

  // ---- reading the device ----

  // Device: device information, key table and configuration read back, threads started.
  virtual int ReadAllFromDevice() { return 0; }
  // Device (mouse and keyboard): the device information and the key table read back; 1 when
  // everything was read. The key-table write reads them first when it never has.
  virtual int ReadDeviceState() { return 0; }
  // Device: the current profile block read again.
  virtual int ReadConfigFromDevice() { return 0; }
  // The status read: nothing unless `opened` and (with StatusReadChecksLink) QueryLink; the 6
  // status bytes with byte 3 := 1 wireless / 0 wired go to the power indicator, byte 4 to the
  // window as message 0x0D01 (sent and waited for). Returns the ReadStatus result, 0 when
  // nothing was read (also while status reading is suspended).
  virtual int ReadStatus();
  // True when `opened`, wireless and QueryLink succeeds.
  virtual bool IsLinkUp();

  // ---- the profile (its file and the model taken from it) ----

  // The current profile file: user data folder + profileFileName + ".Json" (empty when the name
  // is not a plain file name). Also hands the paths (and the factory profile's) to
  // ProfileData(), when there is one.
  virtual std::string ProfileFilePath();
  // The "profilename" of the loaded profile file; empty while none is loaded.
  virtual std::string ProfileName();
  // The current profile file (completed from the factory profile when it lacks the section) into
  // the profile object, then into the model (TakeModelFromSection). 1 loaded; 0 without a
  // profile object or a usable file name.
  virtual int LoadProfile();
  // The factory profile into the model (TakeModelFromSection), saved as the current profile,
  // and shown (RefreshPanels). 0, and nothing changed, without a profile object, without a
  // usable file name, or when the factory profile lacks the section: saving an unreadable
  // factory profile would empty the user's profile.
  virtual int LoadFactoryProfile();
  // The model into the current profile file: saves ProfileData(); 1 saved. 0 while no profile
  // is loaded: an empty model is never written over a profile file.
  virtual int SaveProfile();
  // Device: profile values (light, key list) into the model and the panels.
  virtual void ApplyProfileToModel() {}
  // A new model also makes section 0 the profile's section again.
  virtual void SelectModelIndex(int index);
  virtual int ModelIndex() const { return modelIndex_.load(); }
  // Device: keys that play a macro the list no longer has get their default back.
  virtual void RepairMacroKeys() {}
  // Device: the macros the keys play, in order of first use (UsedMacrosOf).
  virtual std::vector<int> UsedMacros() { return {}; }

  // ---- writing the device ----

  // Device: the writes. Key tables: 1 or 0. Macros: 0 written or nothing to write, -1 failure,
  // positive: the macros do not fit (by that many events, MacroOverflow). Profile block: 1 or 0.
  virtual int WriteKeyTable(int page, const std::vector<KeyAssignmentEntry>& keys);
  virtual int WriteKeyTableFromProfile(int page);
  virtual int WriteMacros(const std::vector<int>& macros);
  virtual int WriteProfileBlock(const ProfileBlockArgs& args);
  // Replaces the logical-key-to-slot map.
  virtual void SetKeySlotMap(const std::vector<uint8_t>& map);

  // ---- lighting: the record shown, and the software preview ----

  // Stores currentLight and wakes the lighting thread.
  virtual void SetLightInfo(const LightInfoRecord& record);
  // Stores the audio-light record and hands it to the light panel.
  virtual void SetAudioLight(const AudioLightInfoRecord& record);
  // Reads the record back from the light panel, stores and returns it. `flag` is carried for the
  // callers; the panel returns the same record either way.
  virtual AudioLightInfoRecord GetAudioLight(int flag);
  // The shared light steps: each fills every LED from `light` and the animation state. Called by
  // the class's LightingStep with the lighting thread holding AnimationLock().
  virtual void StepSpectrumBreath(const LightInfoRecord& light);
  virtual void StepCycleBreath(const LightInfoRecord& light);
  virtual void StepStatic(const LightInfoRecord& light);
  virtual void StepSpectrum(const LightInfoRecord& light);
  virtual void StepBlink(const LightInfoRecord& light);
  virtual void StepCycleBlink(const LightInfoRecord& light);
  virtual void StepOff(const LightInfoRecord& light);
  // While lighting is enabled, paints ledColours onto the LED buttons. Called by the lighting
  // thread after each step and by the window's repaint timer 1000, so it may run on both at once.
  virtual void ShowLights();
  // One LED's entry; an index outside 0 .. ledCount - 1 changes nothing and reads as 0.
  virtual void SetLedColour(int index, const LedColour& value);
  virtual LedColour GetLedColour(int index) const;
  // The reactive glow of one key (0 to 169) decayed by GlowDecay and returned (0 for a key out of
  // range); the ring lights the first nine keys; the ring turns; everything cleared.
  virtual uint8_t GlowStep(int key, int variant);
  virtual void GlowFromRing();
  virtual void RotateRing(int direction);
  virtual void ClearGlow();

  // ---- the page ----

  // Paints every LED button white before the first lighting step.
  virtual void BindDeviceControls();
  // Binds the function panels of the page.
  virtual void BuildPage() {}
  // Device: the model into the page's controls.
  virtual void RefreshPanels() {}
  // Device: light modes, presets and macro names for the panels.
  virtual void LoadLightPresets() {}
  // Shows a function page (FunctionType) on the function tabs; nothing but the stored type when
  // either tab layout is missing.
  virtual void SwitchFunction(int type);
  virtual int CurrentFunction() const { return currentFunction_.load(); }
  // Stores selectedKey; the mouse and keyboard also show the key's entry.
  virtual void SelectKey(int key) { selectedKey_.store(key); }

  // ---- whole profiles ----

  // Applying a whole profile, in the order the window uses: the profile loaded if it never was
  // (nothing is written when it cannot be), WriteProfileBlock(0, 0, 1, w, h), UsedMacros,
  // WriteMacros (a positive result stops with "message_text_16", -1 goes on with
  // "message_text_7"), then WriteKeyTableFromProfile(0). Restoring the factory settings:
  // LoadFactoryProfile (nothing is written when it fails), WriteKeyTableFromProfile(0),
  // WriteProfileBlock(0, 0, 1, w, h). Result 1 only when every write succeeded (the key table
  // counts only for a class with one, HasKeyTable). A class whose order differs overrides them.
  virtual ProfileApplyResult ApplyWholeProfile(int screenWidth, int screenHeight);
  virtual ProfileApplyResult RestoreFactorySettings(int screenWidth, int screenHeight);

  // ---- identity and settings of the owner (UI thread, before the threads start) ----

  // Also takes the kind's traits (TraitsOfKind).
  void SetKind(int32_t kind, int32_t subKind = 0);
  int32_t Kind() const { return kind_.load(); }
  int32_t SubKind() const { return subKind_; }
  void SetProfileFileName(const std::string& name) { profileFileName_ = name; }
  const std::string& ProfileFileName() const { return profileFileName_; }
  void SetPageLayout(const std::string& layout) { pageLayout_ = layout; }
  const std::string& PageLayout() const { return pageLayout_; }
  void SetLightFileBase(const std::string& base) { lightFileBase_ = base; }
  const std::string& LightFileBase() const { return lightFileBase_; }
  void SetKindName(const std::string& name) { kindName_ = name; }
  const std::string& KindName() const { return kindName_; }
  void SetKeyCount(int32_t count) { keyCount_.store(count < 0 ? 0 : count); }
  int32_t KeyCount() const { return keyCount_.load(); }
  // Resizes ledColours and the custom records and zeroes every entry.
  void SetLedCount(int32_t count);
  int32_t LedCount() const;
  // Also forwarded to the view's power indicator.
  void SetHasPowerIndicator(int32_t has);
  int32_t HasPowerIndicator() const { return hasPowerIndicator_.load(); }
  void SetCatalogueRow(int32_t row) { catalogueRow_ = row; }
  int32_t CatalogueRow() const { return catalogueRow_; }
  void SetInterfaceEntry(const DeviceCatalogEntry& entry) { interfaceEntry_ = entry; }
  const DeviceCatalogEntry& InterfaceEntry() const { return interfaceEntry_; }
  // The page (and its panels and selector item). Only while no thread of the device runs.
  void SetView(DeviceView* view);
  DeviceView& View() const { return *view_.load(); }
  // Where message 0x0D01 (and the classes' 0x0D00) go; none by default.
  void SetMessageSink(MessageSink* sink) { sink_ = sink; }
  // The window's lighting switch: stored; switching on a keyboard (kind 1) sends RestoreLight.
  void SetLightEnabled(int32_t on);
  int32_t LightEnabled() const { return lightEnabled_.load(); }
  // The window-active flag: the repaint timer 1000 repaints the preview only while it is set.
  void SetWindowActive(bool on) { windowActive_.store(on); }
  bool WindowActive() const { return windowActive_.load(); }
  // The window suspends the status reading while it is hidden in the tray.
  void SetStatusReadingEnabled(bool on) { statusReading_.store(on); }
  bool StatusReadingEnabled() const { return statusReading_.load(); }

  CommandChannel& commandChannel() { return commandChannel_; }
  // True once a profile file is in the model (LoadProfile, LoadFactoryProfile).
  bool ProfileLoaded() const { return profileLoaded_; }
  // True once the key table image was read from this device (ReadDeviceState).
  bool KeyTableKnown() const { return keyTableKnown_; }
  int32_t SelectedKey() const { return selectedKey_.load(); }
  LightInfoRecord CurrentLight() const;
  AudioLightInfoRecord AudioLight() const;
  const std::vector<uint8_t>& KeySlotMap() const { return keySlotOfButton_; }
  std::vector<LedColour> LedColours() const;

  // ---- notification interfaces ----

  // Receiver type codes (6, 9) select the receiver interface, the others the wired one. Open
  // closes the interface first, opens `path` (read, write) under the interface's lock, and
  // starts its listener; 1 when the interface is open. A failed open leaves the listener idle.
  int OpenNotifyInterface(const std::string& path, uint16_t typeCode);
  // Stops the listener and closes the interface first, then opens as above.
  int ReopenNotifyInterface(const std::string& path, uint16_t typeCode);
  // When open: closes the interface (which releases a listener blocked in its read), clears the
  // open flag, and stops the listener.
  void CloseNotifyInterface(uint16_t typeCode);
  bool NotifyInterfaceOpen(uint16_t typeCode) const;

  // ---- threads ----

  // Starts the lighting thread unless it runs (ReadAllFromDevice calls it every time).
  void StartLightingThread();
  void StopLightingThread();
  bool LightingThreadRunning() const { return lightingThread_.Running(); }
  // Tells the lighting thread that the effect, its settings or the hold flag changed.
  void WakeLighting();
  // Closes both notification interfaces, stops their listeners and the lighting thread; each
  // thread is waited for up to 1000 ms. True when every thread ended in time.
  bool StopThreads();
  // The time source of the lighting thread; only while it does not run.
  void SetLightingClock(std::shared_ptr<LightingClock> clock);

 protected:
  // ---- hooks ----

  // Lighting ticks (kLightingTick) between two steps of the current effect; 0 for an effect
  // that does not change (stepped once after every WakeLighting). Base: 0.
  virtual int LightingInterval() { return 0; }
  // One step of the current effect: fills ledColours (usually through a Step* operation).
  // Runs on the lighting thread with AnimationLock() held. Base: StepOff.
  virtual void LightingStep();
  // A report of a notification interface (its first usage value), on the listener's thread.
  // Base: 0x0401 starts UI timer 1002 (50 ms for mouse and keyboard, 500 ms for the others);
  // other values are ignored. Classes call the base for 0x0401.
  virtual void OnNotification(uint16_t value, NotifySource source);
  // Whether ReadStatus asks QueryLink first (the kind's traits).
  virtual bool StatusReadChecksLink() const;
  // Whether the kind keeps a key table (its traits): only then does a
  // whole profile's result count the key-table write.
  virtual bool HasKeyTable() const;
  // The class's profile object; none in the base.
  virtual CBasicProfiledata* ProfileData() { return nullptr; }
  // After LoadProfile or LoadFactoryProfile has loaded a section (and its light preset list):
  // the class takes what it keeps of the profile. Base: ApplyProfileToModel.
  virtual void TakeModelFromSection() { ApplyProfileToModel(); }

  // ---- helpers ----

  // Data folders. The user data folder of the kind (created on every call); the factory
  // profile file; the light preset list; the macro list file of the kind ("macro.config").
  std::string UserDataFolder() const;
  std::string FactoryProfilePath() const;
  std::string LightConfigPath() const;
  // Reads the model's light lists into `lists` (ReadLightLists): the modes of the factory
  // "default_light.json", and unless `macroListFile` is empty the user's light presets and the
  // macro names of that file of the user data folder. Returns the device codes of the modes.
  std::vector<int32_t> ReadModelLightLists(std::string_view macroListFile,
                                           DeviceLightLists& lists) const;

  // The profile load guard: the path LoadProfile would use, without handing it to the profile;
  // the current profile loaded unless the model already holds it (false when there is none to
  // load); and, for a class that loads on its own, the note of what it loaded.
  std::string CurrentProfilePath() const;
  bool EnsureProfileLoaded();
  void NoteProfileLoaded(const std::string& path);

  // The result of a change the model took: the profile file saved; with StoreAndSend then the
  // profile block written as `args` says.
  SettingResult StoreOnly();
  SettingResult StoreAndSend(const ProfileBlockArgs& args);
  // The key panel's save (mouse and keyboard), once the profile is loaded: `keys` into the
  // profile file, the macros the keys play (WriteMacros), then the key table
  // (WriteKeyTableFromProfile). 0 written; -1 a write failed ("message_text_7"); positive: the
  // macros do not fit ("message_text_16" with the number) and nothing more was written.
  int SaveKeysAndWrite(const std::vector<KeyAssignmentEntry>& keys);

  // The usual link check before a command sequence: `opened`, and in wireless mode QueryLink.
  bool LinkUsable();
  // Clears the light-hold flag (read-back of the configuration) and wakes the lighting thread.
  void ClearLightHold();

  // The device-information block as last stored; the slot count (cut to what a key table can
  // hold) and the macro area size in bytes.
  const std::array<uint8_t, kDeviceInfoSize>& DeviceInfo() const { return deviceInfo_; }
  std::array<uint8_t, kDeviceInfoSize>& MutableDeviceInfo() { return deviceInfo_; }
  std::size_t KeySlotCount() const;
  std::size_t MacroAreaCapacity() const;
  uint16_t DeviceInfo16(std::size_t offset) const;

  // The key table image as last read (512 bytes). TakeKeyTableImage stores one read from the
  // device and marks it as this device's (KeyTableKnown).
  const std::array<uint8_t, kKeyTableImageSize>& KeyTableImage() const { return keyTableImage_; }
  std::array<uint8_t, kKeyTableImageSize>& MutableKeyTableImage() { return keyTableImage_; }
  void TakeKeyTableImage(const std::array<uint8_t, kKeyTableImageSize>& table);

  // Key-slot discovery over KeyTableImage() and KeySlotCount(); replaces the key-slot map.
  void DiscoverKeySlots(std::span<const KeyAssignment> defaults, uint8_t noSlot);
  // The number of macros in the kind's macro list (0 when it cannot be read).
  std::size_t MacroListCount() const;
  // The macros `keys` play through the key-slot map, in order of first use.
  std::vector<int> UsedMacrosOf(const std::vector<KeyAssignmentEntry>& keys, uint8_t noSlot);
  // The key table image to write for `keys` (macro renumbering, defaults for missing macros).
  KeyTableBuild BuildKeyTableFor(const std::vector<KeyAssignmentEntry>& keys, uint8_t noSlot);
  // The macro area for `macros` (macro list indices) against the device's capacity: the events
  // of each macro's ".mac" file (an index without a readable file gives an entry without
  // events), the total length, the overflow, and the block when it fits.
  MacroAreaBuild BuildMacroArea(const std::vector<int>& macros) const;
  // Writes the key table for `keys` to `page` over the image read from this device (it is read
  // first, ReadDeviceState, when it never was: a table the device did not give would replace
  // every key it does not know): the device information read again, the image built
  // (BuildKeyTableFor), BeginConfig, the table, EndConfig; the image then holds what was
  // written. With LinkCheck::kLink the link is checked before each step and a device
  // information that does not arrive ends the write (the device is taken as gone); with kOpened
  // the old device information serves. Keys that played a missing macro come back in `restored`
  // (when not null and any did) with their default. 1 written, else 0.
  int WriteKeyTableOf(int page, const std::vector<KeyAssignmentEntry>& keys, uint8_t noSlot,
                      LinkCheck check, std::vector<KeyAssignmentEntry>* restored);
  // Writes the macro area for `macros` (BuildMacroArea against the device information read
  // again): 0 written, or nothing to write (no usable device, no macro list); positive: the
  // macros do not fit by that many events and nothing was written; -1 the area could not be
  // written.
  int WriteMacroArea(const std::vector<int>& macros, LinkCheck check);
  // The events of the "Events" array of a macro or recoil file, every element counted.
  static std::vector<MacroEvent> ReadEventFile(const std::string& path);

  // The LEDs. FillLeds gives every LED one colour.
  void FillLeds(const LedColour& colour);
  void SetLedColours(std::span<const LedColour> colours);
  void StoreCurrentLight(const LightInfoRecord& light);
  void StoreAudioLight(const AudioLightInfoRecord& record);
  // The per-LED custom records of the custom light groups; guarded by CustomEffectLock().
  std::vector<CustomLedRecord>& CustomColours() { return customColours_; }

  // The animation state. The lighting thread holds AnimationLock() while it steps.
  std::recursive_mutex& AnimationLock() { return animationMutex_; }
  LightAnimation& Animation() { return animation_; }
  std::array<uint8_t, kGlowCount>& Glow() { return glow_; }
  std::array<uint8_t, kRingSize>& Ring() { return ring_; }
  // The two locks of the light effect file steps and of the per-LED custom effects.
  std::mutex& EffectLock() { return effectLock_; }
  std::mutex& CustomEffectLock() { return customEffectLock_; }
  // The lighting clock's time (for blink toggles and the like).
  LightingClock::time_point LightingNow() const;

  // A message to the window, sent and waited for; 0 without a sink.
  intptr_t SendToWindow(uint32_t message, intptr_t wParam, intptr_t lParam);
  MessageSink* Sink() const { return sink_; }

 private:
  struct NotifyPort;
  NotifyPort& PortFor(uint16_t typeCode) const;
  void ListenerLoop(NotifyPort& port, const StopEvent& stop);
  void StopListener(NotifyPort& port);
  void LightingLoop(const StopEvent& stop);
  void RunLightingPass();
  int ResyncDelayMs() const;

  hid::HidBackend& backend_;
  CommandChannel commandChannel_;
  NullDeviceView nullView_;
  std::atomic<DeviceView*> view_;
  MessageSink* sink_ = nullptr;

  // Identity.
  std::atomic<int32_t> kind_{0};
  std::atomic<const KindTraits*> traits_{&TraitsOfKind(0)};
  int32_t subKind_ = 0;
  std::string profileFileName_;
  std::string pageLayout_;
  std::string lightFileBase_;
  std::string kindName_;
  std::atomic<int32_t> keyCount_{0};
  std::atomic<int32_t> hasPowerIndicator_{0};
  std::atomic<int32_t> modelIndex_{0};
  int32_t catalogueRow_ = -1;
  DeviceCatalogEntry interfaceEntry_;

  // Device state.
  std::array<uint8_t, kDeviceInfoSize> deviceInfo_{};
  std::array<uint8_t, kKeyTableImageSize> keyTableImage_{};
  bool keyTableKnown_ = false;
  bool profileLoaded_ = false;
  std::string loadedProfilePath_;
  std::vector<uint8_t> keySlotOfButton_;
  std::atomic<int32_t> currentFunction_{1};
  std::atomic<int32_t> lightEnabled_{1};
  std::atomic<int32_t> selectedKey_{-1};
  std::atomic<bool> windowActive_{false};
  std::atomic<bool> statusReading_{true};

  mutable std::mutex lightMutex_;  // currentLight_, audioLight_
  LightInfoRecord currentLight_;
  AudioLightInfoRecord audioLight_;

  mutable std::mutex ledMutex_;  // ledColours_ and its size
  std::vector<LedColour> ledColours_;
  std::vector<CustomLedRecord> customColours_;

  std::recursive_mutex animationMutex_;
  LightAnimation animation_;
  std::array<uint8_t, kGlowCount> glow_{};
  std::array<uint8_t, kRingSize> ring_{};
  std::mutex effectLock_;
  std::mutex customEffectLock_;

  // Notification interfaces: [0] wired, [1] receiver.
  std::array<std::unique_ptr<NotifyPort>, 2> ports_;

  // The lighting thread.
  std::shared_ptr<LightingClock> clock_;
  std::mutex wakeMutex_;
  std::condition_variable wakeChanged_;
  bool wakePending_ = false;
  bool lightingStopping_ = false;
  WorkerThread lightingThread_;
};

}  // namespace skarvel
