/*
 * Sends fixed-size command frames over the wired or the wireless HID interface and reads the reply
 * that answers each one. Transact and TransactQuiet take the exchange lock, then RunTransaction
 * holds ioLock_ across draining, writing and reading. Chunked splits a transfer into frames of one
 * chunk each, giving each frame its byte offset. Around each frame it takes the command or light
 * mutex, and it turns the reply's status byte into a result. Single sends one command without
 * data. The public Read and Write methods only choose the code, lock, length, offset and chunk
 * passed to Chunked.
 */
#include "protocol/CommandChannel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "platform/Diagnostics.h"

namespace skarvel {
namespace {

// Keeps the in-flight count for the lifetime of one transaction.
class InFlight {
 public:
  // The destructor decrements the count, so every return path of RunTransaction restores it.
  explicit InFlight(std::atomic<int>& count) : count_(count) { ++count_; }
  ~InFlight() { --count_; }

 private:
  std::atomic<int>& count_;
};

// The reply's status byte as a result code: the one place where status bytes are looked at.
int StatusResult(const uint8_t* reply) {
  // Any status byte other than the two refusal values counts as success.
  switch (reply[CommandFrame::Status]) {
    case kStatusRefused:
      return CommandResult::Refused;
    case kStatusRefusedOther:
      return CommandResult::RefusedOther;
    default:
      return CommandResult::Success;
  }
}

}  // namespace

CommandChannel::Exchange::Exchange(CommandChannel& channel, ExchangeLock::Wait wait)
    : lock_(channel.ExchangeLockPath(), wait) {}

CommandChannel::CommandChannel(hid::HidBackend& backend)
    : wired_(backend), receiver_(backend), backend_(backend) {}

// The lock path is cached per device path and asked of the backend again only when the active
// interface's path changes. An empty device path gives an empty lock path. The mutex guards the
// cache against concurrent callers.
std::string CommandChannel::ExchangeLockPath() {
  const std::string path = (wireless_ ? receiver_ : wired_).devicePath();
  std::lock_guard<std::mutex> lock(lockPathMutex_);
  if (path != lockPathOf_) {
    lockPath_ = path.empty() ? std::string() : backend_.ExchangeLockPath(path);
    lockPathOf_ = path;
  }
  return lockPath_;
}

CommandChannel::~CommandChannel() {
  // Cleared first, so any transaction that starts after this point returns NothingDone.
  opened_ = false;
  wired_.Close();
  receiver_.Close();
}

void CommandChannel::SetConnectionMode(int mode) {
  // Mode 2 means wireless; any other value means wired. The chunk size set here is the one Chunked
  // uses when a transfer gives no chunk of its own.
  if (mode == 2) {
    wireless_ = true;
    chunkSize_ = kWirelessChunk;
  } else {
    wireless_ = false;
    chunkSize_ = kWiredChunk;
  }
}

int CommandChannel::SetTransferSize(unsigned size) {
  const uint16_t value = static_cast<uint16_t>(size);
  // Returns 1 when the size is accepted. A value above kMaxTransferSize returns 0 and leaves the
  // transfer size unchanged.
  if (value > kMaxTransferSize) return 0;
  transferSize_ = value;
  return 1;
}

void CommandChannel::SetTimeouts(const Timeouts& timeouts) {
  std::lock_guard<std::mutex> lock(timeoutsMutex_);
  timeouts_ = timeouts;
}

int CommandChannel::Transact(const uint8_t* request, std::size_t requestLength, uint8_t* reply,
                             std::size_t replyLength, uint32_t* count) {
  Exchange exchange(*this);
  return RunTransaction(false, request, requestLength, reply, replyLength, count);
}

int CommandChannel::TransactQuiet(const uint8_t* request, std::size_t requestLength, uint8_t* reply,
                                  std::size_t replyLength, uint32_t* count) {
  // The quiet variant uses the quiet timeouts and logs neither the request nor the reply.
  Exchange exchange(*this);
  return RunTransaction(true, request, requestLength, reply, replyLength, count);
}

int CommandChannel::RunTransaction(bool quiet, const uint8_t* request, std::size_t requestLength,
                                   uint8_t* reply, std::size_t replyLength, uint32_t* count) {
  InFlight inFlight(inFlight_);
  // Zeroed first, so the caller sees 0 even when the channel is not open.
  if (count != nullptr) *count = 0;
  if (!opened_) return CommandResult::NothingDone;

  std::array<uint8_t, CommandFrame::kSize> frame{};
  // The request goes into a zeroed full-size frame: a shorter request is padded with zeros, and a
  // longer one is cut to kSize.
  std::copy_n(request, std::min(requestLength, frame.size()), frame.begin());
  std::array<uint8_t, CommandFrame::kSize> answer{};

  // wireless_ is read once, so the timeout and the interface chosen always belong to the same
  // connection mode.
  const bool wireless = wireless_;
  int timeout;
  {
    std::lock_guard<std::mutex> lock(timeoutsMutex_);
    timeout = quiet ? (wireless ? timeouts_.quietWireless : timeouts_.quietWired)
                    : (wireless ? timeouts_.wireless : timeouts_.wired);
  }
  HidChannel& iface = wireless ? receiver_ : wired_;

  if (!quiet) {
    DiagLine("命令");
    DiagFrame(frame.data(), frame.size());
  }

  int result = CommandResult::NothingDone;
  uint32_t lastCount = 0;
  {
    // The write and its reads form one exchange: holding ioLock across both keeps another
    // thread's request from landing between them and taking this one's reply.
    std::lock_guard<std::mutex> io(ioLock_);
    // A reply that came after its own request timed out must not pass for this one's.
    iface.DrainInput();
    if (iface.Write(frame.data(), frame.size(), nullptr, timeout) != 1) {
      result = CommandResult::NotWritten;
    } else {
      // At most two reads. A reply carrying the request's code ends the loop with that read's
      // result. On wireless, the unreachable code ends it with Unreachable.
      for (int attempt = 0; attempt < 2; ++attempt) {
        answer.fill(0);
        const int read = iface.Read(answer.data(), answer.size(), &lastCount, timeout);
        if (answer[CommandFrame::Code] == frame[CommandFrame::Code]) {
          result = read;
          break;
        }
        if (wireless && answer[CommandFrame::Code] == kUnreachableCode) {
          result = CommandResult::Unreachable;
          break;
        }
        // After the second read its result stands, whatever code it carried.
        result = read;
      }
    }
  }

  if (!quiet && result != CommandResult::NotWritten) {
    DiagLine("返回");
    DiagFrame(answer.data(), answer.size());
  }
  // The caller's buffer receives the last answer even on failure. After a failed write that answer
  // is all zeros.
  if (reply != nullptr) std::copy_n(answer.begin(), std::min(replyLength, answer.size()), reply);
  if (count != nullptr) *count = lastCount;
  return result;
}

std::mutex* CommandChannel::LockFor(Lock lock) {
  switch (lock) {
    case Lock::Command:
      return &commandLock_;
    case Lock::Light:
      return &lightLock_;
    case Lock::None:
      break;
  }
  // Lock::None maps to no mutex, so Chunked runs the frame without one.
  return nullptr;
}

int CommandChannel::Chunked(const Chunking& how, const uint8_t* source, uint8_t* destination) {
  // For example, a total of 100 with a step of 56 gives two frames: 56 bytes at offset baseOffset
  // and 44 bytes at baseOffset + 56.
  const int step = how.chunk != 0 ? how.chunk : chunkSize_.load();
  // Streamed light data does not wait for another program's exchange either: the frame is lost.
  const Exchange exchange(*this, how.dropWhenBusy ? ExchangeLock::Wait::DontWait
                                                 : ExchangeLock::Wait::Block);
  // Not getting the exchange lock is reported as success: the light data is dropped rather than
  // returned as an error.
  if (!exchange.Held()) {
    DiagLine("放弃灯光数据");
    return CommandResult::Success;
  }
  std::array<uint8_t, CommandFrame::kSize> reply{};
  // A total of zero or less sends no frame and returns Success.
  for (int position = 0; position < how.total; position += step) {
    const int length = position + step < how.total ? step : how.total - position;
    const uint32_t offset = how.baseOffset + static_cast<uint32_t>(position);
    const CommandFrame frame =
        CommandFrame::Request(how.code, static_cast<uint8_t>(length), offset,
                              source != nullptr ? source + position : nullptr);
    // A light animation never waits behind a configuration transfer: it loses the chunk.
    if (how.dropWhenBusy && busy()) {
      DiagLine("放弃灯光数据");
      continue;
    }
    int result;
    {
      std::unique_lock<std::mutex> lock;
      // The mutex is taken per frame, not per transfer, so other threads' commands using the same
      // mutex can run between the chunks of one transfer.
      if (std::mutex* m = LockFor(how.lock)) lock = std::unique_lock<std::mutex>(*m);
      result = RunTransaction(how.quiet, frame.bytes.data(), frame.bytes.size(),
                              reply.data(), reply.size(), nullptr);
    }
    // A transport success still depends on the status byte. The first failing frame stops the
    // transfer, and earlier chunks stay sent and copied.
    if (result == CommandResult::Success) result = StatusResult(reply.data());
    if (result != CommandResult::Success) return result;
    if (destination != nullptr) {
      // Each chunk's answer starts at CommandFrame::Data and lands at the same position in the
      // destination as in the transfer.
      std::copy_n(reply.begin() + CommandFrame::Data, length, destination + position);
    }
  }
  return CommandResult::Success;
}

// The caller's reply buffer receives the whole frame (CommandFrame::kSize bytes). A transport
// error is returned as it is; otherwise the result comes from the status byte.
int CommandChannel::Single(uint8_t code, uint8_t* reply) {
  const CommandFrame frame = CommandFrame::Request(code, 0, 0);
  std::array<uint8_t, CommandFrame::kSize> answer{};
  int result;
  {
    const Exchange exchange(*this);
    std::lock_guard<std::mutex> lock(commandLock_);
    result =
        Transact(frame.bytes.data(), frame.bytes.size(), answer.data(), answer.size(), nullptr);
  }
  if (reply != nullptr) std::copy(answer.begin(), answer.end(), reply);
  return result == CommandResult::Success ? StatusResult(answer.data()) : result;
}

int CommandChannel::BeginConfig() {
  return Single(CommandCode::BeginConfig);
}

int CommandChannel::EndConfig(int /*ignored*/) {
  // Waits 10 ms before sending; the argument plays no part.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Single(CommandCode::EndConfig);
}

int CommandChannel::RestoreLight() {
  return Single(CommandCode::RestoreLight);
}

int CommandChannel::ReadDeviceInfo(uint8_t* destination) {
  std::array<uint8_t, kDeviceInfoSize> info{};
  // The fields are, in order: code, lock, total length, base offset, chunk (0 means the
  // connection's chunk size) and quiet. The destination is written only when the whole read
  // succeeds.
  const int result =
      Chunked({CommandCode::ReadDeviceInfo, Lock::Command, kDeviceInfoSize, 0, 0, false}, nullptr,
              info.data());
  if (result == CommandResult::Success) std::copy(info.begin(), info.end(), destination);
  return result;
}

int CommandChannel::WriteKeyTable(const uint8_t* source, int page) {
  // Only page 0 is accepted, so the offset is always 0.
  if (page != 0) return CommandResult::BadPage;
  return Chunked({CommandCode::WriteKeyTable, Lock::Command, transferSize_.load(),
                  static_cast<uint32_t>(page) * 512u, 0, false},
                 source, nullptr);
}

int CommandChannel::ReadKeyTable(uint8_t* destination) {
  return Chunked({CommandCode::ReadKeyTable, Lock::Command, transferSize_.load(), 0, 0, false},
                 nullptr, destination);
}

int CommandChannel::ReadKeyLightMap(uint8_t* destination) {
  // The light map's total length is a third of the transfer size: 512 gives 170 bytes.
  return Chunked(
      {CommandCode::ReadKeyLightMap, Lock::Command, transferSize_.load() / 3, 0, 0, false}, nullptr,
      destination);
}

int CommandChannel::ReadKeyColors(uint8_t* destination, int count, int page, int pageSize) {
  // The offset is page times page size: page 2 with 128-byte pages starts at 256.
  return Chunked({CommandCode::ReadKeyColors, Lock::Command, count,
                  static_cast<uint32_t>(page * pageSize), 0, false},
                 nullptr, destination);
}

int CommandChannel::WriteKeyColors(const uint8_t* source, int count, int page, int pageSize) {
  return Chunked({CommandCode::WriteKeyColors, Lock::Light, count,
                  static_cast<uint32_t>(page * pageSize), 0, false},
                 source, nullptr);
}

int CommandChannel::WriteLightFrame(const uint8_t* source, int count, bool waitForTurn) {
  // Light frames are quiet. Unless the caller waits its turn, they are dropped when busy or when
  // the exchange lock is taken.
  return Chunked({CommandCode::WriteLightFrame, Lock::Light, count, 0, 0, true, !waitForTurn},
                 source, nullptr);
}

int CommandChannel::WriteMacroBlock(const uint8_t* source, int count) {
  return Chunked({CommandCode::WriteMacroBlock, Lock::Command, count, 0, 0, false}, source,
                 nullptr);
}

int CommandChannel::WriteShootBlock(const uint8_t* source, int count) {
  // No mutex, and always the wired chunk size, whatever the connection mode.
  return Chunked({CommandCode::WriteShootBlock, Lock::None, count, 0, kWiredChunk, false}, source,
                 nullptr);
}

int CommandChannel::WriteConfig(const uint8_t* source, int count, int baseOffset) {
  return Chunked(
      {CommandCode::WriteConfig, Lock::Command, count, static_cast<uint32_t>(baseOffset), 0, false},
      source, nullptr);
}

int CommandChannel::ReadConfig(uint8_t* destination, int count, int baseOffset) {
  return Chunked(
      {CommandCode::ReadConfig, Lock::Command, count, static_cast<uint32_t>(baseOffset), 0, false},
      nullptr, destination);
}

int CommandChannel::ReadStatus(uint8_t* destination, int count, int offset) {
  // One frame whatever the count: the status block is never longer than one chunk.
  const int length = std::clamp(count, 0, static_cast<int>(CommandFrame::kMaxData));
  return Chunked({CommandCode::ReadStatus, Lock::Command, length, static_cast<uint32_t>(offset),
                  CommandFrame::kMaxData, false},
                 nullptr, destination);
}

bool CommandChannel::QueryLink() {
  // A wired connection always reports a link. A wireless one reports true only when the reply's
  // data byte is 0xFF.
  if (!wireless_) return true;
  std::array<uint8_t, CommandFrame::kSize> reply{};
  if (Single(CommandCode::QueryLink, reply.data()) != CommandResult::Success) return false;
  return reply[CommandFrame::Data] == 0xFF;
}

}  // namespace skarvel
