/*
 * Formats and parses interface paths of the form node&vid_&pid_&mi_[&col]. Format writes
 * fixed-width hexadecimal, and Parse finds each tag anywhere in the path and reads its digits,
 * with 0 for any tag that is missing.
 */
#include "hid/InterfacePath.h"

#include <cctype>
#include <limits>

#include "platform/Hex.h"

namespace skarvel::hid {
namespace {

// The hexadecimal number behind the first case-insensitive occurrence of `tag`; 0 without one.
uint16_t TaggedNumber(std::string_view path, std::string_view tag) {
  // Every starting position is tried, and the first match wins. The tag must be given in lower
  // case, because only the path characters are lowered.
  for (std::size_t at = 0; at + tag.size() <= path.size(); ++at) {
    bool match = true;
    for (std::size_t i = 0; i < tag.size() && match; ++i) {
      match = std::tolower(static_cast<unsigned char>(path[at + i])) == tag[i];
    }
    if (!match) continue;
    uint64_t value = 0;
    hex::ParseLeading(path.substr(at + tag.size()), value, std::numeric_limits<std::size_t>::max());
    // Only the low 16 bits are kept; for example, digits worth 0x12345 give 0x2345.
    return static_cast<uint16_t>(value);
  }
  return 0;
}

std::string TwoOrMoreDigits(uint16_t value) {
  // Values up to 0xFF get two digits and larger ones get four; for example, 0x100 gets four.
  return hex::Format(value, value > 0xFF ? 4 : 2);
}

}  // namespace

std::string InterfacePath::Format(std::string_view node, uint16_t vendorId, uint16_t productId,
                                  uint16_t interfaceNumber, uint16_t collectionNumber,
                                  std::size_t collectionCount) {
  std::string path(node);
  path += "&vid_" + hex::Format(vendorId, 4) + "&pid_" + hex::Format(productId, 4) + "&mi_" +
          TwoOrMoreDigits(interfaceNumber);
  if (collectionCount > 1) path += "&col" + TwoOrMoreDigits(collectionNumber);
  return path;
}

InterfacePath InterfacePath::Parse(std::string_view path) {
  InterfacePath parsed;
  parsed.node = std::string(path.substr(0, path.find('&')));
  parsed.vendorId = TaggedNumber(path, "vid_");
  parsed.productId = TaggedNumber(path, "pid_");
  // The leading '&' cannot match inside the node part, because that part ends at the first '&'.
  parsed.interfaceNumber = TaggedNumber(path, "&mi_");
  parsed.collectionNumber = TaggedNumber(path, "&col");
  return parsed;
}

}  // namespace skarvel::hid
