// The virtual HID bus: the built-in emulator of the four products, offered to the HID layer as a
// backend beside hidraw, so that the programs run with --demo and the tests run against real
// protocol bytes.
//
// Each plugged attachment shows its USB HID interfaces as nodes "/virtual/hidrawN"; N is never
// reused, so a handle to an unplugged device can never reach a device plugged later. A handle
// behaves like a hidraw file: every open handle of an interface receives every input report of
// that interface (all collections), in a queue of at most 64 reports (the oldest is dropped).
// Replies are computed inside Write; nothing runs in the background except, while a late reply
// is pending, one thread that delivers it.
//
// Threads and ownership: every member function may be called from any thread; the frame log,
// the memory accessors and the fault list are guarded by one lock. Handles share the bus state,
// so a handle that outlives the bus fails every call instead of touching freed memory (the
// backend contract still asks callers not to let that happen). The bus owns its firmware and
// memory; accessors return copies.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hid/HidBackend.h"
#include "sim/Attachments.h"
#include "sim/DeviceMemory.h"
#include "sim/Firmware.h"
#include "sim/StateFile.h"

namespace skarvel::sim {

class BusCore;

// A fault that the firmware of one attachment shows on one command frame. `frame` counts the
// command frames (output reports with report ID 4) that reach the attachment from the time of
// the injection: 1 is the next one.
struct Fault {
  enum class Kind {
    Status,      // the frame is refused with `status` (0xFF or 0xFE) and not carried out
    LostReply,   // carried out, never answered
    LateReply,   // carried out, answered `delayMs` later
    HeldReply,   // carried out, answered just before the reply to the next command frame
    OtherCode,   // carried out, answered with `code` in place of the request's code
    PullDevice,  // the attachment is unplugged when the frame arrives, before it is answered
  };
  Kind kind = Kind::Status;
  uint32_t frame = 1;
  uint8_t status = ReplyStatus::kRejected;
  uint32_t delayMs = 0;
  uint8_t code = 0;
};

enum class Direction { ToDevice, FromDevice };

// One report that crossed the bus. With USB pacing on, `time` is the start of the 1 ms USB frame
// the report occupied; otherwise the moment it crossed.
struct FrameRecord {
  uint64_t sequence = 0;  // 1, 2, ...; never reused, also across ClearFrameLog
  Direction direction = Direction::ToDevice;
  Attachment attachment = Attachment::MouseWired;
  uint16_t interfaceNumber = 0;
  std::vector<uint8_t> bytes;
  std::chrono::steady_clock::time_point time;
};

class VirtualBus : public hid::HidBackend {
 public:
  VirtualBus();  // nothing plugged, every product with its factory memory
  ~VirtualBus() override;
  VirtualBus(const VirtualBus&) = delete;
  VirtualBus& operator=(const VirtualBus&) = delete;

  // hid::HidBackend. Paths are listed in node order.
  bool Enumerate(std::vector<std::string>& paths) override;
  std::unique_ptr<hid::HidHandle> Open(const std::string& path,
                                       const hid::OpenOptions& options) override;
  // Tells of every Plug and Unplug.
  std::unique_ptr<hid::ChangeWatch> WatchChanges() override;

  // Plugging takes effect at once: Enumerate lists the new nodes, and every handle of an
  // unplugged attachment fails (a thread blocked in Read returns kFailed). Plugging or pulling a
  // mouse or keyboard cable also switches the product between charging and battery power.
  void Plug(Attachment attachment);
  void Unplug(Attachment attachment);
  void PlugAll();
  bool IsPlugged(Attachment attachment) const;
  // The interface paths of a plugged attachment (empty when unplugged).
  std::vector<std::string> PathsOf(Attachment attachment) const;

  // Switches the device behind a receiver on or off; while it is off the receiver answers every
  // command frame with code 0xAA and passes on no notifications. Ignored for other attachments.
  void SetDeviceReachable(Attachment receiver, bool on);

  // Firmware memory, for tests and tools. A block the product does not have is empty.
  std::vector<uint8_t> ReadMemory(Product product, Block block) const;
  // Overwrites bytes of a block; false (nothing written) when they do not fit.
  bool WriteMemory(Product product, Block block, std::size_t offset,
                   const std::vector<uint8_t>& bytes);
  void SetStatus(Product product, const std::array<uint8_t, kStatusSize>& status);
  FirmwareCounters Counters(Product product) const;
  // LED colours of the headset, as its LED reports set them; zone 0x22 or 0x44 (else all black).
  std::array<Rgb, kHeadsetLedCount> HeadsetLeds(uint8_t zone) const;

  // Sends a consumer-control input report carrying `value` (0x0401, 0x10?X, ...) on the
  // attachment's notification collection. False when the attachment is not plugged.
  bool Notify(Attachment attachment, uint16_t value);
  // What the devices do on their own, with the notification each sends on every attachment
  // through which it is reachable. False when the request does not fit the product.
  bool SwitchProfile(Product product, uint8_t profile);  // config byte 0, 0x100X
  bool SelectStage(uint8_t stage);                       // mouse: active stage, 0x11YX
  bool PressKey(uint8_t slot);                           // keyboard: 0x05ss
  bool ReleaseKey(uint8_t slot);                         // keyboard: 0x06ss

  void InjectFault(Attachment attachment, const Fault& fault);
  void ClearFaults(Attachment attachment);

  // Every report in both directions, oldest first; the last 65536 are kept.
  std::vector<FrameRecord> FrameLog() const;
  void ClearFrameLog();

  // With pacing, every report takes one 1 ms USB frame: a write completes at the next frame
  // boundary and its reply becomes readable one frame later. Off by default.
  void SetUsbPacing(bool on);

  // Device memory to and from a file (see StateFile.h); LoadState changes nothing on failure.
  bool SaveState(const std::string& path) const;
  // The memory a state file would hold, as its text (EncodeState).
  std::string StateText() const;
  bool LoadState(const std::string& path);

 private:
  // Every product's memory, copied under the lock.
  MemorySet MemoryCopy() const;
  std::shared_ptr<BusCore> core_;
};

}  // namespace skarvel::sim
