// CTarvelUSBDevice: what every device object is. One object stands for one connected device
// (mouse, keyboard, mouse pad, headset). It is composed of
//   - its session: the command channel and the two notification interfaces with their listener
//     threads (NotifyInterfaces);
//   - its lighting engine (LightingEngine, Lighting()): the LED colours of the picture, the light
//     records, the animation state and the lighting thread that steps the device's effect;
//   - its profile binding: the profile file of the kind, loaded into the class's model and saved
//     from it (the operations under "the profile");
//   - for the kinds with programmable keys, a key-table and macro writer (KeyTableWriter,
//     Keys()): the device information, the key table image, the key-slot map and their writes.
// The classes CTarvelMouseDevice, CTarvelKeyboardDevice, CTarvelMousePadDevice and
// CTarvelHS6533Device derive from it and add what their kind is: the model of their profile
// block, their effects, and the capabilities they offer.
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
//   - Use the helpers under "Helpers" for what the classes share: the profile load guard, the
//     store-and-send and store-only results, data folder paths, the link check, the light-hold
//     flag; Keys() for the key table and the macro area, Lighting() for the LEDs, the records
//     and the animation state.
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
// serialised by the channel's locks. The lighting engine guards what it keeps (LightingEngine.h)
// and the identity counts are atomic, so any thread may use their accessors. The rest (identity
// strings, the key writer's state, the profile) is UI-thread state: a hook on a worker thread
// that needs it, or needs any control, hands its work to the UI thread with
// View().RunOnUiThread, and otherwise uses only DeviceView's thread-safe subset.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/Capabilities.h"
#include "devices/DeviceView.h"
#include "devices/KeyTableWriter.h"
#include "devices/LedColour.h"
#include "devices/LightingClock.h"
#include "devices/LightingEngine.h"
#include "devices/NotifyInterfaces.h"
#include "devices/SoftwareLighting.h"
#include "devices/catalogue/Catalogue.h"
#include "hid/HidBackend.h"
#include "hid/HidChannel.h"
#include "lighting/LightLists.h"
#include "platform/Threads.h"
#include "profiles/ProfileRecords.h"
#include "protocol/CommandChannel.h"

