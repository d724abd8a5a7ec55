// The device catalogue: the constant tables of supported interfaces, device kinds, device pages
// and product versions, the parsing of HID interface paths and the identity rule of an interface.
//
// The tables are compiled in and never change; the main window and the command-line tool copy
// the supported-interface table into live slots (DeviceCatalogEntry::inUse and path filled at
// run time).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace skarvel {

enum class DeviceKind : int { Mouse = 0, Keyboard = 1, MousePad = 2, Headset = 3 };

// How a product is attached; selects the device class and, for receivers, the command interface.
namespace DeviceTypeCode {
constexpr uint16_t KeyboardWired = 1;
constexpr uint16_t MouseWired = 2;
constexpr uint16_t MousePad = 3;
constexpr uint16_t MouseReceiver = 6;
constexpr uint16_t Headset = 7;
constexpr uint16_t KeyboardReceiver = 9;
}  // namespace DeviceTypeCode

namespace InterfaceRole {
constexpr uint16_t Primary = 0;
constexpr uint16_t Secondary = 255;
}  // namespace InterfaceRole

constexpr uint16_t kVendorUsagePage = 0xFF1C;
constexpr uint16_t kVendorUsage = 0x92;
constexpr uint16_t kConsumerUsagePage = 0x000C;
constexpr uint16_t kConsumerUsage = 0x01;

// One supported interface: a row of the constant table, or a live slot of discovery.
struct DeviceCatalogEntry {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t interfaceNumber = 0;
  uint16_t collectionNumber = 0;
  uint16_t typeCode = 0;
  uint16_t role = 0;
  uint16_t inUse = 0;
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint16_t hasPartner = 0;
  uint16_t partnerIndex = 0;
  std::string path;
};

constexpr std::size_t kInterfaceCount = 11;
using InterfaceSlots = std::array<DeviceCatalogEntry, kInterfaceCount>;

// The supported-interface table in row order (row index = live slot index).
const InterfaceSlots& SupportedInterfaceTable();

struct DeviceKindInfo {
  std::string_view optionLayout;
  std::string_view optionGroup;
  std::string_view powerSwitchName;
  std::string_view kindName;
  int32_t reserved[3];
  int32_t modelIndex;
  int32_t vendorId;
  int32_t productId;
  int32_t typeCode;
  int32_t variant;
};

struct DevicePageInfo {
  int32_t ledCount;
  int32_t keyCount;
  int32_t hasPowerIndicator;
  int32_t logoLedIndex;
  std::string_view pageLayout;
  std::string_view lightFileBase;
};

struct ProductVersionInfo {
  int32_t updateKind;
  int32_t updateFlag;
  int32_t currentVersion;
  std::string_view brand;
  std::string_view modelCode;
  std::string_view modelName;
  std::string_view displayName;
  std::string_view versionText;
};

constexpr std::size_t kKindCount = 4;
const std::array<DeviceKindInfo, kKindCount>& DeviceKindTable();
const std::array<DevicePageInfo, kKindCount>& DevicePageTable();
const std::array<ProductVersionInfo, 4>& ProductVersionTable();

// Index of the first supported-interface row with these values, or -1.
int FindInterfaceRow(uint16_t vendorId, uint16_t productId, uint16_t typeCode, uint16_t role);

// Index of the first kind row with these values, or -1.
int FindKindRow(int32_t vendorId, int32_t productId, int32_t typeCode, int32_t variant);

// The identity of an interface: every field but inUse, hasPartner, partnerIndex and path.
bool SameInterface(const DeviceCatalogEntry& a, const DeviceCatalogEntry& b);

// Kind of a type code (1/9 keyboard, 2/6 mouse, 3 mouse pad, 7 headset); false for other codes.
bool KindOfTypeCode(uint16_t typeCode, DeviceKind& kind);

// True for the type codes of an attachment through a 2.4 GHz receiver (6 and 9).
constexpr bool IsReceiverTypeCode(uint16_t typeCode) {
  return typeCode == DeviceTypeCode::MouseReceiver || typeCode == DeviceTypeCode::KeyboardReceiver;
}

}  // namespace skarvel
