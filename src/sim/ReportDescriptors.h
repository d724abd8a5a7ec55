// The USB HID interfaces of the emulated products: the report descriptors their firmware reports,
// the output reports each interface accepts and which reports carry the command protocol, the
// headset's LED reports and the notifications.
#pragma once

#include <cstdint>
#include <span>

namespace skarvel::sim {

// One output report an interface accepts. `length` counts the report ID byte on interfaces with
// report IDs; on an interface without IDs it is the whole report (reportId is then 0).
struct OutputReport {
  uint8_t reportId = 0;
  uint8_t length = 0;
};

struct UsbInterface {
  uint16_t number = 0;  // bInterfaceNumber
  std::span<const uint8_t> descriptor;
  uint16_t collectionCount = 0;  // top-level collections in `descriptor`
  bool usesReportIds = false;
  std::span<const OutputReport> outputs;
  uint8_t commandReportId = 0;  // 64-byte command frames and replies; 0: none
  uint8_t ledReportId = 0;      // the headset's LED output reports; 0: none
  uint8_t notifyReportId = 0;   // consumer-control input reports (notifications); 0: none
};

// Interface 0 of the mice: a boot mouse, one collection, no report IDs.
extern const UsbInterface kBootMouseInterface;
// Interface 0 of the keyboards and the mouse pad: a boot keyboard, one collection, no report IDs.
extern const UsbInterface kBootKeyboardInterface;
// Interface 1 of every product but the headset: keyboard (ID 1), system control (ID 2),
// consumer control (ID 3, notifications) and the vendor collection (ID 4, command frames).
extern const UsbInterface kCompositeInterface;
// The headset's only HID interface (number 3): one consumer-control collection that carries
// consumer keys and notifications (ID 1), command frames (ID 4) and LED output reports (ID 0xFF).
extern const UsbInterface kHeadsetInterface;

}  // namespace skarvel::sim
