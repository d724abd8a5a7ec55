// CommandChannel: one device's transaction object and its command set.
//
// It sits on two HID interfaces of the vendor collection, the device's own (wired mode) and its
// 2.4 GHz receiver's (wireless mode); exactly one is active. A transaction writes one 64-byte
// request on the active interface and reads until the reply that echoes the request's code. The
// commands cut longer blocks into chunks of `chunkSize` bytes (56 wired, 24 wireless), one
// transaction each, and turn reply status bytes into result codes once, here.
//
// Threads: the UI thread, the device's own threads and the lighting synchronisation all issue
// commands on one channel. Each chunk's transaction runs under commandLock or lightLock (never
// across chunks), then ioLock, which makes the write and the reads of one transaction exclusive.
// The owner re-opens interfaces under ioLock alone, with `opened` cleared before it closes one
// and set again only after the new open succeeded.
//
// Other programs may talk to the same device: every command holds the active interface's device
// lock (an Exchange, taken before any of the locks above) for its whole transfer, and device code
// holds one around a whole session, such as a configuration write from its begin to its end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "hid/HidChannel.h"
#include "platform/ExchangeLock.h"
#include "protocol/CommandFrame.h"

namespace skarvel {

class CommandChannel {
 public:
  // Time-outs of one write and of each read, in milliseconds.
  struct Timeouts {
    int wired = 1000;
    int wireless = 5000;
    int quietWired = 1000;  // streamed light data
    int quietWireless = 500;
  };

  static constexpr uint8_t kWiredChunk = 56;
  static constexpr uint8_t kWirelessChunk = 24;
  static constexpr uint16_t kMaxTransferSize = 512;
  static constexpr uint8_t kDeviceInfoSize = 34;

  // Holds the device lock of the active interface, so that no other program's request comes
  // between this program's requests and replies until it ends. Holds nest.
  class Exchange {
   public:
    explicit Exchange(CommandChannel& channel,
                      ExchangeLock::Wait wait = ExchangeLock::Wait::Block);
    // False only for DontWait while another program talks to the device.
    bool Held() const { return lock_.Held(); }

   private:
    ExchangeLock lock_;
  };

  explicit CommandChannel(hid::HidBackend& backend);
  ~CommandChannel();
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;

  HidChannel& wiredInterface() { return wired_; }
  HidChannel& receiverInterface() { return receiver_; }
  std::mutex& ioLock() { return ioLock_; }

  bool opened() const { return opened_.load(); }
  void setOpened(bool on) { opened_.store(on); }
  bool busy() const { return inFlight_.load() > 0; }
  bool lightHold() const { return lightHold_.load(); }
  void setLightHold(bool on) { lightHold_.store(on); }
  bool wireless() const { return wireless_.load(); }
  uint8_t chunkSize() const { return chunkSize_.load(); }
  uint16_t transferSize() const { return transferSize_.load(); }

  // 2 selects the receiver interface (chunks of 24); anything else the wired one (chunks of 56).
  // Neither opens nor closes an interface.
  void SetConnectionMode(int mode);
  // Stores the whole-block transfer length; a size above 512 is refused with 0.
  int SetTransferSize(unsigned size);
  void SetTimeouts(const Timeouts& timeouts);

  // One request (zero-filled to 64 bytes; only the first 64 are sent) and its reply. `count`
  // receives the byte count of the last read. Result codes 1, 0, -1, -101.
  int Transact(const uint8_t* request, std::size_t requestLength, uint8_t* reply,
               std::size_t replyLength, uint32_t* count);
  // The same for streamed light data: shorter wireless time-outs and no frame dumps.
  int TransactQuiet(const uint8_t* request, std::size_t requestLength, uint8_t* reply,
                    std::size_t replyLength, uint32_t* count);

  // The command set. Every operation returns 1 on success or the code of its first failing
  // chunk; earlier chunks of a write stay written.
  int BeginConfig();
  int EndConfig(int ignored = 1);  // waits 10 ms before its frame
  int RestoreLight();
  int ReadDeviceInfo(uint8_t* destination);            // 34 bytes, filled only on complete success
  int WriteKeyTable(const uint8_t* source, int page);  // transferSize bytes; page 0 only
  int ReadKeyTable(uint8_t* destination);              // transferSize bytes
  int ReadKeyLightMap(uint8_t* destination);           // transferSize / 3 bytes
  int ReadKeyColors(uint8_t* destination, int count, int page, int pageSize);
  int WriteKeyColors(const uint8_t* source, int count, int page, int pageSize);
  // Streamed light data: while another transfer runs, the animation's frames are dropped (and
  // count as sent); a frame that must arrive (`waitForTurn`, the frames another program sends)
  // waits for its turn instead.
  int WriteLightFrame(const uint8_t* source, int count, bool waitForTurn = false);
  int WriteMacroBlock(const uint8_t* source, int count);
  int WriteShootBlock(const uint8_t* source, int count);  // 56-byte chunks in either mode
  int WriteConfig(const uint8_t* source, int count, int baseOffset);
  int ReadConfig(uint8_t* destination, int count, int baseOffset);
  int ReadStatus(uint8_t* destination, int count, int offset);  // at most one chunk
  // Wired: true without I/O. Wireless: true when the receiver says its device is reachable.
  bool QueryLink();

 private:
  enum class Lock { Command, Light, None };
  struct Chunking {
    uint8_t code;
    Lock lock;
    int total;
    uint32_t baseOffset;
    uint8_t chunk;           // 0: the mode's chunkSize
    bool quiet;              // streamed light data: short time-outs, no frame dumps
    bool dropWhenBusy = false;  // streamed light data that another transfer makes lose its turn
  };

  int RunTransaction(bool quiet, const uint8_t* request, std::size_t requestLength, uint8_t* reply,
                     std::size_t replyLength, uint32_t* count);
  int Single(uint8_t code, uint8_t* reply = nullptr);
  // The one chunking routine behind every block command: `source` for writes, `destination`
  // for reads (either may be null).
  int Chunked(const Chunking& how, const uint8_t* source, uint8_t* destination);
  std::mutex* LockFor(Lock lock);  // nullptr for Lock::None
  // The device lock file of the active interface, found once per interface path.
  std::string ExchangeLockPath();

  hid::HidBackend& backend_;
  std::mutex lockPathMutex_;
  std::string lockPathOf_;  // the interface path lockPath_ belongs to
  std::string lockPath_;

  HidChannel wired_;
  HidChannel receiver_;
  std::mutex ioLock_;
  std::mutex commandLock_;
  std::mutex lightLock_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> lightHold_{false};
  std::atomic<bool> wireless_{false};
  std::atomic<int> inFlight_{0};
  std::atomic<uint8_t> chunkSize_{kWirelessChunk};
  std::atomic<uint16_t> transferSize_{kMaxTransferSize};
  std::mutex timeoutsMutex_;
  Timeouts timeouts_;
};

}  // namespace skarvel
