/*
 * Keeps one item per device page and keeps each item's device object attached as HID interfaces
 * come and go. Discovery reports arrivals and losses to the event loop, where HandleMessage copies
 * discovery's slot table; the arrival and loss paths then build a page if one is needed and open
 * or close the wired, receiver or notify interfaces. Each item holds its device, the ItemView the
 * device talks through, its profile list, its selector state and its timers. After an open,
 * per-item loop timers run the read-back, the first paint, status polling and the radio-link
 * watch. Device threads reach the loop thread only through QueueUiTask, and every change reaches
 * the observer as an Event; Start builds the startup pages before discovery runs, and Shutdown
 * raises stopping_ before anything else.
 */
#include "devices/manager/DeviceManager.h"

#include <algorithm>
#include <map>
#include <thread>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "platform/MessageSink.h"

namespace skarvel {
namespace {

// The manager's own message: run the tasks the devices' threads queued for the loop thread.
constexpr uint32_t kMsgRunUiTasks = 0x0DF0;

// Delay between a successful open and the attach timer's read-back; the same delay is used after
// switching to the cable.
constexpr int kAttachDelayMs = 500;
// Retry period of the attach timer while a receiver is open but reports its device's link as down.
constexpr int kLinkRetryMs = 3000;
// The window's 5 ms repaint timer ran at the system timer's resolution, one 64th of a second (the
// lighting tick); LEDs never change faster than that, and four devices repainting every 5 ms
// would cost the idle program more than all its other threads together.
constexpr int kFirstPaintMs = 5;  // the one paint after a read-back
// The first status read comes this soon after the read-back, then repeats every kStatusMs while
// the device has a power indicator.
constexpr int kFirstStatusMs = 50;
constexpr int kStatusMs = 5000;
// The link watch first runs 2 s after a read-back or a switch to the receiver, then every 3 s
// while the channel stays wireless and open.
constexpr int kFirstLinkWatchMs = 2000;
constexpr int kLinkWatchMs = 3000;

// The two kinds that can sit behind a receiver and therefore have a cable/receiver pair to switch
// between.
bool IsMouseOrKeyboard(DeviceKind kind) {
  return kind == DeviceKind::Mouse || kind == DeviceKind::Keyboard;
}

}  // namespace

// ---- the wrapped view ----

// The page a device object sees: the owner's view (or a NullDeviceView) for its controls, and the
// manager for the selector item's timers, the UI thread and the profile panel.
class DeviceManager::ItemView final : public DeviceView {
 public:
  // A null inner view falls back to the member NullDeviceView, so inner_ is never null and every
  // forwarder can call through it unchecked.
  ItemView(DeviceManager& manager, Item& item, DeviceView* inner)
      : manager_(manager), item_(item), inner_(inner != nullptr ? inner : &null_) {}

  // Every control call down to SetHasPowerIndicator goes straight to inner_; only the power
  // status, profile reselection, timers and UI-thread tasks involve the manager.
  bool HasControl(ControlRef name) const override { return inner_->HasControl(name); }
  void SetValue(ControlRef name, int value) override { inner_->SetValue(name, value); }
  int GetValue(ControlRef name) const override { return inner_->GetValue(name); }
  void SetRange(ControlRef name, int minimum, int maximum) override {
    inner_->SetRange(name, minimum, maximum);
  }
  void SetText(ControlRef name, std::string_view text, TextKind kind) override {
    inner_->SetText(name, text, kind);
  }
  std::string GetText(ControlRef name) const override { return inner_->GetText(name); }
  void SetSelected(ControlRef name, bool selected, bool notify) override {
    inner_->SetSelected(name, selected, notify);
  }
  bool IsSelected(ControlRef name) const override { return inner_->IsSelected(name); }
  void SetVisible(ControlRef name, bool visible) override { inner_->SetVisible(name, visible); }
  bool IsVisible(ControlRef name) const override { return inner_->IsVisible(name); }
  void SetEnabled(ControlRef name, bool enabled) override { inner_->SetEnabled(name, enabled); }
  bool IsEnabled(ControlRef name) const override { return inner_->IsEnabled(name); }
  void SetColour(ControlRef name, uint32_t argb) override { inner_->SetColour(name, argb); }
  uint32_t GetColour(ControlRef name) const override { return inner_->GetColour(name); }
  void SelectTab(ControlRef name, int page) override { inner_->SelectTab(name, page); }
  void SetItems(ControlRef name, const std::vector<std::string>& items, int current) override {
    inner_->SetItems(name, items, current);
  }
  int CurrentItem(ControlRef name) const override { return inner_->CurrentItem(name); }
  void PaintLeds(PageControl prefix, std::span<const LedColour> colours) override {
    inner_->PaintLeds(prefix, colours);
  }
  void PaintControl(ControlRef name, const LedColour& colour) override {
    inner_->PaintControl(name, colour);
  }
  void SetKeyButtonState(int key, int state) override { inner_->SetKeyButtonState(key, state); }
  void ShowLightRecord(const LightInfoRecord& record) override { inner_->ShowLightRecord(record); }
  LightInfoRecord LightRecord() const override { return inner_->LightRecord(); }
  void ShowAudioLightRecord(const AudioLightInfoRecord& record) override {
    inner_->ShowAudioLightRecord(record);
  }
  AudioLightInfoRecord AudioLightRecord() const override { return inner_->AudioLightRecord(); }
  int SelectedCustomGroup() const override { return inner_->SelectedCustomGroup(); }
  void ShowLightLists(const DeviceLightLists& lists) override { inner_->ShowLightLists(lists); }
  void RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) override {
    inner_->RefreshKeyList(keys);
  }
  void ShowKeyEntry(int key, const KeyAssignmentEntry& entry) override {
    inner_->ShowKeyEntry(key, entry);
  }
  void SetHasPowerIndicator(int has) override { inner_->SetHasPowerIndicator(has); }

