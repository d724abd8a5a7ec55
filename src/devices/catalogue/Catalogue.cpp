/*
 * Holds the compiled-in catalogue tables as function-local statics, along with the lookups over
 * them. SupportedInterfaceTable gives the rows that the scanner copies as its live slots, so a
 * row's index is also its slot index, and its partner indices point into the same table. The kind,
 * page and product-version tables are fixed arrays read by index or through FindKindRow. The
 * finders search linearly and return the first match, and KindOfTypeCode folds wired and receiver
 * type codes into one DeviceKind.
 */
#include "devices/catalogue/Catalogue.h"

namespace skarvel {
namespace {

// Builds one table row with inUse left at 0 and path left empty, so every row copied into a live
// slot starts out free by the scanner's IsFree test.
DeviceCatalogEntry Row(uint16_t vid, uint16_t pid, uint16_t mi, uint16_t col, uint16_t type,
                       uint16_t role, uint16_t page, uint16_t usage, uint16_t hasPartner,
                       uint16_t partner) {
  DeviceCatalogEntry e;
  e.vendorId = vid;
  e.productId = pid;
  e.interfaceNumber = mi;
  e.collectionNumber = col;
  e.typeCode = type;
  e.role = role;
  e.usagePage = page;
  e.usage = usage;
  e.hasPartner = hasPartner;
  e.partnerIndex = partner;
  return e;
}

}  // namespace

const InterfaceSlots& SupportedInterfaceTable() {
  using namespace DeviceTypeCode;
  constexpr uint16_t P = InterfaceRole::Primary;
  constexpr uint16_t S = InterfaceRole::Secondary;
  // Each product has a primary row on collection 4 with the vendor usage page and a secondary row
  // on collection 3 with the consumer page; the headset has only a primary on interface 3,
  // collection 0. partnerIndex links the wired and receiver rows of one line by role: row 0 names
  // 2 and row 2 names 0, and row 5 names 7 and row 7 names 5. Reordering rows changes slot indices
  // and breaks these links.
  static const InterfaceSlots table = {
      Row(0x320F, 0x5000, 1, 4, KeyboardWired, P, 0xFF1C, 0x92, 1, 2),
      Row(0x320F, 0x5000, 1, 3, KeyboardWired, S, 0x000C, 0x01, 1, 3),
      Row(0x320F, 0x50A9, 1, 4, KeyboardReceiver, P, 0xFF1C, 0x92, 1, 0),
      Row(0x320F, 0x50A9, 1, 3, KeyboardReceiver, S, 0x000C, 0x01, 1, 1),
      Row(0x05AC, 0x024F, 1, 4, MouseWired, P, 0xFF1C, 0x92, 1, 6),
      Row(0x05AC, 0x024F, 1, 3, MouseWired, S, 0x000C, 0x01, 1, 7),
      Row(0x320F, 0x221D, 1, 4, MouseReceiver, P, 0xFF1C, 0x92, 1, 4),
      Row(0x320F, 0x221D, 1, 3, MouseReceiver, S, 0x000C, 0x01, 1, 5),
      Row(0x320F, 0x1004, 1, 4, MousePad, P, 0xFF1C, 0x92, 0, 0),
      Row(0x320F, 0x1004, 1, 3, MousePad, S, 0x000C, 0x01, 0, 0),
      Row(0x0C76, 0x1630, 3, 0, Headset, P, 0x000C, 0x01, 0, 0),
  };
  return table;
}

const std::array<DeviceKindInfo, kKindCount>& DeviceKindTable() {
  constexpr std::string_view layout = "XML\\CustomControlXML\\DeviceOption.xml";
  constexpr std::string_view group = "tab_header_device";
  constexpr std::string_view power = "device_power_switch";
  // Rows stand in DeviceKind order (mouse 0, keyboard 1, mouse pad 2, headset 3) and carry the
  // wired type codes. So FindKindRow(0x05AC, 0x024F, 2, 0) gives 0, while the same product with
  // receiver code 6 gives -1.
  static const std::array<DeviceKindInfo, kKindCount> table = {{
      {layout, group, power, "mouse", {0, 0, 0}, 1, 0x05AC, 0x024F, 2, 0},
      {layout, group, power, "keyboard", {1, 1, -1}, 0, 0x320F, 0x5000, 1, 0},
      {layout, group, power, "MousePad", {2, 2, 1}, 2, 0x320F, 0x1004, 3, 0},
      {layout, group, power, "HD", {3, 3, -1}, 3, 0x0C76, 0x1630, 7, 0},
  }};
  return table;
}

const std::array<DevicePageInfo, kKindCount>& DevicePageTable() {
  // Rows follow the kind table's order, as their layout file names show, and logoLedIndex is -1 in
  // every row.
  static const std::array<DevicePageInfo, kKindCount> table = {{
      {15, 11, 1, -1, "XML\\DeviceXml\\mousedevice.xml", "dulvo_light"},
      {126, 126, 0, -1, "XML\\DeviceXml\\keyboarddevice.xml", "dulvo_light"},
      {15, 0, 0, -1, "XML\\DeviceXml\\mousepaddevice.xml", "dulvo_light"},
      {13, 0, 0, -1, "XML\\DeviceXml\\hs6533device.xml", "dulvo_light"},
  }};
  return table;
}

const std::array<ProductVersionInfo, 4>& ProductVersionTable() {
  static const std::array<ProductVersionInfo, 4> table = {{
      {1, 1, 0, "DULVO", "TQ20M05C", "MS", "MS", ""},
      {1, 1, 0, "DULVO", "TQ20M04C", "QX400-RGB", "QX400-RGB", ""},
      {2, 1, 0, "DULVO", "TQ20M02C_1", "NX12", "NX12", ""},
      {0, 1, 0, "DULVO", "ALL", "ZL3", "AP", "V1.0.0.0"},
  }};
  return table;
}

// Compares only vendor, product, type code and role, not the interface or collection numbers. For
// example, (0x320F, 0x50A9, KeyboardReceiver, Secondary) walks past rows 0 to 2 and returns 3.
int FindInterfaceRow(uint16_t vendorId, uint16_t productId, uint16_t typeCode, uint16_t role) {
  const auto& table = SupportedInterfaceTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& row = table[i];
    if (row.vendorId == vendorId && row.productId == productId && row.typeCode == typeCode &&
        row.role == role) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int FindKindRow(int32_t vendorId, int32_t productId, int32_t typeCode, int32_t variant) {
  const auto& table = DeviceKindTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& row = table[i];
    if (row.vendorId == vendorId && row.productId == productId && row.typeCode == typeCode &&
        row.variant == variant) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Because the live-state fields are left out, a claimed slot still compares equal to the table row
// it was copied from.
bool SameInterface(const DeviceCatalogEntry& a, const DeviceCatalogEntry& b) {
  return a.vendorId == b.vendorId && a.productId == b.productId &&
         a.interfaceNumber == b.interfaceNumber && a.collectionNumber == b.collectionNumber &&
         a.typeCode == b.typeCode && a.role == b.role && a.usagePage == b.usagePage &&
         a.usage == b.usage;
}

// On false, kind is left as the caller passed it, so callers must check the result before reading
// kind.
bool KindOfTypeCode(uint16_t typeCode, DeviceKind& kind) {
  switch (typeCode) {
    case DeviceTypeCode::KeyboardWired:
    case DeviceTypeCode::KeyboardReceiver:
      kind = DeviceKind::Keyboard;
      return true;
    case DeviceTypeCode::MouseWired:
    case DeviceTypeCode::MouseReceiver:
      kind = DeviceKind::Mouse;
      return true;
    case DeviceTypeCode::MousePad:
      kind = DeviceKind::MousePad;
      return true;
    case DeviceTypeCode::Headset:
      kind = DeviceKind::Headset;
      return true;
    default:
      return false;
  }
}

}  // namespace skarvel