namespace skarvel {

class CBasicProfiledata;
class MessageSink;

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

class CTarvelUSBDevice : public DirectLighting,
                         private LightingEngine::Effect,
                         private KeyTableWriter::Device {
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
  int ReadDeviceState() override { return 0; }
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
  // Whether another program changed the loaded profile file since this program last loaded or
  // saved it (false without a profile object or a loaded profile).
  bool ProfileChangedOnDisk();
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

  // ---- lighting: the record shown, and the software preview ----

  // Stores currentLight and wakes the lighting thread.
  virtual void SetLightInfo(const LightInfoRecord& record);
  // Stores the audio-light record and hands it to the light panel.
  virtual void SetAudioLight(const AudioLightInfoRecord& record);
  // Reads the record back from the light panel, stores and returns it. `flag` is carried for the
  // callers; the panel returns the same record either way.
  virtual AudioLightInfoRecord GetAudioLight(int flag);
  // While lighting is enabled, paints the LED colours onto the LED buttons. Called by the
  // lighting thread after each step and by the window's repaint timer 1000, so it may run on
  // both at once.
  void ShowLights() override;

  // ---- lighting driven by another program (DirectLighting; offered by every class) ----

  // The device held for the program's frames (its lighting thread holds still); then, for a
  // class that streams, OnDirectBegin. The hold is the device's own, apart from the light-hold
  // flag of the lighting synchronisation, which reading the device back clears. False when the
  // channel is not open.
  bool BeginDirect(const ProfileBlockArgs& args) override;
  // The hold released and, when open, WriteProfileBlock: the profile's own lighting. Nothing
  // when the device was not held.
  void EndDirect(const ProfileBlockArgs& args) override;
  bool DirectHeld() const { return directHeld_.load(); }
  // Base: false (the device shows one colour).
  bool StreamsDirectFrames() const override { return false; }
  // While held and streaming: the LED colours, the picture (ShowLights) and SendDirectFrame.
  int ShowDirectFrame(std::span<const LedColour> leds) override;
  // While held: the LED colours, the picture, and the mean colour sent as the kind's static
  // effect through SendLightRecord, unless it was the last colour sent.
  int ShowDirectColour(std::span<const LedColour> leds, const ProfileBlockArgs& args) override;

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
  // Resizes the LED colours and the custom records and zeroes every entry.
  void SetLedCount(int32_t count) { lighting_.SetLedCount(count); }
  int32_t LedCount() const { return lighting_.LedCount(); }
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
  const CommandChannel& commandChannel() const { return commandChannel_; }
  // True once a profile file is in the model (LoadProfile, LoadFactoryProfile).
  bool ProfileLoaded() const { return profileLoaded_; }
  int32_t SelectedKey() const { return selectedKey_.load(); }
  LightInfoRecord CurrentLight() const { return lighting_.CurrentLight(); }
  AudioLightInfoRecord AudioLight() const { return lighting_.AudioLight(); }
  std::vector<LedColour> LedColours() const { return lighting_.LedColours(); }

  // The lighting engine, and the key-table and macro writer (used by the kinds with keys).
  LightingEngine& Lighting() { return lighting_; }
  const LightingEngine& Lighting() const { return lighting_; }
  KeyTableWriter& Keys() { return keys_; }
  const KeyTableWriter& Keys() const { return keys_; }

  // ---- notification interfaces ----

  // Receiver type codes (6, 9) select the receiver interface, the others the wired one. Open
  // closes the interface first, opens `path` (read, write) under the interface's lock, and
  // starts its listener; 1 when the interface is open. A failed open leaves the listener idle.
  int OpenNotifyInterface(const std::string& path, uint16_t typeCode) {
    return notify_.Open(path, typeCode);
  }
  // Stops the listener and closes the interface first, then opens as above.
  int ReopenNotifyInterface(const std::string& path, uint16_t typeCode) {
    return notify_.Reopen(path, typeCode);
  }
  // When open: closes the interface (which releases a listener blocked in its read), clears the
  // open flag, and stops the listener.
  void CloseNotifyInterface(uint16_t typeCode) { notify_.Close(typeCode); }
  bool NotifyInterfaceOpen(uint16_t typeCode) const { return notify_.IsOpen(typeCode); }

  // ---- threads ----

  // Starts the lighting thread unless it runs (ReadAllFromDevice calls it every time).
  void StartLightingThread() { lighting_.Start(); }
  void StopLightingThread() { lighting_.Stop(); }
  bool LightingThreadRunning() const { return lighting_.Running(); }
  // Tells the lighting thread that the effect, its settings or the hold flag changed.
  void WakeLighting() { lighting_.Wake(); }
  // Closes both notification interfaces, stops their listeners and the lighting thread; each
  // thread is waited for up to 1000 ms. True when every thread ended in time.
  bool StopThreads();
  // The time source of the lighting thread; only while it does not run.
  void SetLightingClock(std::shared_ptr<LightingClock> clock) {
    lighting_.SetClock(std::move(clock));
  }

 protected:
  // ---- hooks ----

  // Lighting ticks (kLightingTick) between two steps of the current effect; 0 for an effect
  // that does not change (stepped once after every WakeLighting). Base: 0.
  int LightingInterval() override { return 0; }
  // One step of the current effect: fills ledColours (usually through a Step* operation).
  // Runs on the lighting thread with Lighting().AnimationLock() held. Base: StepOff.
  void LightingStep() override;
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
  // Device: the profile block with `record` as its lighting, sent without storing the record in
  // the model or the profile (the direct colour of a device that shows one colour). UI thread.
  // 1 sent, 0 nothing sent, negative: the failing command's code. Base: 0.
  virtual int SendLightRecord(const LightInfoRecord&, const ProfileBlockArgs&) { return 0; }
  // Streaming classes: what BeginDirect adds once the lighting is held (the keyboard switches
  // its block to streamed frames), and one frame to the device (any one thread). Base: nothing.
  virtual void OnDirectBegin(const ProfileBlockArgs&) {}
  virtual int SendDirectFrame(std::span<const LedColour>) { return 0; }

  // ---- helpers ----

  // Data folders. The user data folder of the kind (created on every call); the factory
  // profile file; the light preset list; the macro list file of the kind ("macro.config").
  std::string UserDataFolder() const override;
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
  bool LinkUsable() override;
  // Clears the light-hold flag (read-back of the configuration) and wakes the lighting thread.
  void ClearLightHold();
  // Whether the lighting steps send what they compute to the device (the keyboard's streamed
  // frames, the headset's LED reports), so that they go on while the preview is not shown.
  virtual bool LightingDrivesDevice() { return false; }

  // A message to the window, sent and waited for; 0 without a sink.
  intptr_t SendToWindow(uint32_t message, intptr_t wParam, intptr_t lParam);
  MessageSink* Sink() const { return sink_; }

 private:
  // The lighting thread's idle check: not open, or held by the lighting synchronisation or by a
  // program's frames.
  bool LightingIdle() override;
  // The preview is not on screen and the steps send nothing to the device.
  bool LightingUnwatched() override;
  int ResyncDelayMs() const;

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
  bool profileLoaded_ = false;
  std::string loadedProfilePath_;
  std::atomic<int32_t> currentFunction_{1};
  std::atomic<int32_t> lightEnabled_{1};
  std::atomic<int32_t> selectedKey_{-1};
  std::atomic<bool> windowActive_{false};
  std::atomic<bool> statusReading_{true};

  // Between BeginDirect and EndDirect (set on the UI thread, read by the lighting thread).
  std::atomic<bool> directHeld_{false};
  // The colour ShowDirectColour last sent (UI thread); none after BeginDirect and EndDirect.
  std::optional<Rgb> directColour_;

  LightingEngine lighting_{*this};
  KeyTableWriter keys_{commandChannel_, *this};
  NotifyInterfaces notify_;
};

// The light panel's light-apply of a record on any device: the device's LightBlock when it
// offers one, else the sequence the panel runs (light-hold cleared, SetLightInfo, SaveProfile,
// ApplyProfileToModel, WriteProfileBlock with `args`). UI thread.
SettingResult ApplyLightRecordTo(CTarvelUSBDevice& device, const LightInfoRecord& record,
                                 const ProfileBlockArgs& args);

}  // namespace skarvel
