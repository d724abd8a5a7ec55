/*
 * Builds interface paths in the backend form and takes the node part back out of them.
 */
#include "hid/HidBackend.h"

#include <cstdio>

namespace skarvel::hid {

std::string MakeInterfacePath(const std::string& node, uint16_t vendorId, uint16_t productId,
                              uint16_t interfaceNumber, uint16_t collectionNumber,
                              std::size_t collectionCount) {
  char tail[64];
  std::snprintf(tail, sizeof tail, "&vid_%04x&pid_%04x&mi_%02x", vendorId, productId,
                interfaceNumber);
  std::string path = node + tail;
  // A single-collection interface gets no "&col" tag. For example, "/dev/hidraw3" with vendor
  // 0x1234, product 0x5678 and interface 1 becomes "/dev/hidraw3&vid_1234&pid_5678&mi_01".
  if (collectionCount > 1) {
    std::snprintf(tail, sizeof tail, "&col%02x", collectionNumber);
    path += tail;
  }
  return path;
}

std::string NodeOfPath(const std::string& path) {
  // When there is no '&', find gives npos, so the whole path is returned.
  return path.substr(0, path.find('&'));
}

}  // namespace skarvel::hid
