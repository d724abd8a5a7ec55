/*
 * Emulates a USB HID bus in memory. BusCore keeps every attachment's plug state, its nodes, its
 * firmware and the frame log behind one mutex, and VirtualBus and VirtualHandle take that lock for
 * each call. Plugging creates one Node per interface, and each open handle registers its
 * HandleState on a node. Host writes go through OutputLocked to the firmware, and each reply or
 * notification comes back through EmitLocked into the queue of every reading handle, stamped with
 * the time it becomes readable. Injected faults change how CommandLocked answers, and a thread
 * runs only while late replies are pending. Unplugging wakes every handle so that blocked reads
 * fail.
 */
#include "sim/VirtualBus.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "hid/InterfacePath.h"
#include "sim/StateFile.h"
#include "sim/UsbPacing.h"

namespace skarvel::sim {

namespace {

// Per-handle queue bound; when a 65th report arrives, EmitLocked drops the oldest so that a handle
// nobody reads cannot grow without limit.
constexpr std::size_t kHandleQueueLimit = 64;
// LogLocked pops the oldest record once the log holds more than this, so the log keeps the most
// recent 65536 reports.
constexpr std::size_t kFrameLogLimit = 65536;
constexpr const char* kNodePrefix = "/virtual/hidraw";

// Notification codes the firmware sends on its own; the low bits carry the details.
namespace NotifyCode {
// Example: SwitchProfile with profile 2 sends 0x1002, which NotifyLocked puts on the bus low byte
// first as {id, 0x02, 0x10}.
constexpr uint16_t kProfile = 0x1000;     // | profile
constexpr uint16_t kStage = 0x1100;       // | stage << 4 | profile
constexpr uint16_t kKeyPress = 0x0500;    // | key slot
constexpr uint16_t kKeyRelease = 0x0600;  // | key slot
}  // namespace NotifyCode

// `readyAt` is the time Read may hand the report out; without pacing it is the moment it was
// emitted, so it is ready at once.
struct QueuedReport {
  std::vector<uint8_t> bytes;
  BusClock::time_point readyAt;
};

// The reading side of one open handle.
struct HandleState {
  // EmitLocked queues reports only for handles opened for reading, so a write-only handle never
  // fills a queue.
  bool canRead = false;
  bool canWrite = false;
  // Set by Cancel and never cleared: from then on Read and Output fail and EmitLocked skips the
  // handle.
  bool cancelled = false;
  std::deque<QueuedReport> queue;
  std::condition_variable wake;
};

// One USB HID interface of a plugged attachment. Handles keep it alive after an unplug, so that
// they can see `plugged` go false.
struct Node {
  std::string name;
  unsigned number = 0;
  Attachment attachment = Attachment::MouseWired;
  // Points at an entry of the attachment's interface list and is not owned by the node.
  const UsbInterface* iface = nullptr;
  bool plugged = true;
  // Raw pointers to the HandleState members of open VirtualHandles; each handle adds itself on
  // construction and removes itself in its destructor, both under the bus lock.
  std::vector<HandleState*> handles;
};

struct PendingFault {
  // An absolute number, compared with `commandFrames` after CommandLocked increments it.
  // InjectFault turns the relative `Fault::frame` into this value.
  uint64_t frame;  // command frame number on the attachment
  Fault fault;
};

struct PendingReply {
  std::shared_ptr<Node> node;
  std::vector<uint8_t> bytes;
  // Held replies leave this at its default; DeliverLate orders the pending late replies by it.
  BusClock::time_point due{};  // late replies only
};

struct AttachmentState {
  bool plugged = false;
  // Only consulted for receivers, by CommandLocked and NotifyLocked.
  bool reachable = true;
  std::vector<std::shared_ptr<Node>> nodes;
  // Counts every command frame that reached CommandLocked, including those whose attachment was
  // pulled or unreachable, so fault frame numbers line up with frames sent.
  uint64_t commandFrames = 0;
  std::vector<PendingFault> faults;
  // At most one reply is held at a time; CommandLocked emits it before handling the next command
  // frame, and unplugging drops it.
  std::optional<PendingReply> held;
  // Kept per attachment, so pacing spaces the reports of one attachment by 1 ms while other
  // attachments claim frames independently.
  BusClock::time_point nextFreeFrame{};
};

}  // namespace

// Everything the bus and its handles share. Every member is guarded by `mutex`; the *Locked
// functions expect it held.
class BusCore {
 public:
  // The frame grid's epoch is the moment the core is built, so every frame boundary lies a whole
  // number of milliseconds after it.
  BusCore() : grid(BusClock::now()) {}