  // The view is updated first, then a kStatus event is built. On the loop thread it is sent at
  // once; from a device thread it is queued with fromDevice false, so no kDeviceChanged event
  // follows it.
  void ShowPowerStatus(const std::array<uint8_t, 6>& status) override {
    inner_->ShowPowerStatus(status);
    Event event = manager_.DeviceEvent(Event::Type::kStatus, item_);
    event.status = status;
    if (manager_.loop_.IsLoopThread()) {
      manager_.Notify(event);
    } else {
      manager_.QueueUiTask(
          item_, [this, event] { manager_.Notify(event); }, false);
    }
  }

  // The profile panel is the item's profile list: the device switched profiles on its own, so the
  // list is read again and its current profile becomes the device's.
  void ReselectCurrentProfile() override;

  // Goes through the manager so the interval is recorded and stopping_ is honoured; device threads
  // call this, which is why the item's timerMutex exists.
  void StartItemTimer(int id, int ms) override { manager_.StartItemTimer(item_, id, ms); }
  // The task is always queued, even on the loop thread. It is marked fromDevice, so a
  // kDeviceChanged event for the item follows it.
  void RunOnUiThread(std::function<void()> task) override {
    manager_.QueueUiTask(item_, std::move(task), true);
  }

 private:
  // Both references stay valid for the view's life, since the view is a member of the Item and the
  // manager owns every Item.
  DeviceManager& manager_;
  Item& item_;
  NullDeviceView null_;
  DeviceView* inner_;
};

// An Item is created only by BuildDevicePage and is added to items_ only when the factory returned
// a device. Every item in items_ therefore has a non-null device, which most methods dereference
// unchecked.
struct DeviceManager::Item {
  Item(DeviceManager& manager, DeviceKind kind, int index, DeviceView* inner)
      : kind(kind), index(index), view(manager, *this, inner) {}

  const DeviceKind kind;
  // Equals the item's position in items_, since it is taken from ItemCount() just before the push;
  // ItemAt relies on this.
  const int index;
  ItemView view;  // before `device`: the device's threads use it until the device is gone
  std::unique_ptr<CTarvelUSBDevice> device;
  ProfileList profiles;
  // visible means the device is shown in the selector. selected is true for at most one item,
  // because ShowDeviceOption clears every other item before it selects one.
  bool visible = false;
  bool selected = false;

  // What the repaint timer last painted: the LEDs and what else changes the picture.
  struct Picture {
    std::vector<LedColour> leds;
    int function = 0;
    int lightEnabled = 0;
    bool windowActive = false;
    // Defaulted equality compares every field, so any change in LED colours, function, light
    // switch or window state forces a repaint.
    friend bool operator==(const Picture&, const Picture&) = default;
  };
  // Empty until the first repaint, so the first repaint after an attach always paints.
  std::optional<Picture> painted;

  std::mutex timerMutex;  // the devices' threads start timer 1002
  // Timer id to the interval of its latest start, so ItemTimerInterval can report it; entries are
  // never erased.
  std::map<int, int> timerIntervals;
};

// The inner view is always told. The profile list is reloaded and handed to the device only on the
// loop thread; from another thread the list is left untouched.
void DeviceManager::ItemView::ReselectCurrentProfile() {
  inner_->ReselectCurrentProfile();
  if (!manager_.loop_.IsLoopThread()) return;  // the list is the UI thread's
  item_.profiles.LoadList();
  if (item_.device) item_.device->SetProfileFileName(item_.profiles.GetCurrentUuid());
}

// ---- construction ----

DeviceManager::DeviceManager(hid::HidBackend& backend, EventLoop& loop, DeviceFactory factory,
                             Options options)
    : backend_(backend),
      loop_(loop),
      factory_(std::move(factory)),
      options_(options),
      slots_(SupportedInterfaceTable()),
      discovery_(std::make_unique<DiscoveryThread>(backend, loop)) {
  // All loop messages, including discovery's and the manager's own task message, reach the manager
  // through this handler.
  loop_.SetHandler([this](uint32_t message, intptr_t wParam, intptr_t lParam) {
    return HandleMessage(message, wParam, lParam);
  });
}

DeviceManager::DeviceManager(hid::HidBackend& backend, EventLoop& loop, DeviceFactory factory)
    : DeviceManager(backend, loop, std::move(factory), Options{}) {}

// Shutdown runs first so no timer or task can run. The handler is then cleared so the loop no
// longer calls into the destroyed manager.
DeviceManager::~DeviceManager() {
  Shutdown();
  loop_.SetHandler({});
}

void DeviceManager::SetViewProvider(ViewProvider provider) {
  viewProvider_ = std::move(provider);
}

void DeviceManager::SetEventObserver(EventObserver observer) {
  observer_ = std::move(observer);
}

void DeviceManager::Start() {
  // A second Start does nothing, and so does a Start after Shutdown.
  if (started_ || shutDown_) return;
  started_ = true;
  // Pages are built before discovery starts, so the first arrivals already find their keyboard and
  // mouse pages.
  CreateStartupPages();
  discovery_->Start();
}

void DeviceManager::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // Raised before anything else: StartItemTimer, RunItemTimer, QueueUiTask and RunUiTasks all
  // check it and do nothing from here on.
  stopping_.store(true);
  // Discovery first: a send it is still waiting on is abandoned, since this thread is the loop.
  if (discovery_->Stop() == StopResult::TimedOut) {
    DiagLine("所有对象处于非激发状态，超时");
  } else {
    DiagLine("所有对象处于激发状态");
  }
  // Timers are killed before the device threads stop and again after, so a timer started while a
  // thread was still running does not outlive it.
  for (auto& item : items_) loop_.KillTimers(item.get());
  for (auto& item : items_) {
    item->device->StopThreads();
    CloseCommandInterfaces(*item->device);
  }
  for (auto& item : items_) loop_.KillTimers(item.get());
  // Tasks still queued are dropped without running.
  std::lock_guard<std::mutex> lock(tasksMutex_);
  tasks_.clear();
}

bool DeviceManager::DiscoveryFailed() const {
  return discovery_->EnumerationFailed();
}

