// DeviceManager: the device side of the main window, without the window. It follows the supported
// interfaces as discovery reports them, keeps one device object per device (mouse and keyboard
// built at start, mouse pad and headset on their first arrival, all kept until the manager goes),
// opens and closes their interfaces, moves a mouse or keyboard between cable and receiver, and
// keeps one selector item per device (visible while the device is connected, one of them
// selected) with the item's UI timers that read the device back, poll its status and watch its
// radio link. The window will drive it from its page; the command-line tool drives it now.
//
// Use: construct it over a HID backend and the EventLoop that plays the window (it installs its
// message handler on the loop), Start it (start-up pages, then the discovery thread), run the
// loop, Shutdown (or destroy) it. Device objects come from the factory the owner hands in, each
// with a view: the owner's (ViewProvider) or a NullDeviceView. The manager wraps that view so that
// the device's selector-item timers and its RunOnUiThread tasks run on the loop; everything else
// reaches the owner's view unchanged. Each item also keeps its kind's profile list (what the
// page's profile panel shows), which names the profile file the device uses.
//
// Threads. Everything here runs on the loop's thread: the message handler, the item timers, the
// device operations, and every public member. The discovery thread only sends its messages to the
// loop (and waits while they are handled, which is when the handlers read the slots). The device
// objects' own threads (lighting, notification listeners) reach the manager only through the
// wrapped view's StartItemTimer and RunOnUiThread, which are safe from any thread.
//
// Result codes and messages follow the device objects: nothing here throws.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/TarvelUSBDevice.h"
#include "devices/catalogue/Catalogue.h"
#include "devices/catalogue/DiscoveryThread.h"
#include "hid/HidBackend.h"
#include "platform/EventLoop.h"
#include "profiles/ProfileList.h"

namespace skarvel {

class DeviceManager {
 public:
  // Makes the device object of a kind over `backend`, with `view` as its page (never null).
  using DeviceFactory = std::function<std::unique_ptr<CTarvelUSBDevice>(
      DeviceKind kind, hid::HidBackend& backend, DeviceView* view)>;
  // The owner's page for a device about to be built; nullptr: the device gets a NullDeviceView.
  using ViewProvider = std::function<DeviceView*(DeviceKind kind)>;

  struct Options {
    // SwitchLink's wait for the receiver's link after a switch to wireless.
    int linkQueryTries = 26;
    std::chrono::milliseconds linkQueryInterval{50};
  };

  // What happened, for owners that show it (`skarvelctl watch`, later the window's tray).
  // Delivered on the loop thread: an interface event before the manager handles it, the others
  // as they happen.
  struct Event {
    enum class Type {
      kInterfaceArrived,  // slot claimed by discovery
      kInterfaceLost,     // slot freed by discovery
      kItemShown,         // the device is connected (for a receiver: its link is up)
      kItemHidden,        // the device is gone, or its link is down
      kLinkSwitched,      // a mouse or keyboard moved between cable and receiver (wireless)
      kStatus,            // the device's status bytes (battery, power, link, phone)
      kResyncRequested,   // the device asked to be read again (its notification 0x0401)
      kDeviceChanged,     // the device changed settings on its own (a task of its listener ran)
      kReadBack,          // the device was read back (item timers 1001 and 1002)
      kProfileNumber,     // the device reported its current profile number (message 0x0D00)
      kActivated,         // the first scan is done (or a second instance asked)
      kSelectorChanged,   // an item was shown, hidden, selected or deselected (`item` is it)
      kPageBuilt,         // a device object and its page were built (`item`, `device`)
    };
    Type type = Type::kActivated;
    int slot = -1;             // the interface events
    DeviceCatalogEntry entry;  // the interface events: the slot as reported
    int item = -1;             // the device events
    CTarvelUSBDevice* device = nullptr;
    bool wireless = false;            // kLinkSwitched, kItemShown
    std::array<uint8_t, 6> status{};  // kStatus
    intptr_t value = 0;               // kProfileNumber
  };
  using EventObserver = std::function<void(const Event& event)>;

  DeviceManager(hid::HidBackend& backend, EventLoop& loop, DeviceFactory factory, Options options);
  DeviceManager(hid::HidBackend& backend, EventLoop& loop, DeviceFactory factory);
  ~DeviceManager();  // Shutdown
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // Before Start.
  void SetViewProvider(ViewProvider provider);
  void SetEventObserver(EventObserver observer);

  // Builds the mouse and keyboard pages (hidden) and starts discovery.
  void Start();
  // Stops the discovery thread, then every device's threads, closes every interface and stops
  // every item timer. Devices stay readable until the manager is destroyed. Idempotent.
  void Shutdown();
  // True once discovery's first complete scan has been handled.
  bool FirstScanDone() const { return firstScanDone_; }
  // True when discovery ended because the HID interfaces could not be listed.
  bool DiscoveryFailed() const;

  // The loop's handler: arrivals, losses, link changes, activation, the manager's own tasks.
  intptr_t HandleMessage(uint32_t message, intptr_t wParam, intptr_t lParam);

  // ---- devices and their selector items (items in creation order) ----