  ~BusCore() {
    // Joins a delivery thread left in place when Shutdown did not run; after Shutdown the thread
    // has been moved out and is no longer joinable here.
    if (lateThread.joinable()) lateThread.join();
  }

  // Unplugs everything and stops the late-reply thread; the bus is dead afterwards.
  void Shutdown() {
    // The thread is moved out under the lock and joined only after the lock is released, because
    // DeliverLate needs the lock to see `shuttingDown` and return.
    std::thread finishing;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set first, so PlugLocked and ScheduleLateLocked refuse any further work while the
      // unplugging below wakes every handle.
      shuttingDown = true;
      for (Attachment a : kAllAttachments) UnplugLocked(a);
      late.clear();
      lateWake.notify_all();
      finishing = std::move(lateThread);
    }
    if (finishing.joinable()) finishing.join();
  }

  Firmware& FirmwareOf(Product product) { return firmware[IndexOf(product)]; }
  AttachmentState& StateOf(Attachment attachment) { return attachments[IndexOf(attachment)]; }

  // Repeat plugs are ignored. Each plug creates fresh nodes with new numbers from `nextNode`, so
  // the name of a node that was unplugged is never given out again.
  void PlugLocked(Attachment attachment) {
    AttachmentState& state = StateOf(attachment);
    if (state.plugged || shuttingDown) return;
    state.plugged = true;
    for (const UsbInterface* iface : InfoOf(attachment).interfaces) {
      auto node = std::make_shared<Node>();
      node->number = nextNode++;
      node->name = kNodePrefix + std::to_string(node->number);
      node->attachment = attachment;
      node->iface = iface;
      state.nodes.push_back(std::move(node));
    }
    if (!IsReceiver(attachment)) UpdatePowerLocked(ProductOf(attachment));
    // An empty removal list makes each watch receive a single empty notification, which is how a
    // plug is reported.
    NotifyWatchesLocked({});
  }

  // Tells every live change watch; `removed` lists the nodes that went.
  void NotifyWatchesLocked(const std::vector<std::string>& removed) {
    // Watches are held weakly; a watch whose owner dropped it expires and is purged here, on the
    // next plug or unplug.
    std::erase_if(watches, [](const std::weak_ptr<hid::QueuedChangeWatch>& w) { return w.expired(); });
    for (const auto& weak : watches) {
      if (const auto watch = weak.lock()) {
        if (removed.empty()) watch->Notify({});
        for (const std::string& node : removed) watch->Notify(node);
      }
    }
  }

  // Does nothing when the attachment is not plugged. Otherwise each node is marked unplugged and
  // its handles' queues are emptied and woken, so a thread blocked in Read wakes, sees `plugged`
  // false and returns kFailed.
  void UnplugLocked(Attachment attachment) {
    AttachmentState& state = StateOf(attachment);
    if (!state.plugged) return;
    state.plugged = false;
    for (const auto& node : state.nodes) {
      node->plugged = false;
      for (HandleState* handle : node->handles) {
        handle->queue.clear();
        handle->wake.notify_all();
      }
    }
    std::vector<std::string> removed;
    for (const auto& node : state.nodes) removed.push_back(node->name);
    NotifyWatchesLocked(removed);
    // Open handles still own their nodes, but the nodes leave the attachment, so FindNodeLocked
    // and Enumerate no longer see them.
    state.nodes.clear();
    state.held.reset();
    // Late replies for this attachment are dropped too, so none of them reaches a node after a
    // later re-plug.
    std::erase_if(late, [&](const PendingReply& r) { return r.node->attachment == attachment; });
    if (!IsReceiver(attachment)) UpdatePowerLocked(ProductOf(attachment));
  }