// Every message returns 0, handled or not.
intptr_t DeviceManager::HandleMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
  switch (message) {
    case Msg::InterfaceArrived:
    case Msg::InterfaceLost: {
      // Discovery waits in its send: the copy is exactly the state being reported.
      slots_ = discovery_->Slots();
      // wParam is discovery's slot index; an invalid slot sends no event and the On* handlers
      // return at once.
      const int slot = static_cast<int>(wParam);
      Event event;
      event.type = message == Msg::InterfaceArrived ? Event::Type::kInterfaceArrived
                                                    : Event::Type::kInterfaceLost;
      event.slot = slot;
      if (ValidSlot(slot)) event.entry = slots_[static_cast<std::size_t>(slot)];
      if (ValidSlot(slot)) Notify(event);
      if (message == Msg::InterfaceArrived) {
        OnInterfaceArrived(slot);
      } else {
        OnInterfaceLost(slot);
      }
      return 0;
    }
    case Msg::LinkChanged:
      OnLinkChanged(static_cast<int>(wParam), lParam != 0);
      return 0;
    case Msg::Activate:
      // Activate with both parameters zero marks the end of the first scan; any Activate also
      // refreshes the selector state and sends a default Event.
      if (wParam == 0 && lParam == 0) firstScanDone_ = true;
      BringToFront();
      Notify(Event{});
      return 0;
    case Msg::ProfileNumber:
      // activeItem_ is set only while RunItemTimer runs, so the profile number is reported against
      // the item whose timer is running; outside a timer the message is dropped.
      if (activeItem_ != nullptr) {
        Event event = DeviceEvent(Event::Type::kProfileNumber, *activeItem_);
        event.value = wParam;
        Notify(event);
      }
      return 0;
    case kMsgRunUiTasks:
      RunUiTasks();
      return 0;
    default:
      return 0;  // the devices' status message 0x0D01 is not acted upon
  }
}

// ---- items ----

DeviceManager::Item* DeviceManager::ItemAt(int item) const {
  // Negative or too large indexes give nullptr, which every caller below turns into a neutral
  // result.
  if (item < 0 || item >= ItemCount()) return nullptr;
  return items_[static_cast<std::size_t>(item)].get();
}

DeviceManager::Item* DeviceManager::ItemOfDevice(const CTarvelUSBDevice& device) const {
  for (const auto& item : items_) {
    if (item->device.get() == &device) return item.get();
  }
  return nullptr;
}

CTarvelUSBDevice* DeviceManager::DeviceAt(int item) const {
  Item* it = ItemAt(item);
  return it != nullptr ? it->device.get() : nullptr;
}

DeviceKind DeviceManager::KindAt(int item) const {
  Item* it = ItemAt(item);
  // An unknown index also yields Mouse, so callers that must tell the two apart check ItemAt
  // first.
  return it != nullptr ? it->kind : DeviceKind::Mouse;
}

int DeviceManager::ItemOf(const CTarvelUSBDevice* device) const {
  if (device == nullptr) return -1;
  Item* it = ItemOfDevice(*device);
  return it != nullptr ? it->index : -1;
}

// Items are searched in build order, so with two devices of one kind the earlier page wins.
CTarvelUSBDevice* DeviceManager::FirstDevice(DeviceKind kind) const {
  for (const auto& item : items_) {
    if (item->kind == kind) return item->device.get();
  }
  return nullptr;
}

// One entry per kind in kind order; a kind with no device, or with a closed channel, gives 0. For
// example, with only an open keyboard every entry but the keyboard's is 0.
std::vector<uint16_t> DeviceManager::WiredVersions() const {
  std::vector<uint16_t> versions;
  for (std::size_t k = 0; k < kKindCount; ++k) {
    CTarvelUSBDevice* device = FirstDevice(static_cast<DeviceKind>(k));
    uint16_t version = 0;
    if (device != nullptr && device->commandChannel().opened()) {
      version = device->commandChannel().wiredInterface().attributes().versionNumber;
    }
    versions.push_back(version);
  }
  return versions;
}

bool DeviceManager::ItemVisible(int item) const {
  Item* it = ItemAt(item);
  return it != nullptr && it->visible;
}

bool DeviceManager::ItemSelected(int item) const {
  Item* it = ItemAt(item);
  return it != nullptr && it->selected;
}

// At most one item is selected, so this is the shown device, or nullptr when the selected item is
// hidden or none is selected.
CTarvelUSBDevice* DeviceManager::CurrentDevice() const {
  for (const auto& item : items_) {
    if (item->visible && item->selected) return item->device.get();
  }
  return nullptr;
}

bool DeviceManager::IsConnected(int item) const {
  Item* it = ItemAt(item);
  // A hidden item counts as disconnected even if its channel is still open, as happens while a
  // receiver waits for its device's link.
  return it != nullptr && it->visible && it->device->commandChannel().opened();
}

ProfileList* DeviceManager::ProfilesOf(int item) {
  Item* it = ItemAt(item);
  return it != nullptr ? &it->profiles : nullptr;
}

std::vector<DeviceManager::Item*> DeviceManager::ItemsOfKind(DeviceKind kind) const {
  std::vector<Item*> found;
  for (const auto& item : items_) {
    if (item->kind == kind) found.push_back(item.get());
  }
  return found;
}

// Compares the target with the entry each device last stored; for a mouse or keyboard behind a
// receiver that is the cable's entry.
DeviceManager::Item* DeviceManager::FirstWithIdentity(DeviceKind kind,
                                                      const DeviceCatalogEntry& target) const {
  for (Item* item : ItemsOfKind(kind)) {
    if (SameInterface(item->device->InterfaceEntry(), target)) return item;
  }
  return nullptr;
}

// ---- pages ----