  int ItemCount() const { return static_cast<int>(items_.size()); }
  CTarvelUSBDevice* DeviceAt(int item) const;
  DeviceKind KindAt(int item) const;
  int ItemOf(const CTarvelUSBDevice* device) const;  // -1 when not ours
  // The first device object of a kind (what the tool means by "the mouse"), or none.
  CTarvelUSBDevice* FirstDevice(DeviceKind kind) const;
  // The version each kind's device reported on its wired interface, in DeviceKind order (what
  // the update check asks about); 0 for a kind whose device is not connected by cable.
  std::vector<uint16_t> WiredVersions() const;
  bool ItemVisible(int item) const;
  bool ItemSelected(int item) const;
  // The device of the first visible item whose option is selected, or none.
  CTarvelUSBDevice* CurrentDevice() const;
  // True while "No_device_Link" is shown (no item visible).
  bool NoDeviceShown() const { return noDeviceShown_; }
  // The page the device switch shows (an item index; 0 when none is visible).
  int ShownPage() const { return shownPage_; }
  // Connected: the command channel is open and the item visible.
  bool IsConnected(int item) const;
  // The profile list of a device (its kind's "ProfileList.ini"), loaded when the page was built.
  ProfileList* ProfilesOf(int item);

  // The interval a running item timer was last started with; none when it does not run.
  std::optional<int> ItemTimerInterval(int item, int id) const;
  // Runs a running item timer's action now, as if it had come due (for owners that cannot wait
  // for it, such as the command-line tool). False when the timer was not running.
  bool FireItemTimer(int item, int id);

  // The live slots as last reported by discovery.
  const InterfaceSlots& Slots() const { return slots_; }

  // ---- the window's device operations ----

  void CreateStartupPages();
  // 1 built, 0 not built (no kind row, or no device object).
  int BuildDevicePage(int slot, int variant);
  bool IsDevicePageBuilt(int slot) const;
  void OnInterfaceArrived(int slot);
  void OnInterfaceLost(int slot);
  void AttachPrimary(int slot);
  void DetachPrimary(int slot);
  void AttachSecondary(int slot, uint16_t typeCode);
  void DetachSecondary(int slot, uint16_t typeCode);
  bool PartnerOpen(int slot) const;
  void SwitchLink(int slot);
  void ShowDeviceOption(int item, bool visible, bool select);
  void HideDeviceOption(int item);
  // The first visible item (-1 when none) and the number of visible items.
  std::pair<int, int> CountVisibleOptions() const;
  void OnLinkChanged(int item, bool up);
  void BringToFront();

 private:
  class ItemView;
  struct Item;

  Item* ItemAt(int item) const;
  Item* ItemOfDevice(const CTarvelUSBDevice& device) const;
  bool ValidSlot(int slot) const { return slot >= 0 && slot < static_cast<int>(slots_.size()); }
  std::vector<Item*> ItemsOfKind(DeviceKind kind) const;
  // The identity of the device an interface belongs to: a receiver's partner cable, or itself.
  DeviceCatalogEntry DeviceIdentityOf(const DeviceCatalogEntry& entry) const;
  void RouteSlot(int slot, bool attach);
  void SecondaryInterfaces(int slot, uint16_t typeCode, bool open);
  Item* FirstWithIdentity(DeviceKind kind, const DeviceCatalogEntry& target) const;
  void AttachMouseOrKeyboard(int slot, DeviceKind kind);
  void AttachPadOrHeadset(int slot, DeviceKind kind);
  void DetachMouseOrKeyboard(int slot, DeviceKind kind);
  void DetachPadOrHeadset(int slot, DeviceKind kind);
  void CloseCommandInterfaces(CTarvelUSBDevice& device);
  void LinkChanged(Item& item, bool up);

  // Item timers (thread-safe: the devices' threads start 1002).
  void StartItemTimer(Item& item, int id, int ms);
  void RunItemTimer(Item& item, int id);
  void OnRepaintTimer(Item& item);
  void OnAttachTimer(Item& item);
  void OnStatusTimer(Item& item);
  void OnLinkWatchTimer(Item& item);

  // Tasks the devices' threads hand to the UI thread.
  // `fromDevice`: the device's own work (its settings may have changed), announced when done.
  void QueueUiTask(Item& item, std::function<void()> task, bool fromDevice);
  void RunUiTasks();

  void Notify(Event event);
  Event DeviceEvent(Event::Type type, const Item& item) const;

  hid::HidBackend& backend_;
  EventLoop& loop_;
  DeviceFactory factory_;
  Options options_;
  ViewProvider viewProvider_;
  EventObserver observer_;

  InterfaceSlots slots_;
  bool noDeviceShown_ = true;
  int shownPage_ = 0;
  bool firstScanDone_ = false;
  bool started_ = false;
  bool shutDown_ = false;

  Item* activeItem_ = nullptr;  // the item whose timer action runs (for message 0x0D00)

  // Tasks of the devices' threads for the loop thread; declared before items_ so that they
  // outlive the devices that queue them.
  mutable std::mutex tasksMutex_;
  struct UiTask {
    Item* item;
    std::function<void()> run;
    bool fromDevice;
  };
  std::vector<UiTask> tasks_;
  bool tasksPosted_ = false;
  std::atomic<bool> stopping_{false};  // no more timers or tasks once Shutdown began

  std::vector<std::unique_ptr<Item>> items_;
  std::unique_ptr<DiscoveryThread> discovery_;  // last: the first to stop
};

}  // namespace skarvel