  // A battery product charges while its cable is in and runs on battery through its receiver.
  void UpdatePowerLocked(Product product) {
    // Only the mouse and keyboard are handled. Receivers are skipped by the callers, so only a
    // cable plug or pull changes the power state.
    if (product != Product::Mouse && product != Product::Keyboard) return;
    const bool cable =
        StateOf(product == Product::Mouse ? Attachment::MouseWired : Attachment::KeyboardWired)
            .plugged;
    std::vector<uint8_t>& status = FirmwareOf(product).memory()[Block::Status];
    status[StatusByte::kPower] = cable ? PowerState::kCharging : PowerState::kOnBattery;
    // Example: with the wired mouse pulled, the mouse status reads kOnBattery with link byte 1
    // whether or not its receiver is plugged.
    status[StatusByte::kLink] = cable ? 0 : 1;
  }

  // Only searches plugged attachments, because unplugging clears their node lists. A stale path
  // therefore yields nullptr.
  std::shared_ptr<Node> FindNodeLocked(const std::string& name) {
    for (AttachmentState& state : attachments) {
      for (const auto& node : state.nodes) {
        if (node->name == name) return node;
      }
    }
    return nullptr;
  }

  // The moment a report crosses the bus: now, or with pacing the next free 1 ms frame.
  BusClock::time_point ClaimFrameLocked(AttachmentState& state) {
    // Example with pacing: at epoch+3.4 ms with the attachment's frames free, the slot is epoch+4
    // ms and the next free frame becomes epoch+5 ms. A second report at epoch+3.6 ms then gets
    // epoch+5 ms.
    const BusClock::time_point now = BusClock::now();
    if (!pacing) return now;
    const BusClock::time_point slot = grid.NextFrame(now, state.nextFreeFrame);
    state.nextFreeFrame = slot + kUsbFrame;
    return slot;
  }

  void LogLocked(Direction direction, const Node& node, const std::vector<uint8_t>& bytes,
                 BusClock::time_point time) {
    log.push_back({nextSequence++, direction, node.attachment, node.iface->number, bytes, time});
    if (log.size() > kFrameLogLimit) log.pop_front();
  }

  // An input report from the device: to every reading handle of the interface.
  void EmitLocked(Node& node, const std::vector<uint8_t>& bytes) {
    // Reports for an unplugged node are dropped before they claim a frame or reach the log; late
    // replies for such a node can end here too.
    if (!node.plugged) return;
    const BusClock::time_point at = ClaimFrameLocked(StateOf(node.attachment));
    LogLocked(Direction::FromDevice, node, bytes, at);
    for (HandleState* handle : node.handles) {
      if (!handle->canRead || handle->cancelled) continue;
      // The oldest report is dropped so that the queue stays at kHandleQueueLimit.
      if (handle->queue.size() >= kHandleQueueLimit) handle->queue.pop_front();
      handle->queue.push_back({bytes, at});
      handle->wake.notify_all();
    }
  }

  // An output report from the host. Returns when the write completes, or nothing when the
  // interface does not take the report (unknown report ID, too long, malformed LED report).
  std::optional<BusClock::time_point> OutputLocked(const std::shared_ptr<Node>& node,
                                                   const uint8_t* data, std::size_t length) {
    const UsbInterface& iface = *node->iface;
    // Output has already rejected an empty buffer, so reading data[0] is in bounds. Interfaces
    // without report IDs look up the output report with ID 0.
    const uint8_t id = iface.usesReportIds ? data[0] : 0;
    const auto out = std::find_if(iface.outputs.begin(), iface.outputs.end(),
                                  [&](const OutputReport& o) { return o.reportId == id; });
    // A write longer than the declared report is refused, while a shorter one is padded below.
    // Example: 20 bytes for a 64-byte report arrive with 44 trailing zeros.
    if (out == iface.outputs.end() || length > out->length) return std::nullopt;
    // The endpoint always moves whole reports; a short write arrives zero-filled.
    std::vector<uint8_t> report(out->length, 0);
    std::copy_n(data, length, report.begin());

    Firmware& firmware = FirmwareOf(ProductOf(node->attachment));
    // A zero ID in the interface means it has no command or LED report, so ID 0 never matches
    // these checks.
    const bool command = iface.commandReportId != 0 && id == iface.commandReportId;
    const bool led = iface.ledReportId != 0 && id == iface.ledReportId;
    // A malformed LED report is refused before a frame is claimed, so it never appears in the
    // frame log.
    if (led && !firmware.IsLedReport(report.data(), report.size())) return std::nullopt;

    const BusClock::time_point at = ClaimFrameLocked(StateOf(node->attachment));
    LogLocked(Direction::ToDevice, *node, report, at);
    if (command) {
      CommandLocked(node, report);
    } else if (led) {
      firmware.ApplyLedReport(report.data(), report.size());
    }
    return at;
  }

