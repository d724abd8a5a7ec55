/*
 * Checks InterfacePath::Parse against tagged paths in both letter cases, with missing tags and
 * with malformed digits, and checks that Format writes such paths and that Parse reads them back.
 * Parse splits the node off at the first '&' and reads each tag's hexadecimal number into its
 * field, leaving a missing tag at zero.
 */
#include "hid/InterfacePath.h"

#include <gtest/gtest.h>

namespace skarvel::hid {
namespace {

struct ParseCase {
  const char* path;
  const char* node;
  uint16_t vendor, product, interfaceNumber, collection;
};

TEST(InterfacePath, ParsingReadsTaggedHexNumbersCaseInsensitively) {
  const ParseCase cases[] = {
      {"/dev/hidraw1&vid_05ac&pid_024f&mi_01&col04", "/dev/hidraw1", 0x05AC, 0x024F, 1, 4},
      {"/dev/hidraw2&VID_320F&PID_024F&MI_01&COL03", "/dev/hidraw2", 0x320F, 0x024F, 1, 3},
      {"/dev/hidraw3&vid_0c76&pid_1630&mi_03", "/dev/hidraw3", 0x0C76, 0x1630, 3, 0},
      {"/dev/hidraw0", "/dev/hidraw0", 0, 0, 0, 0},
      // Digits stop at the first other character; more than four digits keep the low 16 bits.
      {"n&vid_12345&pid_zz&mi_1g&col", "n", 0x2345, 0, 1, 0},
      {"", "", 0, 0, 0, 0},
  };
  // SCOPED_TRACE puts the path into any failure message, so a failing row of the table can be
  // identified.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const InterfacePath parsed = InterfacePath::Parse(c.path);
    EXPECT_EQ(parsed.node, c.node);
    EXPECT_EQ(parsed.vendorId, c.vendor);
    EXPECT_EQ(parsed.productId, c.product);
    EXPECT_EQ(parsed.interfaceNumber, c.interfaceNumber);
    EXPECT_EQ(parsed.collectionNumber, c.collection);
  }
}

TEST(InterfacePath, FormatWritesTheCollectionTagOnlyForSeveralCollectionsAndParsesBack) {
  // A last argument of 1 leaves the collection tag out, while 5 with collection 4 writes "&col04".
  EXPECT_EQ(InterfacePath::Format("/dev/hidraw3", 0x0C76, 0x1630, 3, 1, 1),
            "/dev/hidraw3&vid_0c76&pid_1630&mi_03");
  const std::string path = InterfacePath::Format("/dev/hidraw1", 0x05AC, 0x024F, 1, 4, 5);
  EXPECT_EQ(path, "/dev/hidraw1&vid_05ac&pid_024f&mi_01&col04");
  const InterfacePath parsed = InterfacePath::Parse(path);
  EXPECT_EQ(parsed.node, "/dev/hidraw1");
  EXPECT_EQ(parsed.collectionNumber, 4);
  // A number wider than two digits is written whole, not cut.
  EXPECT_EQ(InterfacePath::Parse(InterfacePath::Format("x", 1, 2, 0x1ff, 0x123, 2)).collectionNumber,
            0x123);
}

}  // namespace
}  // namespace skarvel::hid
