/*
 * Builds the sealed 64-byte request frames of the command protocol. Request fills the header
 * fields and up to 56 data bytes, and Seal then stores the checksum of bytes 3..63, so sealing
 * must come after every other byte is set.
 */
#include "protocol/CommandFrame.h"

#include <algorithm>

namespace skarvel {

uint16_t CommandFrame::Checksum(const uint8_t* frame) {
  uint32_t sum = 0;
  for (std::size_t i = Code; i < kSize; ++i) sum += frame[i];
  return static_cast<uint16_t>(sum);  // 61 x 255 fits: nothing is lost
}

void CommandFrame::Seal() {
  const uint16_t sum = Checksum(bytes.data());
  bytes[ChecksumLow] = static_cast<uint8_t>(sum & 0xFF);
  bytes[ChecksumHigh] = static_cast<uint8_t>(sum >> 8);
}

CommandFrame CommandFrame::Request(uint8_t code, uint8_t length, uint32_t offset,
                                   const uint8_t* data) {
  CommandFrame frame;
  frame.bytes[ReportId] = kReportId;
  frame.bytes[Code] = code;
  frame.bytes[Length] = length;
  frame.bytes[OffsetLow] = static_cast<uint8_t>(offset & 0xFF);
  frame.bytes[OffsetHigh] = static_cast<uint8_t>((offset >> 8) & 0xFF);
  frame.bytes[Status] = 0;
  if (data != nullptr) {
    // A length above 56 still goes into the header byte, but only 56 data bytes are copied; the
    // rest of the data area stays zero.
    std::copy_n(data, std::min<std::size_t>(length, kMaxData), frame.bytes.begin() + Data);
  }
  frame.Seal();
  return frame;
}

}  // namespace skarvel