  void CommandLocked(const std::shared_ptr<Node>& node, const std::vector<uint8_t>& report) {
    const Attachment attachment = node->attachment;
    AttachmentState& state = StateOf(attachment);
    // Numbering starts at 1. Every pending fault for this number is taken out of the list at once,
    // so a fault fires exactly once, and several kinds can land on one frame.
    const uint64_t number = ++state.commandFrames;
    std::vector<Fault> faults;
    std::erase_if(state.faults, [&](const PendingFault& f) {
      if (f.frame != number) return false;
      faults.push_back(f.fault);
      return true;
    });
    const auto fault = [&](Fault::Kind kind) -> const Fault* {
      const auto it = std::find_if(faults.begin(), faults.end(),
                                   [&](const Fault& f) { return f.kind == kind; });
      return it == faults.end() ? nullptr : &*it;
    };

    // The pull comes first, so the request is not executed and any held reply is dropped along
    // with the attachment.
    if (fault(Fault::Kind::PullDevice) != nullptr) {
      UnplugLocked(attachment);
      return;
    }
    // A reply held on the previous command frame goes out before this frame's reply, even if this
    // reply is then lost, late or held in turn.
    if (state.held) {
      PendingReply held = std::move(*state.held);
      state.held.reset();
      EmitLocked(*held.node, held.bytes);
    }

    Frame request{};
    // Long reports are truncated to the frame size and short ones leave the rest of the
    // zero-initialised frame.
    std::copy_n(report.begin(), std::min(report.size(), kFrameSize), request.begin());
    Frame reply;
    // Reachability is tested before a Status fault, so an unreachable device's receiver answers
    // with UnreachableReply even when a Status fault falls on this frame.
    if (IsReceiver(attachment) && !state.reachable) {
      reply = UnreachableReply();
    } else if (const Fault* f = fault(Fault::Kind::Status)) {
      reply = Firmware::Refuse(request, f->status);
    } else {
      reply = FirmwareOf(ProductOf(attachment)).Execute(request);
    }
    // Applies to every reply, including refusals and the unreachable reply. The frame is sealed
    // again after its code changes.
    if (const Fault* f = fault(Fault::Kind::OtherCode)) {
      reply[FrameByte::kCode] = f->code;
      SealFrame(reply);
    }

    std::vector<uint8_t> bytes(reply.begin(), reply.end());
    // Lost wins over late, and late wins over held, when several of these kinds land on the same
    // frame.
    if (fault(Fault::Kind::LostReply) != nullptr) return;
    if (const Fault* f = fault(Fault::Kind::LateReply)) {
      ScheduleLateLocked(
          {node, std::move(bytes), BusClock::now() + std::chrono::milliseconds(f->delayMs)});
      return;
    }
    if (fault(Fault::Kind::HeldReply) != nullptr) {
      state.held = PendingReply{node, std::move(bytes)};
      return;
    }
    EmitLocked(*node, bytes);
  }

  // The delivery thread exists only while late replies are pending.
  void ScheduleLateLocked(PendingReply reply) {
    // Once shutdown has begun, new late replies are dropped and no thread is started.
    if (shuttingDown) return;
    late.push_back(std::move(reply));
    if (lateThreadRunning) {
      lateWake.notify_all();
      return;
    }
    // A finished thread cleared its flag under the lock and needs the lock no more: joining it
    // here cannot wait on us.
    if (lateThread.joinable()) lateThread.join();
    // The flag is set under the lock before the thread starts, so a second reply scheduled before
    // the new thread runs only notifies it.
    lateThreadRunning = true;
    lateThread = std::thread([this] { DeliverLate(); });
  }

