/*
 * Lays out and reads the lighting server's packets. Writer appends little-endian integers,
 * NUL-counted strings and four-byte colours to a growing byte vector. PutSizeAt fills in a block's
 * 32-bit size after the block is written. Reader walks one request body, with every read checking
 * the bytes left first, so a short or lying body makes the read return false rather than read past
 * the end. The public functions combine these into headers, replies (controller descriptions laid
 * out per protocol version) and requests. The mode record, which PutMode writes and GetMode reads
 * with the same version rules, serves both directions.
 */
#include "sdk/SdkProtocol.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace skarvel::sdk {
namespace {

// The first four bytes of every packet's header.
constexpr uint8_t kMagic[4] = {'O', 'R', 'G', 'B'};
// Strings carry a 16-bit length that counts the NUL.
constexpr std::size_t kMaxStringBytes = std::numeric_limits<uint16_t>::max() - 1;

class Writer {
 public:
  void U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Raw(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) bytes_.push_back(b);
  }
  // Counts are 16 bits on the wire; the lists the server builds never come near that.
  void Count(std::size_t n) { U16(static_cast<uint16_t>(std::min<std::size_t>(n, 0xFFFF))); }
  void String(const std::string& s) {
    // Anything longer is cut to kMaxStringBytes, so that the length plus its NUL (65535) still
    // fits the 16-bit field.
    const std::size_t n = std::min(s.size(), kMaxStringBytes);
    U16(static_cast<uint16_t>(n + 1));
    bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    bytes_.push_back(0);
  }
  void Colours(const std::vector<Colour>& colours) {
    Count(colours.size());
    // Writes no more colours than Count could state, so the count and the entries that follow
    // always agree.
    for (std::size_t i = 0; i < colours.size() && i < 0xFFFF; ++i) ColourValue(colours[i]);
  }
  void ColourValue(const Colour& c) {
    bytes_.push_back(c.red);
    bytes_.push_back(c.green);
    bytes_.push_back(c.blue);
    bytes_.push_back(0);
  }
  // The 32-bit size in front of a block, counting itself.
  void PutSizeAt(std::size_t at) {
    // The size runs from `at` to the end and so includes its own four bytes.
    const auto size = static_cast<uint32_t>(bytes_.size() - at);
    for (std::size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  std::size_t size() const { return bytes_.size(); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads within one body; every read fails once the body is exhausted, and stays failed.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> body) : body_(body) {}

  bool U16(uint16_t& v) {
    if (!Have(2)) return false;
    v = static_cast<uint16_t>(body_[at_] | (body_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Have(4)) return false;
    v = 0;
    // Assembles the value from the highest byte down, so the first byte in the body is the lowest.
    for (int i = 3; i >= 0; --i) v = (v << 8) | body_[at_ + static_cast<std::size_t>(i)];
    at_ += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool ColourValue(Colour& c) {
    if (!Have(4)) return false;
    c = Colour{body_[at_], body_[at_ + 1], body_[at_ + 2]};
    at_ += 4;
    return true;
  }
  bool Colours(std::vector<Colour>& colours) {
    uint16_t n = 0;
    // The whole list's length is checked before resizing, so the ColourValue reads in the loop
    // cannot fail. A count of 0 yields an empty list.
    if (!U16(n) || !Have(std::size_t{n} * 4)) return false;
    colours.resize(n);
    for (Colour& c : colours) ColourValue(c);
    return true;
  }
  // A length-prefixed string whose length counts a NUL; the text stops at the first NUL.
  bool String(std::string& s) {
    uint16_t n = 0;
    // The length counts the NUL, but the text ends at the first NUL within it, so embedded NULs
    // cut it short. A length of 0 gives an empty string and consumes nothing.
    if (!U16(n) || !Have(n)) return false;
    const auto* first = reinterpret_cast<const char*>(body_.data() + at_);
    s.assign(first, strnlen(first, n));
    at_ += n;
    return true;
  }
  // The 32-bit size a request body begins with: it counts itself and may not claim more than the
  // body holds. The reads after it stay within it.
  bool Size() {
    uint32_t size = 0;
    // Later reads are limited to the claimed size. The four size bytes already read stay counted,
    // because the body is cut from its start.
    if (!U32(size) || size < 4 || size > body_.size()) return false;
    body_ = body_.first(size);
    return true;
  }

 private:
  bool Have(std::size_t n) const { return body_.size() - at_ >= n; }

  std::span<const uint8_t> body_;
  std::size_t at_ = 0;
};

void PutMode(Writer& w, const Mode& m, uint32_t version) {
  w.String(m.name);
  w.I32(m.value);
  w.U32(m.flags);
  w.U32(m.speedMin);
  w.U32(m.speedMax);
  // Brightness bounds sit between the speed bounds and the colour counts, and brightness sits
  // after speed. Both appear only from version 3, which is why GetMode checks the version at the
  // same points.
  if (version >= 3) {
    w.U32(m.brightnessMin);
    w.U32(m.brightnessMax);
  }
  w.U32(m.coloursMin);
  w.U32(m.coloursMax);
  w.U32(m.speed);
  if (version >= 3) w.U32(m.brightness);
  w.U32(m.direction);
  w.U32(m.colourMode);
  w.Colours(m.colours);
}

bool GetMode(Reader& r, Mode& m, uint32_t version) {
  if (!r.String(m.name) || !r.I32(m.value) || !r.U32(m.flags) || !r.U32(m.speedMin) ||
      !r.U32(m.speedMax)) {
    return false;
  }
  if (version >= 3 && (!r.U32(m.brightnessMin) || !r.U32(m.brightnessMax))) return false;
  if (!r.U32(m.coloursMin) || !r.U32(m.coloursMax) || !r.U32(m.speed)) return false;
  if (version >= 3 && !r.U32(m.brightness)) return false;
  return r.U32(m.direction) && r.U32(m.colourMode) && r.Colours(m.colours);
}

void PutZone(Writer& w, const Zone& z, uint32_t version) {
  w.String(z.name);
  w.I32(z.type);
  w.U32(z.ledCount);
  // The LED count is written three times: as the zone's count, its minimum and its maximum.
  w.U32(z.ledCount);
  w.U32(z.ledCount);
  const std::size_t places = std::size_t{z.matrixHeight} * z.matrixWidth;
  // A matrix map is sent only when it fills every place. Its 16-bit length covers the two
  // dimensions and four bytes per place: a 6-by-23 map gives 8 + 4 × 138 = 560.
  if (z.type == ZoneType::kMatrix && places > 0 && z.matrix.size() == places) {
    w.U16(static_cast<uint16_t>(8 + 4 * places));
    w.U32(z.matrixHeight);
    w.U32(z.matrixWidth);
    for (uint32_t led : z.matrix) w.U32(led);
  } else {
    w.U16(0);
  }
  if (version >= 4) w.U16(0);  // no segments
  if (version >= 5) w.U32(0);  // no zone flags
}

}  // namespace

HeaderCheck ReadHeader(std::span<const uint8_t> bytes, Header& header, uint32_t maxBody) {
  if (bytes.size() < kHeaderSize) return HeaderCheck::kIncomplete;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return HeaderCheck::kNotOurs;
  // The 16-byte minimum was checked above, so the three reads from the twelve bytes after the
  // magic cannot fail.
  Reader r(bytes.subspan(4, 12));
  r.U32(header.controller);
  r.U32(header.packetId);
  r.U32(header.size);
  return header.size > maxBody ? HeaderCheck::kTooLarge : HeaderCheck::kOk;
}

std::vector<uint8_t> Packet(uint32_t controller, uint32_t packetId,
                            std::span<const uint8_t> body) {
  Writer w;
  w.Raw(kMagic);
  w.U32(controller);
  w.U32(packetId);
  w.U32(static_cast<uint32_t>(body.size()));
  w.Raw(body);
  return w.Take();
}

std::vector<uint8_t> UInt32Body(uint32_t value) {
  Writer w;
  w.U32(value);
  return w.Take();
}

std::vector<uint8_t> ControllerBody(const Controller& c, uint32_t version) {
  Writer w;
  w.U32(0);  // the size, put in last
  w.I32(c.type);
  w.String(c.name);
  // The vendor string exists only from version 1, and the trailing alternative-name count and
  // flags only from version 5; every other field is written for all versions.
  if (version >= 1) w.String(c.vendor);
  w.String(c.description);
  w.String(c.version);
  w.String(c.serial);
  w.String(c.location);
  w.Count(c.modes.size());
  w.I32(c.activeMode);
  for (const Mode& m : c.modes) PutMode(w, m, version);
  w.Count(c.zones.size());
  for (const Zone& z : c.zones) PutZone(w, z, version);
  w.Count(c.ledNames.size());
  for (std::size_t i = 0; i < c.ledNames.size(); ++i) {
    w.String(c.ledNames[i]);
    // Each LED's value is its position in ledNames, which lists all zones' LEDs in order.
    w.U32(static_cast<uint32_t>(i));  // the LED's value: its index
  }
  w.Colours(c.colours);
  if (version >= 5) {
    w.U16(0);  // no alternative LED names
    w.U32(c.flags);
  }
  w.PutSizeAt(0);
  return w.Take();
}

std::vector<uint8_t> EmptyListBody() {
  Writer w;
  // The size, 6, counts its own four bytes and the two-byte count of 0.
  w.U32(6);
  w.U16(0);
  return w.Take();
}

std::optional<uint32_t> ReadUInt32Body(std::span<const uint8_t> body) {
  Reader r(body);
  uint32_t v = 0;
  // Only a body of exactly four bytes is accepted, so trailing bytes also make the read fail.
  if (body.size() != 4 || !r.U32(v)) return std::nullopt;
  return v;
}

bool ReadStringBody(std::span<const uint8_t> body, std::size_t maxLength, std::string& text) {
  const auto nul = std::find(body.begin(), body.end(), uint8_t{0});
  if (nul == body.end()) return false;
  // The text stops at the first NUL and is then cut to maxLength bytes.
  const auto length = std::min<std::size_t>(static_cast<std::size_t>(nul - body.begin()), maxLength);
  text.assign(reinterpret_cast<const char*>(body.data()), length);
  return true;
}

bool ReadUpdateLeds(std::span<const uint8_t> body, LedUpdate& update) {
  Reader r(body);
  // The body starts with its own size, and the colours must fit within it.
  return r.Size() && r.Colours(update.colours);
}

bool ReadUpdateZoneLeds(std::span<const uint8_t> body, LedUpdate& update) {
  Reader r(body);
  return r.Size() && r.U32(update.zone) && r.Colours(update.colours);
}

bool ReadUpdateSingleLed(std::span<const uint8_t> body, SingleLed& update) {
  Reader r(body);
  // This request has no size prefix: exactly four bytes of LED index and four of colour, so any
  // other length fails.
  return body.size() == 8 && r.I32(update.led) && r.ColourValue(update.colour);
}

bool ReadUpdateMode(std::span<const uint8_t> body, uint32_t version, ModeUpdate& update) {
  Reader r(body);
  // The index is read before the mode, within the body's stated size; what the mode record holds
  // depends on `version`.
  return r.Size() && r.I32(update.index) && GetMode(r, update.mode, version);
}

std::vector<uint8_t> UpdateModeBody(int32_t index, const Mode& mode, uint32_t version) {
  Writer w;
  // The size placeholder is filled in by PutSizeAt once the index and mode are written;
  // UpdateLedsBody below does the same.
  w.U32(0);
  w.I32(index);
  PutMode(w, mode, version);
  w.PutSizeAt(0);
  return w.Take();
}

std::vector<uint8_t> UpdateLedsBody(std::span<const Colour> colours) {
  Writer w;
  w.U32(0);
  w.Colours(std::vector<Colour>(colours.begin(), colours.end()));
  w.PutSizeAt(0);
  return w.Take();
}

}  // namespace skarvel::sdk
