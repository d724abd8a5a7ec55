// The firmware of one emulated product: answers command frames over its memory blocks and takes
// the headset's LED reports.
//
// One dispatcher serves all four products; what a product lacks (an empty block, no key
// lighting) is rejected with status 0xFF. Not thread-safe: the virtual bus calls it under its
// lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/DeviceMemory.h"

namespace skarvel::sim {

constexpr std::size_t kFrameSize = 64;
constexpr std::size_t kMaxFrameData = 56;
constexpr uint8_t kCommandReportId = 4;
using Frame = std::array<uint8_t, kFrameSize>;

// Byte layout of a command frame, the same for requests and replies.
namespace FrameByte {
constexpr std::size_t kReportId = 0;
constexpr std::size_t kChecksumLow = 1;
constexpr std::size_t kChecksumHigh = 2;
constexpr std::size_t kCode = 3;
constexpr std::size_t kLength = 4;
constexpr std::size_t kOffsetLow = 5;
constexpr std::size_t kOffsetHigh = 6;
constexpr std::size_t kStatus = 7;
constexpr std::size_t kData = 8;
}  // namespace FrameByte

namespace CommandCode {
constexpr uint8_t kBeginConfig = 0x01;
constexpr uint8_t kEndConfig = 0x02;
constexpr uint8_t kReadDeviceInfo = 0x03;
constexpr uint8_t kReadConfig = 0x05;
constexpr uint8_t kWriteConfig = 0x06;
constexpr uint8_t kReadKeyTable = 0x07;
constexpr uint8_t kWriteKeyTable = 0x09;
constexpr uint8_t kReadKeyColors = 0x0A;
constexpr uint8_t kWriteKeyColors = 0x0B;
constexpr uint8_t kWriteLightFrame = 0x12;
constexpr uint8_t kWriteMacroBlock = 0x15;
constexpr uint8_t kWriteShootBlock = 0x17;
constexpr uint8_t kReadStatus = 0x1A;
constexpr uint8_t kReadKeyLightMap = 0x1B;
constexpr uint8_t kRestoreLight = 0x1C;
constexpr uint8_t kQueryLink = 0xAA;
}  // namespace CommandCode

namespace ReplyStatus {
constexpr uint8_t kAccepted = 0x00;
constexpr uint8_t kRejected = 0xFF;
constexpr uint8_t kFailed = 0xFE;  // the firmware's second failure kind (only ever injected)
}  // namespace ReplyStatus

// Code byte of a receiver's answer when the device behind it is out of reach; QueryLink's
// reply carries the same value in its first data byte when the device is reachable.
constexpr uint8_t kUnreachableCode = 0xAA;
constexpr uint8_t kLinkUp = 0xFF;

// The sum of bytes 3 to 63, as unsigned bytes.
uint16_t FrameChecksum(const Frame& frame);
// Stores FrameChecksum in bytes 1 and 2.
void SealFrame(Frame& frame);
// What a receiver sends when its device cannot be reached: report ID, code 0xAA, nothing else.
Frame UnreachableReply();

struct FirmwareCounters {
  uint32_t beginConfig = 0;
  uint32_t endConfig = 0;
  uint32_t restoreLight = 0;
  uint32_t lightFrameChunks = 0;
  uint32_t ledReports = 0;
  bool inConfig = false;  // between BeginConfig and EndConfig
};

class Firmware {
 public:
  explicit Firmware(Product product);

  Product product() const { return product_; }

  // Runs one request (report ID 4, zero-filled to 64 bytes) and returns the reply.
  Frame Execute(const Frame& request);
  // The reply to a request that the firmware refuses without running it.
  static Frame Refuse(const Frame& request, uint8_t status);

  // True when `report` is an LED report this firmware takes (the headset's 17-byte reports).
  bool IsLedReport(const uint8_t* report, std::size_t length) const;
  // Stores the LED values of a report that IsLedReport accepted.
  void ApplyLedReport(const uint8_t* report, std::size_t length);

  DeviceMemory& memory() { return memory_; }
  const DeviceMemory& memory() const { return memory_; }
  const FirmwareCounters& counters() const { return counters_; }

 private:
  Product product_;
  DeviceMemory memory_;
  FirmwareCounters counters_;
};

}  // namespace skarvel::sim