void DeviceManager::CreateStartupPages() {
  const auto& kinds = DeviceKindTable();
  // Only the first two rows of the kind table get a page at start, and only if their interface row
  // exists.
  for (std::size_t k = 0; k < 2 && k < kinds.size(); ++k) {
    const DeviceKindInfo& row = kinds[k];
    const int slot =
        FindInterfaceRow(static_cast<uint16_t>(row.vendorId), static_cast<uint16_t>(row.productId),
                         static_cast<uint16_t>(row.typeCode), static_cast<uint16_t>(row.variant));
    if (slot >= 0) BuildDevicePage(slot, row.variant);
  }
}

// Returns 1 when an item was added, 0 when the slot, type code, kind row or factory gives none.
int DeviceManager::BuildDevicePage(int slot, int variant) {
  if (!ValidSlot(slot) || !factory_) return 0;
  const DeviceCatalogEntry& entry = slots_[static_cast<std::size_t>(slot)];
  DeviceKind kind;
  if (!KindOfTypeCode(entry.typeCode, kind)) return 0;
  // A receiver's page is its device's: the kind row is found through the cabled partner. (For the
  // keyboard that never arises, since its page is built at start, but it is the same rule.)
  uint16_t kindType = entry.typeCode;
  int keySlot = slot;
  if (IsReceiverTypeCode(entry.typeCode)) {
    kindType =
        kind == DeviceKind::Mouse ? DeviceTypeCode::MouseWired : DeviceTypeCode::KeyboardWired;
    if (entry.hasPartner != 0 && ValidSlot(entry.partnerIndex)) keySlot = entry.partnerIndex;
  }
  const DeviceCatalogEntry& keyEntry = slots_[static_cast<std::size_t>(keySlot)];
  // The kind row is matched on the cable's vendor and product and the wired type code. For a
  // receiver whose partner is unknown, the receiver's own ids are used with the wired type code.
  const int k = FindKindRow(keyEntry.vendorId, keyEntry.productId, kindType, variant);
  if (k < 0) return 0;
  const DeviceKindInfo& kindRow = DeviceKindTable()[static_cast<std::size_t>(k)];
  const DevicePageInfo& pageRow = DevicePageTable()[static_cast<std::size_t>(k)];

  DeviceView* inner = viewProvider_ ? viewProvider_(kind) : nullptr;
  // The index is the position the item takes when pushed below; if the factory fails the item is
  // discarded and the index stays free.
  auto item = std::make_unique<Item>(*this, kind, ItemCount(), inner);
  // The device is handed the ItemView, not the owner's view, so its power status, timers and
  // UI-thread tasks pass through the manager.
  item->device = factory_(kind, backend_, &item->view);
  if (!item->device) return 0;
  CTarvelUSBDevice& device = *item->device;
  device.SetPageLayout(std::string(pageRow.pageLayout));
  device.SetMessageSink(&loop_);
  device.SetKeyCount(pageRow.keyCount);
  device.SetLedCount(pageRow.ledCount);
  // The headset gets no catalogue row; the other kinds get the kind row found above.
  if (kind != DeviceKind::Headset) device.SetCatalogueRow(k);
  device.SetHasPowerIndicator(pageRow.hasPowerIndicator);
  device.SetKindName(std::string(kindRow.kindName));
  device.SetInterfaceEntry(entry);
  device.SelectModelIndex(kindRow.modelIndex);
  device.SetLightFileBase(std::string(pageRow.lightFileBase));

  // The profile panel: the kind's list decides which profile file the device uses.
  const std::string kindName(kindRow.kindName);
  // The factory profile file is the kind name plus ".Json" in the factory data folder. If that
  // name fails IsPlainFileName, no factory path is given.
  const std::string factoryFile = kindName + ".Json";
  item->profiles.SetDeviceType(kindType);
  item->profiles.SetPaths(UserDataFolder(kindName),
                          IsPlainFileName(factoryFile) ? FactoryDataFolder() + factoryFile : "");
  item->profiles.LoadList();
  // The current profile's uuid chosen by the list becomes the device's profile file before its
  // controls are bound.
  device.SetProfileFileName(item->profiles.GetCurrentUuid());

  // Every setting above precedes BindDeviceControls; the item joins items_ only afterwards, and
  // only then is the page-built event sent.
  device.BindDeviceControls();
  items_.push_back(std::move(item));
  Notify(DeviceEvent(Event::Type::kPageBuilt, *items_.back()));
  return 1;
}

// The slot is first turned into the entry a built device would carry, then compared with each
// device's stored entry. A secondary interface maps to the first primary with the same vendor,
// product and type code, and a receiver maps to its cabled partner. A receiver's own partner is
// used only if it points back to this slot.
bool DeviceManager::IsDevicePageBuilt(int slot) const {
  if (!ValidSlot(slot)) return false;
  const DeviceCatalogEntry* e = &slots_[static_cast<std::size_t>(slot)];
  const auto partnerOf = [&](const DeviceCatalogEntry& x) -> const DeviceCatalogEntry* {
    if (x.hasPartner == 0 || !ValidSlot(x.partnerIndex)) return nullptr;
    return &slots_[x.partnerIndex];
  };
  if (e->role == InterfaceRole::Secondary) {
    for (const DeviceCatalogEntry& s : slots_) {
      if (s.vendorId == e->vendorId && s.productId == e->productId && s.typeCode == e->typeCode &&
          s.role == InterfaceRole::Primary) {
        e = &s;
        if (IsReceiverTypeCode(s.typeCode)) {
          if (const DeviceCatalogEntry* p = partnerOf(s)) e = p;
        }
        break;
      }
    }
  } else if (IsReceiverTypeCode(e->typeCode)) {
    const DeviceCatalogEntry* p = partnerOf(*e);
    if (p != nullptr && p->partnerIndex == slot) e = p;
  }
  for (const auto& item : items_) {
    if (SameInterface(item->device->InterfaceEntry(), *e)) return true;
  }
  return false;
}

// ---- arrival and loss ----

