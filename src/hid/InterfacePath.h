// InterfacePath: the name of one HID top-level collection, as the backends give it and the
// catalogue reads it:
//
//   <node>&vid_VVVV&pid_PPPP&mi_II[&colCC]
//
// The node names the device (/dev/hidraw3, or a virtual device's node); vendor and product IDs
// and the USB interface number follow in hexadecimal; "&colCC" (1-based) only when the interface
// has more than one top-level collection. Parsing finds the tags in any case and reads the
// hexadecimal digits behind each; a tag that is missing reads as 0, and of a longer number only
// the low 16 bits count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skarvel::hid {

struct InterfacePath {
  std::string node;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t interfaceNumber = 0;
  uint16_t collectionNumber = 0;  // 0: the interface has one collection and the path no tag

  // The path of one collection; the "&col" tag is written when collectionCount > 1.
  static std::string Format(std::string_view node, uint16_t vendorId, uint16_t productId,
                            uint16_t interfaceNumber, uint16_t collectionNumber,
                            std::size_t collectionCount);
  static InterfacePath Parse(std::string_view path);
};

}  // namespace skarvel::hid