  void DeliverLate() {
    std::unique_lock<std::mutex> lock(mutex);
    // Each pass picks the earliest due reply, so replies scheduled out of order still go out in
    // due order. Example: a reply due in 50 ms scheduled after one due in 200 ms is emitted first.
    while (!shuttingDown && !late.empty()) {
      const auto next = std::min_element(
          late.begin(), late.end(),
          [](const PendingReply& a, const PendingReply& b) { return a.due < b.due; });
      if (next->due <= BusClock::now()) {
        PendingReply reply = std::move(*next);
        late.erase(next);
        EmitLocked(*reply.node, reply.bytes);
        continue;
      }
      // A copy: wait_until keeps reading its deadline while the lock is released, and a reply
      // scheduled meanwhile may move the list's elements.
      const BusClock::time_point due = next->due;
      // Wakes at the deadline or when a new reply arrives, then looks for the earliest reply
      // again, since the new one may be due sooner.
      lateWake.wait_until(lock, due);
    }
    // Cleared under the lock before the thread returns, so ScheduleLateLocked can then join it
    // without waiting and start a new one.
    lateThreadRunning = false;
  }

  bool NotifyLocked(Attachment attachment, uint16_t value) {
    AttachmentState& state = StateOf(attachment);
    // A reachable receiver or any plugged direct attachment can send notifications; false means
    // nothing was sent.
    if (!state.plugged || (IsReceiver(attachment) && !state.reachable)) return false;
    for (const auto& node : state.nodes) {
      // Only the first interface with a notification report ID gets the report, so one
      // notification yields one report per attachment.
      const uint8_t id = node->iface->notifyReportId;
      if (id == 0) continue;
      // Low byte first. Example: 0x0507 becomes {id, 0x07, 0x05}.
      EmitLocked(*node, {id, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
      return true;
    }
    return false;
  }

  // A device speaks on every attachment that reaches it.
  void BroadcastLocked(Product product, uint16_t value) {
    // Attachments that are unplugged or unreachable are skipped silently by NotifyLocked.
    for (Attachment a : kAllAttachments) {
      if (ProductOf(a) == product) NotifyLocked(a, value);
    }
  }

  mutable std::mutex mutex;
  std::array<Firmware, kProductCount> firmware{
      Firmware(Product::Mouse), Firmware(Product::Keyboard), Firmware(Product::MousePad),
      Firmware(Product::Headset)};
  std::array<AttachmentState, kAttachmentCount> attachments;
  unsigned nextNode = 0;
  bool pacing = false;
  UsbFrameGrid grid;
  // Trimmed by LogLocked; `nextSequence` keeps counting across ClearFrameLog.
  std::deque<FrameRecord> log;
  uint64_t nextSequence = 1;
  std::vector<PendingReply> late;
  std::condition_variable lateWake;
  std::thread lateThread;
  bool lateThreadRunning = false;
  bool shuttingDown = false;
  std::vector<std::weak_ptr<hid::QueuedChangeWatch>> watches;
};

namespace {

// One path per top-level collection of the node's interface.
void AppendPaths(const Node& node, std::vector<std::string>& paths) {
  // Example: an interface with collectionCount 2 yields two paths for the same node, with
  // collections 1 and 2; a count of 0 yields none.
  const AttachmentInfo& device = InfoOf(node.attachment);
  const uint16_t count = node.iface->collectionCount;
  for (uint16_t c = 1; c <= count; ++c) {
    paths.push_back(hid::InterfacePath::Format(node.name, device.vendorId, device.productId,
                                               node.iface->number, c, count));
  }
}

// Forwards each call to the shared BusCore under its lock. The handle's `state_` lives inside the
// handle, so the handle must outlive its registration on the node, which the destructor removes.
class VirtualHandle final : public hid::HidHandle {
 public:
  // Called with the bus lock held.
  VirtualHandle(std::shared_ptr<BusCore> core, std::shared_ptr<Node> node,
                const hid::OpenOptions& options)
      : core_(std::move(core)), node_(std::move(node)) {
    state_.canRead = options.forRead;
    state_.canWrite = options.forWrite;
    // Open holds the bus lock while constructing, so no report can be emitted while the pointer is
    // being added.
    node_->handles.push_back(&state_);
  }

  ~VirtualHandle() override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    std::erase(node_->handles, &state_);
  }

  hid::HidAttributes Attributes() const override {
    const AttachmentInfo& device = InfoOf(node_->attachment);
    return {device.vendorId, device.productId, device.version};
  }

  std::vector<uint8_t> ReportDescriptor() const override {
    return {node_->iface->descriptor.begin(), node_->iface->descriptor.end()};
  }

  // Truncates a report that does not fit in `buffer`; the rest of that report is discarded. A
  // negative timeout waits without limit.
  int Read(uint8_t* buffer, std::size_t length, int timeoutMs) override {
    if (buffer == nullptr || length == 0) return hid::kFailed;
    std::unique_lock<std::mutex> lock(core_->mutex);
    if (!state_.canRead) return hid::kFailed;
    const bool forever = timeoutMs < 0;
    const BusClock::time_point deadline =
        BusClock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    for (;;) {
      // Checked on every wake-up, so Cancel and Unplug end a blocked read even while reports are
      // still queued.
      if (state_.cancelled || !node_->plugged) return hid::kFailed;
      const BusClock::time_point now = BusClock::now();
      if (!state_.queue.empty() && state_.queue.front().readyAt <= now) {
        // A report is only taken once its frame time has passed, which is how pacing delays what
        // the host sees.
        const std::vector<uint8_t> report = std::move(state_.queue.front().bytes);
        state_.queue.pop_front();
        const std::size_t n = std::min(length, report.size());
        std::copy_n(report.begin(), n, buffer);
        return static_cast<int>(n);
      }
      if (!forever && now >= deadline) return hid::kTimedOut;
      if (state_.queue.empty()) {
        if (forever) {
          state_.wake.wait(lock);
        } else {
          state_.wake.wait_until(lock, deadline);
        }
      } else {
        // Paced: the report at the head becomes readable with its USB frame.
        const BusClock::time_point ready = state_.queue.front().readyAt;
        state_.wake.wait_until(lock, forever ? ready : std::min(ready, deadline));
      }
    }
  }

  // Never times out: the emulated endpoint always takes the report (with pacing, in its USB
  // frame).
  int Write(const uint8_t* buffer, std::size_t length, int /*timeoutMs*/) override {
    // Returns the full requested length even when the report was zero-filled to its declared size.
    return Output(buffer, length, state_.canWrite) ? static_cast<int>(length) : hid::kFailed;
  }

  // The control pipe works on any open file, as HIDIOCSOUTPUT does; a handle opened without
  // access has no file.
  bool SendOutputReport(const uint8_t* buffer, std::size_t length) override {
    // Only a handle opened with neither read nor write access is refused.
    return Output(buffer, length, state_.canWrite || state_.canRead);
  }

  void Cancel() override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    state_.cancelled = true;
    // Cancellation is permanent for this handle; waking the condition variable ends any blocked
    // Read.
    state_.wake.notify_all();
  }

 private:
  // Hands one output report to the device; with pacing, returns only when its USB frame has
  // passed (the sleep happens outside the lock).
  bool Output(const uint8_t* buffer, std::size_t length, bool allowed) {
    if (buffer == nullptr || length == 0) return false;
    std::optional<BusClock::time_point> completes;
    bool paced = false;
    {
      std::lock_guard<std::mutex> lock(core_->mutex);
      // Refuses on a cancelled handle or an unplugged node before anything reaches the firmware or
      // the log.
      if (!allowed || state_.cancelled || !node_->plugged) return false;
      completes = core_->OutputLocked(node_, buffer, length);
      // Pacing is read under the lock together with the write, so the sleep matches the mode in
      // which the frame was claimed.
      paced = core_->pacing;
    }
    if (!completes) return false;
    // Sleeping outside the lock lets other handles and the late-reply thread go on during the
    // frame.
    if (paced) SleepUntil(*completes);
    return true;
  }

  std::shared_ptr<BusCore> core_;
  std::shared_ptr<Node> node_;
  HandleState state_;
};

}  // namespace