void DeviceManager::OnInterfaceArrived(int slot) {
  if (!ValidSlot(slot)) return;
  const DeviceCatalogEntry entry = slots_[static_cast<std::size_t>(slot)];
  // The page is built from the interface row with variant 0, while the attach below uses the slot
  // that actually arrived.
  const int primaryRow = FindInterfaceRow(entry.vendorId, entry.productId, entry.typeCode, 0);
  const bool shown = IsDevicePageBuilt(slot);
  DeviceKind kind;
  if (KindOfTypeCode(entry.typeCode, kind)) {
    switch (kind) {
      case DeviceKind::Keyboard:
        DiagLine("添加一个键盘设备");
        break;
      case DeviceKind::Mouse:
        DiagLine("添加一个鼠标设备");
        break;
      case DeviceKind::MousePad:
        DiagLine("添加一个鼠标垫设备");
        break;
      case DeviceKind::Headset:
        break;
    }
    if (!shown) BuildDevicePage(primaryRow, 0);
    // Despite its name this routes every role, so a secondary interface reaches
    // SecondaryInterfaces from here.
    AttachPrimary(slot);
  }
  // Called for every valid slot, even one whose type code names no kind.
  BringToFront();
}

void DeviceManager::OnInterfaceLost(int slot) {
  if (!ValidSlot(slot)) return;
  DeviceKind kind;
  if (!KindOfTypeCode(slots_[static_cast<std::size_t>(slot)].typeCode, kind)) return;
  switch (kind) {
    case DeviceKind::Keyboard:
      DiagLine("删除一个键盘设备");
      break;
    case DeviceKind::Mouse:
      DiagLine("删除一个鼠标设备");
      break;
    case DeviceKind::MousePad:
      DiagLine("删除一个鼠标垫设备");
      break;
    case DeviceKind::Headset:
      break;
  }
  DetachPrimary(slot);
}

// True only when the partner entry is in use, has a path and names this slot as its own partner; a
// one-sided link counts as closed.
bool DeviceManager::PartnerOpen(int slot) const {
  if (!ValidSlot(slot)) return false;
  const DeviceCatalogEntry& e = slots_[static_cast<std::size_t>(slot)];
  if (e.hasPartner == 0 || !ValidSlot(e.partnerIndex)) return false;
  const DeviceCatalogEntry& p = slots_[e.partnerIndex];
  return p.inUse != 0 && !p.path.empty() && p.partnerIndex == slot;
}

void DeviceManager::AttachPrimary(int slot) {
  RouteSlot(slot, true);
}

void DeviceManager::DetachPrimary(int slot) {
  RouteSlot(slot, false);
}

// Secondary interfaces are told apart by role first; primaries then split into mouse/keyboard,
// which have a receiver partner to consider, and mousepad/headset, which do not.
void DeviceManager::RouteSlot(int slot, bool attach) {
  if (!ValidSlot(slot)) return;
  const DeviceCatalogEntry& entry = slots_[static_cast<std::size_t>(slot)];
  if (entry.role == InterfaceRole::Secondary) {
    SecondaryInterfaces(slot, entry.typeCode, attach);
    return;
  }
  DeviceKind kind;
  if (!KindOfTypeCode(entry.typeCode, kind)) return;
  if (IsMouseOrKeyboard(kind)) {
    if (attach) {
      AttachMouseOrKeyboard(slot, kind);
    } else {
      DetachMouseOrKeyboard(slot, kind);
    }
  } else if (attach) {
    AttachPadOrHeadset(slot, kind);
  } else {
    DetachPadOrHeadset(slot, kind);
  }
}

// Returned by value, since the partner's entry is a different element of slots_.
DeviceCatalogEntry DeviceManager::DeviceIdentityOf(const DeviceCatalogEntry& entry) const {
  // A receiver's device is known by its cable's identity.
  if (IsReceiverTypeCode(entry.typeCode) && entry.hasPartner != 0 &&
      ValidSlot(entry.partnerIndex)) {
    return slots_[entry.partnerIndex];
  }
  return entry;
}

void DeviceManager::AttachMouseOrKeyboard(int slot, DeviceKind kind) {
  // Copied, since the entry is used after calls that may read slots_ again.
  const DeviceCatalogEntry entry = slots_[static_cast<std::size_t>(slot)];
  const bool receiver = IsReceiverTypeCode(entry.typeCode);
  if (PartnerOpen(slot)) {
    // The cable arrived while the receiver is in use: the cable wins. A receiver arriving while
    // the cable is in use waits until the cable goes.
    if (!receiver) SwitchLink(slot);
    return;
  }
  // A receiver's device is found and stored under its cable's entry, so both links map to the same
  // item.
  const DeviceCatalogEntry target = DeviceIdentityOf(entry);
  Item* item = FirstWithIdentity(kind, target);
  if (item == nullptr) return;
  CTarvelUSBDevice& device = *item->device;
  CommandChannel& channel = device.commandChannel();
  // An already open channel is left as it is, so a duplicate arrival does nothing.
  if (channel.opened()) return;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(channel.ioLock());
    HidChannel& hid = receiver ? channel.receiverInterface() : channel.wiredInterface();
    ok = hid.Open(entry.path, {.forRead = true, .forWrite = true}) == 1;
    if (ok) {
      // The connection mode is 2 over the receiver and 1 over the cable.
      channel.SetConnectionMode(receiver ? 2 : 1);
      channel.setOpened(true);
      device.SetInterfaceEntry(target);
    }
  }
  // A failed open leaves the device closed and its item hidden until the interface comes again.
  if (!ok) return;
  // Taken before this item is shown, so it is selected only when no other item was visible: with
  // no visible items, select is true.
  const bool anyVisible = CountVisibleOptions().second > 0;
  // Behind a receiver the item waits for the radio link (timer 1001).
  if (!receiver) ShowDeviceOption(item->index, true, !anyVisible);
  // The read-back happens only when the attach timer fires, not here.
  StartItemTimer(*item, ItemTimer::kAttach, kAttachDelayMs);
}

