/*
 * Emulates one product's firmware over its DeviceMemory. Execute refuses a request with a foreign
 * report ID, a bad checksum or an unknown code. Otherwise it looks the code up in kCommands and
 * then changes the config state, answers the link query, or copies bytes between the frame and one
 * memory block. Every reply echoes the request header and is sealed last. Headset LED reports take
 * a separate path: IsLedReport checks one, and ApplyLedReport writes one colour component into a
 * run of LEDs. counters_ counts the commands and reports that ran.
 */
#include "sim/Firmware.h"

#include <algorithm>

namespace skarvel::sim {

namespace {

enum class Access { Control, Link, Read, Write };

struct CommandEntry {
  uint8_t code;
  Access access;
  Block block;  // for Read and Write
};

// Each code appears once, so FindCommand's first match is the only one; codes not listed here are
// refused.
constexpr CommandEntry kCommands[] = {
    {CommandCode::kBeginConfig, Access::Control, Block::Config},
    {CommandCode::kEndConfig, Access::Control, Block::Config},
    {CommandCode::kRestoreLight, Access::Control, Block::Config},
    {CommandCode::kQueryLink, Access::Link, Block::Config},
    {CommandCode::kReadDeviceInfo, Access::Read, Block::DeviceInfo},
    {CommandCode::kReadConfig, Access::Read, Block::Config},
    {CommandCode::kWriteConfig, Access::Write, Block::Config},
    {CommandCode::kReadKeyTable, Access::Read, Block::KeyTable},
    {CommandCode::kWriteKeyTable, Access::Write, Block::KeyTable},
    {CommandCode::kReadKeyColors, Access::Read, Block::KeyColors},
    {CommandCode::kWriteKeyColors, Access::Write, Block::KeyColors},
    {CommandCode::kWriteLightFrame, Access::Write, Block::LightFrame},
    {CommandCode::kWriteMacroBlock, Access::Write, Block::MacroArea},
    {CommandCode::kWriteShootBlock, Access::Write, Block::RecoilArea},
    {CommandCode::kReadStatus, Access::Read, Block::Status},
    {CommandCode::kReadKeyLightMap, Access::Read, Block::KeyLightMap},
};

const CommandEntry* FindCommand(uint8_t code) {
  for (const CommandEntry& c : kCommands) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

// The headset's LED report: 0xFF, zone, part, 0, up to seven values, zero fill to 17 bytes.
namespace LedReportByte {
constexpr std::size_t kReportId = 0;
constexpr std::size_t kZone = 1;
constexpr std::size_t kPart = 2;
constexpr std::size_t kValues = 4;
}  // namespace LedReportByte
constexpr std::size_t kLedReportSize = 17;
constexpr uint8_t kLedReportId = 0xFF;
constexpr uint8_t kLedZones[2] = {0x22, 0x44};

// Which colour component of which LEDs a report part carries.
struct LedPart {
  uint8_t code;
  // A pointer to the Rgb member this part sets, so one loop in ApplyLedReport serves red, green
  // and blue.
  uint8_t Rgb::*component;
  std::size_t firstLed;
  std::size_t count;
};
// Parts 0xAA to 0xAC cover LEDs 0 to 6 and parts 0xAD to 0xAF cover LEDs 7 to 12. Values start at
// byte 4, so seven values end at byte 10, inside the 17-byte report.
constexpr LedPart kLedParts[] = {
    {0xAA, &Rgb::red, 0, 7}, {0xAB, &Rgb::green, 0, 7}, {0xAC, &Rgb::blue, 0, 7},
    {0xAD, &Rgb::red, 7, 6}, {0xAE, &Rgb::green, 7, 6}, {0xAF, &Rgb::blue, 7, 6},
};

// Returns 0 for zone byte 0x22, 1 for 0x44 and -1 for any other byte.
int ZoneIndex(uint8_t zone) {
  for (std::size_t i = 0; i < std::size(kLedZones); ++i) {
    if (kLedZones[i] == zone) return static_cast<int>(i);
  }
  return -1;
}

const LedPart* FindLedPart(uint8_t code) {
  for (const LedPart& p : kLedParts) {
    if (p.code == code) return &p;
  }
  return nullptr;
}

// A reply that echoes the request's code, length and offset.
Frame ReplyHeader(const Frame& request, uint8_t status) {
  Frame reply{};
  reply[FrameByte::kReportId] = kCommandReportId;
  reply[FrameByte::kCode] = request[FrameByte::kCode];
  reply[FrameByte::kLength] = request[FrameByte::kLength];
  reply[FrameByte::kOffsetLow] = request[FrameByte::kOffsetLow];
  reply[FrameByte::kOffsetHigh] = request[FrameByte::kOffsetHigh];
  reply[FrameByte::kStatus] = status;
  return reply;
}

}  // namespace

uint16_t FrameChecksum(const Frame& frame) {
  unsigned sum = 0;
  // Byte 0, the report ID, and bytes 1 and 2, the checksum itself, are left out. At most 61 bytes
  // of 255 add up to 15555, so the 16-bit cast never truncates.
  for (std::size_t i = FrameByte::kCode; i < kFrameSize; ++i) sum += frame[i];
  return static_cast<uint16_t>(sum);
}

void SealFrame(Frame& frame) {
  // This must run after every other byte is final, because the status and data bytes are part of
  // the sum.
  const uint16_t sum = FrameChecksum(frame);
  frame[FrameByte::kChecksumLow] = static_cast<uint8_t>(sum & 0xFF);
  frame[FrameByte::kChecksumHigh] = static_cast<uint8_t>(sum >> 8);
}

Frame UnreachableReply() {
  Frame reply{};
  reply[FrameByte::kReportId] = kCommandReportId;
  reply[FrameByte::kCode] = kUnreachableCode;
  return reply;
}

Firmware::Firmware(Product product) : product_(product), memory_(FactoryMemory(product)) {}

// The reply carries only the echoed header and the status, with no data bytes.
Frame Firmware::Refuse(const Frame& request, uint8_t status) {
  Frame reply = ReplyHeader(request, status);
  SealFrame(reply);
  return reply;
}

Frame Firmware::Execute(const Frame& request) {
  const uint16_t carried = static_cast<uint16_t>(request[FrameByte::kChecksumLow] |
                                                 request[FrameByte::kChecksumHigh] << 8);
  const CommandEntry* command = FindCommand(request[FrameByte::kCode]);
  // A refused request changes no memory or counters.
  if (request[FrameByte::kReportId] != kCommandReportId || carried != FrameChecksum(request) ||
      command == nullptr) {
    return Refuse(request, ReplyStatus::kRejected);
  }

  Frame reply = ReplyHeader(request, ReplyStatus::kAccepted);
  const std::size_t length = request[FrameByte::kLength];
  // The offset is little-endian: a low byte of 0x10 and a high byte of 0x01 give 272.
  const std::size_t offset = request[FrameByte::kOffsetLow] |
                             static_cast<std::size_t>(request[FrameByte::kOffsetHigh]) << 8;
  switch (command->access) {
    case Access::Control:
      if (command->code == CommandCode::kBeginConfig) {
        ++counters_.beginConfig;
        counters_.inConfig = true;
      } else if (command->code == CommandCode::kEndConfig) {
        ++counters_.endConfig;
        counters_.inConfig = false;
      } else {
        // Products without key lighting refuse the restore and count nothing.
        if (!TraitsOf(product_).hasKeyLighting) return Refuse(request, ReplyStatus::kRejected);
        ++counters_.restoreLight;
      }
      break;
    case Access::Link:
      reply[FrameByte::kData] = kLinkUp;
      break;
    case Access::Read:
    case Access::Write: {
      std::vector<uint8_t>& block = memory_[command->block];
      // An empty block is one the product lacks. A length above 56 would run past the frame's data
      // area, which starts at byte 8. With offset 272 and length 56, the block needs at least 328
      // bytes.
      if (block.empty() || length > kMaxFrameData || offset + length > block.size()) {
        return Refuse(request, ReplyStatus::kRejected);
      }
      if (command->access == Access::Read) {
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(offset), length,
                    reply.begin() + FrameByte::kData);
      } else {
        std::copy_n(request.begin() + FrameByte::kData, length,
                    block.begin() + static_cast<std::ptrdiff_t>(offset));
        // Only light-frame writes are counted, one per chunk.
        if (command->code == CommandCode::kWriteLightFrame) ++counters_.lightFrameChunks;
      }
      break;
    }
  }
  SealFrame(reply);
  return reply;
}

bool Firmware::IsLedReport(const uint8_t* report, std::size_t length) const {
  return product_ == Product::Headset && length == kLedReportSize &&
         report[LedReportByte::kReportId] == kLedReportId &&
         ZoneIndex(report[LedReportByte::kZone]) >= 0 &&
         FindLedPart(report[LedReportByte::kPart]) != nullptr;
}

void Firmware::ApplyLedReport(const uint8_t* report, std::size_t length) {
  if (!IsLedReport(report, length)) return;
  // ZoneIndex cannot return -1 here, because IsLedReport has already checked the zone.
  auto& zone =
      memory_.headsetLeds[static_cast<std::size_t>(ZoneIndex(report[LedReportByte::kZone]))];
  const LedPart& part = *FindLedPart(report[LedReportByte::kPart]);
  for (std::size_t i = 0; i < part.count; ++i) {
    // For example, part 0xAD with six values sets the red of LEDs 7 to 12 in this zone and leaves
    // green and blue as they were.
    zone[part.firstLed + i].*part.component = report[LedReportByte::kValues + i];
  }
  ++counters_.ledReports;
}

}  // namespace skarvel::sim