VirtualBus::VirtualBus() : core_(std::make_shared<BusCore>()) {}

VirtualBus::~VirtualBus() {
  // After this, every handle still holding the core sees its node unplugged and fails Read, Write
  // and SendOutputReport.
  core_->Shutdown();
}

bool VirtualBus::Enumerate(std::vector<std::string>& paths) {
  paths.clear();
  std::lock_guard<std::mutex> lock(core_->mutex);
  std::vector<const Node*> nodes;
  for (const AttachmentState& state : core_->attachments) {
    for (const auto& node : state.nodes) nodes.push_back(node.get());
  }
  // Attachment slots are visited in array order, so sorting by node number is what makes the list
  // follow plugging order. Example: keyboard plugged before mouse lists the keyboard's paths
  // first.
  std::sort(nodes.begin(), nodes.end(),
            [](const Node* a, const Node* b) { return a->number < b->number; });
  for (const Node* node : nodes) AppendPaths(*node, paths);
  return true;
}

std::unique_ptr<hid::HidHandle> VirtualBus::Open(const std::string& path,
                                                 const hid::OpenOptions& options) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Only the node part of the path is used to find the node; the other parts of the path are not
  // compared with the node.
  std::shared_ptr<Node> node = core_->FindNodeLocked(hid::InterfacePath::Parse(path).node);
  if (!node) return nullptr;
  // The handle shares ownership of the core and the node, so it stays usable, though failing,
  // after an unplug or the bus's destruction.
  return std::make_unique<VirtualHandle>(core_, std::move(node), options);
}