void DeviceManager::AttachPadOrHeadset(int slot, DeviceKind kind) {
  const DeviceCatalogEntry entry = slots_[static_cast<std::size_t>(slot)];
  // Pads and headsets have no receiver, so the slot's own entry is the identity.
  Item* item = FirstWithIdentity(kind, entry);
  if (item == nullptr) return;
  CommandChannel& channel = item->device->commandChannel();
  if (channel.opened()) return;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(channel.ioLock());
    ok = channel.wiredInterface().Open(entry.path, {.forRead = true, .forWrite = true}) == 1;
    if (ok) {
      channel.setOpened(true);
      item->device->SetInterfaceEntry(entry);
    }
  }
  if (!ok) return;
  const bool anyVisible = CountVisibleOptions().second > 0;
  ShowDeviceOption(item->index, true, !anyVisible);
  StartItemTimer(*item, ItemTimer::kAttach, kAttachDelayMs);
}

void DeviceManager::DetachMouseOrKeyboard(int slot, DeviceKind kind) {
  const DeviceCatalogEntry entry = slots_[static_cast<std::size_t>(slot)];
  const bool receiver = IsReceiverTypeCode(entry.typeCode);
  DiagLine(kind == DeviceKind::Mouse ? "鼠标设备丢失" : "键盘设备丢失");
  if (PartnerOpen(slot)) {
    // The cable went while the receiver is there: back to the receiver. The receiver went while
    // the cable is in use: nothing changes.
    if (!receiver) SwitchLink(slot);
    return;
  }
  // Without an open partner, both interfaces of the device are closed and its item is hidden; a
  // missing item means no page was built for it.
  Item* item = FirstWithIdentity(kind, DeviceIdentityOf(entry));
  if (item == nullptr) return;
  CloseCommandInterfaces(*item->device);
  HideDeviceOption(item->index);
}

void DeviceManager::DetachPadOrHeadset(int slot, DeviceKind kind) {
  Item* item = FirstWithIdentity(kind, slots_[static_cast<std::size_t>(slot)]);
  if (item == nullptr) return;
  CommandChannel& channel = item->device->commandChannel();
  // Without ioLock: closing cuts short a transfer that is waiting on the gone device.
  channel.setOpened(false);
  channel.wiredInterface().Close();
  HideDeviceOption(item->index);
}

// opened is cleared before the handles close, so code that checks opened() stops using the channel
// first.
void DeviceManager::CloseCommandInterfaces(CTarvelUSBDevice& device) {
  CommandChannel& channel = device.commandChannel();
  channel.setOpened(false);
  channel.wiredInterface().Close();
  channel.receiverInterface().Close();
}

void DeviceManager::AttachSecondary(int slot, uint16_t typeCode) {
  SecondaryInterfaces(slot, typeCode, true);
}

void DeviceManager::DetachSecondary(int slot, uint16_t typeCode) {
  SecondaryInterfaces(slot, typeCode, false);
}

// Does nothing for an invalid slot or for a type code that names no kind.
void DeviceManager::SecondaryInterfaces(int slot, uint16_t typeCode, bool open) {
  if (!ValidSlot(slot)) return;
  const DeviceCatalogEntry& entry = slots_[static_cast<std::size_t>(slot)];
  DeviceKind kind;
  if (!KindOfTypeCode(typeCode, kind)) return;
  // Devices are compared on vendor, product and type code only. The keyboard's receiver is
  // treated like the mouse's, so that a keyboard used only through its receiver still hears of
  // its own profile changes.
  const DeviceCatalogEntry like = DeviceIdentityOf(entry);
  // Mousepads and headsets stop after the first device that changes; every matching mouse or
  // keyboard item is updated.
  const bool onlyFirst = !IsMouseOrKeyboard(kind);
  for (Item* item : ItemsOfKind(kind)) {
    CTarvelUSBDevice& device = *item->device;
    const DeviceCatalogEntry& id = device.InterfaceEntry();
    // Devices already in the requested state are skipped, so a repeated arrival or loss changes
    // nothing.
    if (device.NotifyInterfaceOpen(typeCode) == open) continue;
    if (id.vendorId != like.vendorId || id.productId != like.productId ||
        id.typeCode != like.typeCode) {
      continue;
    }
    if (open) {
      device.OpenNotifyInterface(entry.path, typeCode);
    } else {
      device.CloseNotifyInterface(typeCode);
    }
    if (onlyFirst) break;
  }
}

// The item is the first whose stored entry matches either side of the pair. wasWireless picks the
// direction: from the receiver the cable at this slot is opened on the wired handle (mode 1); from
// the cable the partner receiver is opened on the receiver handle (mode 2).
void DeviceManager::SwitchLink(int slot) {
  if (!ValidSlot(slot)) return;
  const DeviceCatalogEntry& entry = slots_[static_cast<std::size_t>(slot)];
  if (entry.hasPartner == 0 || !ValidSlot(entry.partnerIndex)) return;
  const DeviceCatalogEntry& partner = slots_[entry.partnerIndex];
  Item* item = nullptr;
  for (const auto& candidate : items_) {
    const DeviceCatalogEntry& id = candidate->device->InterfaceEntry();
    if (SameInterface(id, entry) || SameInterface(id, partner)) {
      item = candidate.get();
      break;
    }
  }
  if (item == nullptr) return;
  CTarvelUSBDevice& device = *item->device;
  CommandChannel& channel = device.commandChannel();
  const bool wasWireless = channel.wireless();
  const std::string path = wasWireless ? entry.path : partner.path;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(channel.ioLock());
    // The swap happens under ioLock with opened cleared, so no transfer runs on a half-switched
    // channel.
    channel.setOpened(false);
    HidChannel& hid = wasWireless ? channel.wiredInterface() : channel.receiverInterface();
    hid.Close();
    ok = hid.Open(path, {.forRead = true, .forWrite = true}) == 1;
    if (ok) {
      channel.SetConnectionMode(wasWireless ? 1 : 2);
      channel.setOpened(true);
    }
  }
  // A failed open leaves the channel closed and sends no link-switched event.
  if (!ok) return;

  if (!wasWireless) {
    if (device.HasPowerIndicator() != 0) {
      // The receiver needs a moment to find its device again after the cable went.
      const int tries = std::max(1, options_.linkQueryTries);
      for (int i = 0; i < tries; ++i) {
        if (channel.QueryLink()) break;
        if (i + 1 < tries) {
          DiagLine("获取2.4G模式失败");
          std::this_thread::sleep_for(options_.linkQueryInterval);
        }
      }
      DiagLine("获取2");
      device.ReadStatus();
    }
    // After a move to the receiver, the link watch decides when the item is shown or hidden.
    channel.BeginConfig();
    StartItemTimer(*item, ItemTimer::kLinkWatch, kFirstLinkWatchMs);
  } else {
    StartItemTimer(*item, ItemTimer::kAttach, kAttachDelayMs);
    // On the cable the link is reported up at once, so a hidden item is shown without waiting for
    // the attach timer.
    LinkChanged(*item, true);
    if (device.HasPowerIndicator() != 0) device.ReadStatus();
  }
  Event event = DeviceEvent(Event::Type::kLinkSwitched, *item);
  Notify(event);
}

