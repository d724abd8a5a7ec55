// Host-side helpers for the virtual bus tests: a command-frame builder written independently of
// the firmware, and a connection to one attachment's command interface.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/HidBackend.h"
#include "sim/VirtualBus.h"

namespace skarvel::sim::test {

using Bytes = std::vector<uint8_t>;
using Request = std::array<uint8_t, 64>;

// A request as the host builds it: report ID 4, code, length, offset, data, then the sum of
// bytes 3 to 63 in bytes 1 and 2.
inline Request BuildRequest(uint8_t code, uint16_t offset = 0, const Bytes& data = {},
                            std::optional<uint8_t> length = std::nullopt) {
  Request frame{};
  frame[0] = 4;
  frame[3] = code;
  frame[4] = length.value_or(static_cast<uint8_t>(data.size()));
  frame[5] = static_cast<uint8_t>(offset & 0xFF);
  frame[6] = static_cast<uint8_t>(offset >> 8);
  std::copy(data.begin(), data.end(), frame.begin() + 8);
  unsigned sum = 0;
  for (std::size_t i = 3; i < frame.size(); ++i) sum += frame[i];
  frame[1] = static_cast<uint8_t>(sum & 0xFF);
  frame[2] = static_cast<uint8_t>((sum >> 8) & 0xFF);
  return frame;
}

inline uint8_t Code(const Bytes& reply) {
  return reply.size() > 3 ? reply[3] : 0;
}
inline uint8_t Status(const Bytes& reply) {
  return reply.size() > 7 ? reply[7] : 0;
}
inline Bytes Data(const Bytes& reply, std::size_t n) {
  return Bytes(reply.begin() + 8, reply.begin() + 8 + static_cast<std::ptrdiff_t>(n));
}

// A bytes pattern that differs at every position and from the factory contents.
inline Bytes Pattern(std::size_t n, uint8_t seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i + (i >> 8));
  return bytes;
}

// The path of `attachment` that contains `tag` ("&col04", "&mi_03", ...); empty when none.
inline std::string PathWith(const VirtualBus& bus, Attachment attachment, const std::string& tag) {
  for (const std::string& path : bus.PathsOf(attachment)) {
    if (path.find(tag) != std::string::npos) return path;
  }
  return {};
}

inline std::string CommandPath(const VirtualBus& bus, Attachment attachment) {
  return PathWith(bus, attachment, attachment == Attachment::Headset ? "&mi_03" : "&col04");
}

inline std::unique_ptr<hid::HidHandle> OpenPath(VirtualBus& bus, const std::string& path,
                                                bool read = true, bool write = true) {
  hid::OpenOptions options;
  options.forRead = read;
  options.forWrite = write;
  return bus.Open(path, options);
}

// Reads reports until one with `reportId` arrives; nothing on time-out or failure.
inline std::optional<Bytes> ReadReport(hid::HidHandle& handle, uint8_t reportId,
                                       int timeoutMs = 2000) {
  for (;;) {
    Bytes buffer(64);
    const int n = handle.Read(buffer.data(), buffer.size(), timeoutMs);
    if (n <= 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    if (buffer[0] == reportId) return buffer;
  }
}

// The host end of one attachment's command interface.
class Host {
 public:
  Host(VirtualBus& bus, Attachment attachment)
      : handle_(OpenPath(bus, CommandPath(bus, attachment))) {}

  bool ok() const { return handle_ != nullptr; }
  hid::HidHandle& handle() { return *handle_; }

  bool Send(const Request& request) {
    return handle_->Write(request.data(), request.size(), 1000) == 64;
  }

  // One request and its reply; nothing when the reply does not come.
  std::optional<Bytes> Transact(const Request& request, int timeoutMs = 2000) {
    if (!Send(request)) return std::nullopt;
    return ReadReport(*handle_, 4, timeoutMs);
  }

  // Chunked block write as the host does it; false at the first reply that is missing or not
  // accepted.
  bool WriteBlock(uint8_t code, uint16_t base, const Bytes& data, std::size_t chunk) {
    for (std::size_t p = 0; p < data.size(); p += chunk) {
      const std::size_t n = std::min(chunk, data.size() - p);
      const Bytes part(data.begin() + static_cast<std::ptrdiff_t>(p),
                       data.begin() + static_cast<std::ptrdiff_t>(p + n));
      const auto reply = Transact(BuildRequest(code, static_cast<uint16_t>(base + p), part));
      if (!reply || Code(*reply) != code || Status(*reply) != 0) return false;
    }
    return true;
  }

  std::optional<Bytes> ReadBlock(uint8_t code, uint16_t base, std::size_t size, std::size_t chunk) {
    Bytes out;
    for (std::size_t p = 0; p < size; p += chunk) {
      const std::size_t n = std::min(chunk, size - p);
      const auto reply = Transact(
          BuildRequest(code, static_cast<uint16_t>(base + p), {}, static_cast<uint8_t>(n)));
      if (!reply || Code(*reply) != code || Status(*reply) != 0) return std::nullopt;
      const Bytes part = Data(*reply, n);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }

 private:
  std::unique_ptr<hid::HidHandle> handle_;
};

}  // namespace skarvel::sim::test