namespace {

// The bus keeps a weak reference; the watcher owns the watch.
class BusChangeWatch : public hid::ChangeWatch {
 public:
  explicit BusChangeWatch(std::shared_ptr<hid::QueuedChangeWatch> queue)
      : queue_(std::move(queue)) {}
  bool Wait(int timeoutMs, const StopEvent& stop, hid::InterfaceChanges& changes) override {
    return queue_->Wait(timeoutMs, stop, changes);
  }

 private:
  std::shared_ptr<hid::QueuedChangeWatch> queue_;
};

}  // namespace

std::unique_ptr<hid::ChangeWatch> VirtualBus::WatchChanges() {
  // The bus keeps only a weak reference, so dropping the returned watch unregisters it at the next
  // plug or unplug.
  auto queue = std::make_shared<hid::QueuedChangeWatch>();
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->watches.push_back(queue);
  return std::make_unique<BusChangeWatch>(std::move(queue));
}

void VirtualBus::Plug(Attachment attachment) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->PlugLocked(attachment);
}

void VirtualBus::Unplug(Attachment attachment) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->UnplugLocked(attachment);
}

void VirtualBus::PlugAll() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  for (Attachment a : kAllAttachments) core_->PlugLocked(a);
}

bool VirtualBus::IsPlugged(Attachment attachment) const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->StateOf(attachment).plugged;
}

std::vector<std::string> VirtualBus::PathsOf(Attachment attachment) const {
  std::vector<std::string> paths;
  std::lock_guard<std::mutex> lock(core_->mutex);
  for (const auto& node : core_->StateOf(attachment).nodes) AppendPaths(*node, paths);
  return paths;
}

void VirtualBus::SetDeviceReachable(Attachment receiver, bool on) {
  // Checked before locking; calls for non-receivers do nothing.
  if (!IsReceiver(receiver)) return;
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->StateOf(receiver).reachable = on;
}

std::vector<uint8_t> VirtualBus::ReadMemory(Product product, Block block) const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->FirmwareOf(product).memory()[block];
}

bool VirtualBus::WriteMemory(Product product, Block block, std::size_t offset,
                             const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  std::vector<uint8_t>& target = core_->FirmwareOf(product).memory()[block];
  // Written so that `offset + bytes.size()` is never computed and cannot overflow. Example: a
  // 16-byte block takes 4 bytes at offset 12 but refuses 5; empty bytes at offset 16 succeed and
  // write nothing.
  if (offset > target.size() || bytes.size() > target.size() - offset) return false;
  std::copy(bytes.begin(), bytes.end(), target.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

void VirtualBus::SetStatus(Product product, const std::array<uint8_t, kStatusSize>& status) {
  // Goes through WriteMemory, so it takes the lock there and writes nothing if the status block is
  // shorter than kStatusSize.
  WriteMemory(product, Block::Status, 0, {status.begin(), status.end()});
}

FirmwareCounters VirtualBus::Counters(Product product) const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->FirmwareOf(product).counters();
}

std::array<Rgb, kHeadsetLedCount> VirtualBus::HeadsetLeds(uint8_t zone) const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  const HeadsetLedZones& zones = core_->FirmwareOf(Product::Headset).memory().headsetLeds;
  // Any other zone returns a default-constructed array.
  if (zone == 0x22) return zones[0];
  if (zone == 0x44) return zones[1];
  return {};
}

bool VirtualBus::Notify(Attachment attachment, uint16_t value) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->NotifyLocked(attachment, value);
}