// ---- selector items ----

std::pair<int, int> DeviceManager::CountVisibleOptions() const {
  // Returns the first visible index and the visible count. With items 0 hidden and 1 and 2 visible
  // this gives {1, 2}; with none visible, {-1, 0}.
  int first = -1;
  int count = 0;
  for (const auto& item : items_) {
    if (!item->visible) continue;
    if (first < 0) first = item->index;
    ++count;
  }
  return {first, count};
}

// With select false the item's own selection is cleared and other items keep theirs. With select
// true every other item loses its selection, keeping at most one selected.
void DeviceManager::ShowDeviceOption(int index, bool visible, bool select) {
  Item* item = ItemAt(index);
  if (item == nullptr) return;
  const bool wasVisible = item->visible;
  item->visible = visible;
  if (select) {
    shownPage_ = index;
    for (auto& other : items_) other->selected = false;  // one radio group
  }
  item->selected = select;
  // Once no item is visible the shown page falls back to 0 and noDeviceShown_ is raised.
  if (CountVisibleOptions().second == 0) {
    noDeviceShown_ = true;
    shownPage_ = 0;
  } else {
    noDeviceShown_ = false;
  }
  // Shown and hidden events go out only on a real change; the selector-changed event goes out on
  // every call.
  if (wasVisible != visible) {
    Notify(DeviceEvent(visible ? Event::Type::kItemShown : Event::Type::kItemHidden, *item));
  }
  Notify(DeviceEvent(Event::Type::kSelectorChanged, *item));
}

void DeviceManager::HideDeviceOption(int index) {
  Item* item = ItemAt(index);
  if (item == nullptr) return;
  const bool wasSelected = item->visible && item->selected;
  // The successor is the first other visible item in index order, chosen before the item is
  // hidden.
  int next = -1;
  for (const auto& other : items_) {
    if (other.get() != item && other->visible) {
      next = other->index;
      break;
    }
  }
  ShowDeviceOption(index, false, false);
  // Another item takes the selection only when the hidden one had it (or none is selected):
  // hiding an item that was not the shown one must not move the user away from the page shown.
  bool selectionLeft = false;
  for (const auto& other : items_)
    selectionLeft = selectionLeft || (other->visible && other->selected);
  if (next >= 0 && (wasSelected || !selectionLeft)) ShowDeviceOption(next, true, true);
}

// The index is an item index, as LinkChanged sends it. A down link hides the item; an up link
// shows a hidden item and selects it only when no other item is visible.
void DeviceManager::OnLinkChanged(int index, bool up) {
  Item* item = ItemAt(index);
  if (item == nullptr) return;
  if (!up) {
    HideDeviceOption(index);
    DiagLine("2.4gcesvdfherhue 1");
    return;
  }
  if (!item->visible) ShowDeviceOption(index, true, CountVisibleOptions().second == 0);
}

void DeviceManager::LinkChanged(Item& item, bool up) {
  // The message carries the item index, which is the device's catalogue row for the mouse and the
  // keyboard (the only devices behind a receiver).
  loop_.Send(Msg::LinkChanged, item.index, up ? 1 : 0);
}

// Recomputes noDeviceShown_ and turns status reading on for each mouse or keyboard with a power
// indicator; it shows and selects nothing.
void DeviceManager::BringToFront() {
  noDeviceShown_ = CountVisibleOptions().second == 0;
  for (const auto& item : items_) {
    if (IsMouseOrKeyboard(item->kind) && item->device->HasPowerIndicator() != 0) {
      item->device->SetStatusReadingEnabled(true);
    }
  }
}

// ---- item timers ----

void DeviceManager::StartItemTimer(Item& item, int id, int ms) {
  // Ignored once stopping, so timers started during shutdown, from any thread, never arm.
  if (stopping_.load()) return;
  {
    std::lock_guard<std::mutex> lock(item.timerMutex);
    item.timerIntervals[id] = ms;
  }
  // Timers are keyed on the Item's address, which stays fixed because items are held by unique_ptr
  // and never removed from items_. The capture of item by reference depends on the same fact.
  loop_.StartTimer(&item, id, std::chrono::milliseconds(ms),
                   [this, &item, id] { RunItemTimer(item, id); });
}

// Gives nothing when the item is unknown, the timer is not active or no interval was recorded. The
// value is the interval of the latest start, not the time left.
std::optional<int> DeviceManager::ItemTimerInterval(int index, int id) const {
  Item* item = ItemAt(index);
  if (item == nullptr || !loop_.IsTimerActive(item, id)) return std::nullopt;
  std::lock_guard<std::mutex> lock(item->timerMutex);
  const auto it = item->timerIntervals.find(id);
  if (it == item->timerIntervals.end()) return std::nullopt;
  return it->second;
}

bool DeviceManager::FireItemTimer(int index, int id) {
  Item* item = ItemAt(index);
  if (item == nullptr || !loop_.IsTimerActive(item, id)) return false;
  // The timer is killed first so it cannot also fire from the loop; the handler then runs at once
  // on the calling thread.
  loop_.KillTimer(item, id);
  RunItemTimer(*item, id);
  return true;
}

