// The lighting server's packet reader on any bytes a client may send: the stream cut into
// packets as the server cuts it, each body read as every request it could be, in every protocol
// version.
//
// Input: the bytes of one client's connection.
//
// Besides "no crash, no undefined behaviour, no read past a body": a header is either refused or
// announces a body the server takes (at most kMaxRequestBody); what a reader accepts it read
// from within the body (its colours fit the body); and a mode record read back from what the
// server's own writer makes of it is the same record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "sdk/SdkProtocol.h"

namespace skarvel::fuzz {
namespace {

using namespace skarvel::sdk;

void ReadBody(std::span<const uint8_t> body) {
  LedUpdate leds;
  if (ReadUpdateLeds(body, leds)) {
    SKARVEL_FUZZ_CHECK(6 + 4 * leds.colours.size() <= body.size(), "LED colours past the body");
  }
  LedUpdate zone;
  if (ReadUpdateZoneLeds(body, zone)) {
    SKARVEL_FUZZ_CHECK(10 + 4 * zone.colours.size() <= body.size(), "zone colours past the body");
  }
  SingleLed single;
  if (ReadUpdateSingleLed(body, single)) {
    SKARVEL_FUZZ_CHECK(body.size() == 8, "a single LED from a body of another size");
  }
  for (uint32_t version = 0; version <= kNewestProtocol; ++version) {
    ModeUpdate mode;
    if (!ReadUpdateMode(body, version, mode)) continue;
    SKARVEL_FUZZ_CHECK(4 * mode.mode.colours.size() <= body.size(), "mode colours past the body");
    ModeUpdate again;
    SKARVEL_FUZZ_CHECK(ReadUpdateMode(UpdateModeBody(mode.index, mode.mode, version), version, again),
                       "a mode record the writer made is refused");
    SKARVEL_FUZZ_CHECK(again.index == mode.index && again.mode == mode.mode,
                       "a mode record changes on its way through the writer");
  }
  std::string name;
  ReadStringBody(body, 256, name);
  SKARVEL_FUZZ_CHECK(name.size() <= 256, "a client name longer than its limit");
  ReadUInt32Body(body);
}

}  // namespace
}  // namespace skarvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace skarvel::sdk;
  std::span<const uint8_t> rest(data, size);
  while (true) {
    Header header;
    const HeaderCheck check = ReadHeader(rest, header);
    if (check != HeaderCheck::kOk) {
      // The server stops reading the connection here (or waits for more bytes).
      break;
    }
    SKARVEL_FUZZ_CHECK(header.size <= kMaxRequestBody, "a header taken with an oversized body");
    const std::span<const uint8_t> afterHeader = rest.subspan(kHeaderSize);
    const std::size_t bodySize = std::min<std::size_t>(header.size, afterHeader.size());
    // A body cut short is still read: the readers must hold for any length.
    skarvel::fuzz::ReadBody(afterHeader.first(bodySize));
    if (bodySize < header.size) break;
    rest = afterHeader.subspan(bodySize);
  }
  return 0;
}
