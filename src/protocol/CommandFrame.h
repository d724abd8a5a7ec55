// The 64-byte vendor report of the command protocol, in both directions.
//
//   byte 0      report ID, always 4
//   bytes 1, 2  checksum: the sum of bytes 3..63 as unsigned bytes, low byte first
//   byte 3      command code (echoed in the reply; 0xAA from a receiver whose device is away)
//   byte 4      data length of this frame
//   bytes 5, 6  offset of the first data byte inside the addressed device block, low byte first
//   byte 7      status: 0 in a request; in a reply 0xFF or 0xFE when the device refused
//   bytes 8..63 up to 56 data bytes, zero behind the last one
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace skarvel {

namespace CommandCode {
constexpr uint8_t BeginConfig = 0x01;
constexpr uint8_t EndConfig = 0x02;
constexpr uint8_t ReadDeviceInfo = 0x03;
constexpr uint8_t ReadConfig = 0x05;
constexpr uint8_t WriteConfig = 0x06;
constexpr uint8_t ReadKeyTable = 0x07;
constexpr uint8_t WriteKeyTable = 0x09;
constexpr uint8_t ReadKeyColors = 0x0A;
constexpr uint8_t WriteKeyColors = 0x0B;
constexpr uint8_t WriteLightFrame = 0x12;
constexpr uint8_t WriteMacroBlock = 0x15;
constexpr uint8_t WriteShootBlock = 0x17;
constexpr uint8_t ReadStatus = 0x1A;
constexpr uint8_t ReadKeyLightMap = 0x1B;
constexpr uint8_t RestoreLight = 0x1C;
constexpr uint8_t QueryLink = 0xAA;
}  // namespace CommandCode

// Result codes of the command layer.
namespace CommandResult {
constexpr int Success = 1;
constexpr int NothingDone = 0;      // channel not opened, or no reply read
constexpr int NotWritten = -1;      // the request could not be written
constexpr int Unreachable = -101;   // the receiver answered that its device is away
constexpr int Refused = -102;       // reply status 0xFF
constexpr int RefusedOther = -103;  // reply status 0xFE
constexpr int BadPage = -201;       // a whole-block write asked for a page other than 0
}  // namespace CommandResult

constexpr uint8_t kStatusRefused = 0xFF;
constexpr uint8_t kStatusRefusedOther = 0xFE;
constexpr uint8_t kUnreachableCode = 0xAA;

struct CommandFrame {
  static constexpr std::size_t kSize = 64;
  static constexpr std::size_t kMaxData = 56;
  static constexpr uint8_t kReportId = 4;

  enum Field : std::size_t {
    ReportId = 0,
    ChecksumLow = 1,
    ChecksumHigh = 2,
    Code = 3,
    Length = 4,
    OffsetLow = 5,
    OffsetHigh = 6,
    Status = 7,
    Data = 8,
  };

  std::array<uint8_t, kSize> bytes{};

  // A sealed request: report ID, code, length, offset (cut to 16 bits), the data bytes (at most
  // 56; `data` may be null for a read), zero fill, then the checksum.
  static CommandFrame Request(uint8_t code, uint8_t length, uint32_t offset,
                              const uint8_t* data = nullptr);

  // The sum of bytes 3..63 of a 64-byte frame.
  static uint16_t Checksum(const uint8_t* frame);
  // Computes the checksum into bytes 1 and 2; the last step of building a frame.
  void Seal();

  uint8_t code() const { return bytes[Code]; }
  uint8_t length() const { return bytes[Length]; }
  uint16_t offset() const {
    return static_cast<uint16_t>(bytes[OffsetLow] | bytes[OffsetHigh] << 8);
  }
  uint8_t status() const { return bytes[Status]; }
  const uint8_t* data() const { return bytes.data() + Data; }
};
static_assert(sizeof(CommandFrame) == CommandFrame::kSize);

}  // namespace skarvel