void DeviceManager::RunItemTimer(Item& item, int id) {
  if (stopping_.load()) return;
  // The previous active item is restored afterwards, so a handler that runs another item's timer
  // does not leave activeItem_ pointing at the wrong item.
  Item* previous = activeItem_;
  activeItem_ = &item;
  switch (id) {
    case ItemTimer::kRepaint:
      OnRepaintTimer(item);
      break;
    case ItemTimer::kAttach:
      OnAttachTimer(item);
      break;
    case ItemTimer::kResync:
      // Observers hear of the resync before the configuration is read and again after.
      Notify(DeviceEvent(Event::Type::kResyncRequested, item));
      item.device->ReadConfigFromDevice();
      Notify(DeviceEvent(Event::Type::kReadBack, item));
      break;
    case ItemTimer::kStatus:
      OnStatusTimer(item);
      break;
    case ItemTimer::kLinkWatch:
      OnLinkWatchTimer(item);
      break;
    default:
      break;
  }
  activeItem_ = previous;
}

void DeviceManager::OnRepaintTimer(Item& item) {
  // One paint after the device was read back. From then on the lighting thread paints (and, for
  // the keyboard's computer-driven effects, sends) after every step it takes, and takes none while
  // the effect stands still; re-arming this timer every few milliseconds would only wake the
  // program to paint the same picture again.
  CTarvelUSBDevice& device = *item.device;
  Item::Picture picture{device.LedColours(), device.CurrentFunction(), device.LightEnabled(),
                        device.WindowActive()};
  // The device is painted only when the picture differs from the last one painted or none was
  // painted yet, and this timer is not started again.
  if (!item.painted || !(*item.painted == picture)) {
    device.ShowLights();
    item.painted = std::move(picture);
  }
}

void DeviceManager::OnAttachTimer(Item& item) {
  CTarvelUSBDevice& device = *item.device;
  CommandChannel& channel = device.commandChannel();
  // Only an open wireless channel waits for the link; a cable goes straight to the read-back.
  if (channel.wireless() && channel.opened()) {
    if (!device.IsLinkUp()) {
      // The receiver is there but its device is off or out of reach: try again later.
      if (item.visible) LinkChanged(item, false);
      StartItemTimer(item, ItemTimer::kAttach, kLinkRetryMs);
      return;
    }
    LinkChanged(item, true);
  }
  // After the read-back, the first paint comes 5 ms later, the first status read 50 ms later if
  // the device reports power, and the link watch 2 s later if wireless.
  device.ReadAllFromDevice();
  Notify(DeviceEvent(Event::Type::kReadBack, item));
  StartItemTimer(item, ItemTimer::kRepaint, kFirstPaintMs);
  if (device.HasPowerIndicator() != 0 && channel.opened()) {
    StartItemTimer(item, ItemTimer::kStatus, kFirstStatusMs);
  }
  if (channel.wireless()) StartItemTimer(item, ItemTimer::kLinkWatch, kFirstLinkWatchMs);
}

void DeviceManager::OnStatusTimer(Item& item) {
  item.device->ReadStatus();
  // Re-arms every 5 s for as long as the device has a power indicator.
  if (item.device->HasPowerIndicator() != 0) StartItemTimer(item, ItemTimer::kStatus, kStatusMs);
}

void DeviceManager::OnLinkWatchTimer(Item& item) {
  CTarvelUSBDevice& device = *item.device;
  const CommandChannel& channel = device.commandChannel();
  if (!channel.wireless()) return;
  // Only changes are reported: up while hidden shows the item and reads status, down while visible
  // hides it, and a steady link sends nothing.
  const bool up = device.IsLinkUp();
  if (up && !item.visible) {
    LinkChanged(item, true);
    if (device.HasPowerIndicator() != 0) device.ReadStatus();
  } else if (!up && item.visible) {
    LinkChanged(item, false);
  }
  // The watch stops for good once the channel is closed.
  if (channel.wireless() && channel.opened()) {
    StartItemTimer(item, ItemTimer::kLinkWatch, kLinkWatchMs);
  }
}

// ---- tasks of the devices' threads ----

void DeviceManager::QueueUiTask(Item& item, std::function<void()> task, bool fromDevice) {
  // Empty tasks and tasks queued while stopping are dropped.
  if (!task || stopping_.load()) return;
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(tasksMutex_);
    tasks_.push_back(UiTask{&item, std::move(task), fromDevice});
    // Only the first task after a batch was taken posts the message; later ones ride on it until
    // RunUiTasks clears tasksPosted_.
    post = !tasksPosted_;
    tasksPosted_ = true;
  }
  if (post) loop_.Post(kMsgRunUiTasks, 0, 0);
}

void DeviceManager::RunUiTasks() {
  std::vector<UiTask> batch;
  {
    std::lock_guard<std::mutex> lock(tasksMutex_);
    // The batch is taken under the lock and run without it, so tasks can queue further tasks;
    // those form a new batch with a new post.
    batch.swap(tasks_);
    tasksPosted_ = false;
  }
  for (UiTask& task : batch) {
    // A stop midway drops the rest of the batch.
    if (stopping_.load()) return;
    task.run();
    // Tasks queued through RunOnUiThread are followed by a kDeviceChanged event for their item.
    if (task.fromDevice) Notify(DeviceEvent(Event::Type::kDeviceChanged, *task.item));
  }
}

// ---- events ----

DeviceManager::Event DeviceManager::DeviceEvent(Event::Type type, const Item& item) const {
  Event event;
  event.type = type;
  event.item = item.index;
  event.device = item.device.get();
  // Dereferences item.device, which every item in items_ holds.
  event.entry = item.device->InterfaceEntry();
  event.wireless = item.device->commandChannel().wireless();
  return event;
}

void DeviceManager::Notify(Event event) {
  // With no observer set, events are dropped.
  if (observer_) observer_(event);
}

}  // namespace skarvel