bool VirtualBus::SwitchProfile(Product product, uint8_t profile) {
  // Checked before locking, against the product's profile count. Memory changes before the
  // broadcast, so a host reading config after the notification sees the new profile.
  if (profile >= TraitsOf(product).profileCount) return false;
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->FirmwareOf(product).memory()[Block::Config][ProfileByte::kProfile] = profile;
  core_->BroadcastLocked(product, NotifyCode::kProfile | profile);
  return true;
}

bool VirtualBus::SelectStage(uint8_t stage) {
  // Example: stage 3 in profile 1 writes config byte 1*kStride+kActiveStage and broadcasts
  // 0x1100|0x30|0x01 = 0x1131.
  if (stage >= MouseProfileByte::kStageCount) return false;
  std::lock_guard<std::mutex> lock(core_->mutex);
  std::vector<uint8_t>& config = core_->FirmwareOf(Product::Mouse).memory()[Block::Config];
  const uint8_t profile = config[ProfileByte::kProfile];
  // The stored profile byte may have been written directly through WriteMemory, so it is checked
  // again before it is used as an index.
  if (profile >= TraitsOf(Product::Mouse).profileCount) return false;
  config[profile * MouseProfileByte::kStride + MouseProfileByte::kActiveStage] = stage;
  core_->BroadcastLocked(Product::Mouse,
                         static_cast<uint16_t>(NotifyCode::kStage | stage << 4 | profile));
  return true;
}

bool VirtualBus::PressKey(uint8_t slot) {
  if (slot >= TraitsOf(Product::Keyboard).keySlots) return false;
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Example: slot 7 broadcasts 0x0507; the key state is not kept anywhere in the firmware memory.
  core_->BroadcastLocked(Product::Keyboard, NotifyCode::kKeyPress | slot);
  return true;
}

bool VirtualBus::ReleaseKey(uint8_t slot) {
  if (slot >= TraitsOf(Product::Keyboard).keySlots) return false;
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->BroadcastLocked(Product::Keyboard, NotifyCode::kKeyRelease | slot);
  return true;
}

void VirtualBus::InjectFault(Attachment attachment, const Fault& fault) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  AttachmentState& state = core_->StateOf(attachment);
  // Frame 0 is treated as 1. Example: after 5 command frames, a fault with frame 2 is stored as 7
  // and fires on the second command frame that follows.
  state.faults.push_back({state.commandFrames + std::max<uint32_t>(fault.frame, 1), fault});
}

void VirtualBus::ClearFaults(Attachment attachment) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->StateOf(attachment).faults.clear();
}

std::vector<FrameRecord> VirtualBus::FrameLog() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  // A copy taken under the lock, so later traffic does not change the returned list.
  return {core_->log.begin(), core_->log.end()};
}

void VirtualBus::ClearFrameLog() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->log.clear();
}

void VirtualBus::SetUsbPacing(bool on) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Only reports that claim a frame afterwards are affected; reports already queued keep their
  // ready times.
  core_->pacing = on;
}

MemorySet VirtualBus::MemoryCopy() const {
  MemorySet memory;
  std::lock_guard<std::mutex> lock(core_->mutex);
  // The snapshot is taken under the lock, and SaveState and StateText then encode it after the
  // lock is released.
  for (Product p : kAllProducts) memory[IndexOf(p)] = core_->FirmwareOf(p).memory();
  return memory;
}

bool VirtualBus::SaveState(const std::string& path) const {
  return SaveStateFile(path, MemoryCopy());
}

std::string VirtualBus::StateText() const {
  return EncodeState(MemoryCopy());
}

bool VirtualBus::LoadState(const std::string& path) {
  // Under the lock throughout, so that no command lands between the copy and the write-back.
  std::lock_guard<std::mutex> lock(core_->mutex);
  MemorySet memory;
  // Loading works on this copy, so a failing LoadStateFile leaves the firmware memory as it was.
  for (Product p : kAllProducts) memory[IndexOf(p)] = core_->FirmwareOf(p).memory();
  if (!LoadStateFile(path, memory)) return false;
  for (Product p : kAllProducts) core_->FirmwareOf(p).memory() = std::move(memory[IndexOf(p)]);
  return true;
}

}  // namespace skarvel::sim
