#include "sim/ReportDescriptors.h"

#include <array>

namespace skarvel::sim {

namespace {

// The classic boot-protocol mouse: five buttons, relative X, Y and wheel of one byte each.
constexpr uint8_t kBootMouseDescriptor[] = {
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x02,  // Usage (Mouse)
    0xA1, 0x01,  // Collection (Application)
    0x09, 0x01,  //   Usage (Pointer)
    0xA1, 0x00,  //   Collection (Physical)
    0x05, 0x09,  //     Usage Page (Button)
    0x19, 0x01,  //     Usage Minimum (1)
    0x29, 0x05,  //     Usage Maximum (5)
    0x15, 0x00,  //     Logical Minimum (0)
    0x25, 0x01,  //     Logical Maximum (1)
    0x95, 0x05,  //     Report Count (5)
    0x75, 0x01,  //     Report Size (1)
    0x81, 0x02,  //     Input (Data, Variable, Absolute)
    0x95, 0x01,  //     Report Count (1)
    0x75, 0x03,  //     Report Size (3)
    0x81, 0x01,  //     Input (Constant): pads the buttons to a byte
    0x05, 0x01,  //     Usage Page (Generic Desktop)
    0x09, 0x30,  //     Usage (X)
    0x09, 0x31,  //     Usage (Y)
    0x09, 0x38,  //     Usage (Wheel)
    0x15, 0x81,  //     Logical Minimum (-127)
    0x25, 0x7F,  //     Logical Maximum (127)
    0x75, 0x08,  //     Report Size (8)
    0x95, 0x03,  //     Report Count (3)
    0x81, 0x06,  //     Input (Data, Variable, Relative)
    0xC0,        //   End Collection
    0xC0,        // End Collection
};

// The boot-protocol keyboard: modifier bits, a reserved byte, five LED outputs and six key slots.
constexpr uint8_t kBootKeyboardDescriptor[] = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xA1, 0x01,        // Collection (Application)
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0xE0,        //   Usage Minimum (Left Control)
    0x29, 0xE7,        //   Usage Maximum (Right GUI)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x08,        //   Report Count (8)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): modifiers
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x08,        //   Report Size (8)
    0x81, 0x01,        //   Input (Constant): reserved byte
    0x05, 0x08,        //   Usage Page (LEDs)
    0x19, 0x01,        //   Usage Minimum (Num Lock)
    0x29, 0x05,        //   Usage Maximum (Kana)
    0x95, 0x05,        //   Report Count (5)
    0x75, 0x01,        //   Report Size (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x03,        //   Report Size (3)
    0x91, 0x01,        //   Output (Constant): pads the LEDs to a byte
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0x00,        //   Usage Minimum (0)
    0x2A, 0xFF, 0x00,  //   Usage Maximum (0xFF)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x06,        //   Report Count (6)
    0x81, 0x00,        //   Input (Data, Array, Absolute): six key slots
    0xC0,              // End Collection
};

// Interface 1, shared by the mice, the keyboards and the mouse pad (one chip family). The
// consumer collection carries one 16-bit array slot over the whole usage range because the
// firmware sends its notification codes (0x0401, 0x10?X, ...) through it, not only media keys.
// The global items are repeated in every collection on purpose: a collection must not depend on
// what the one before it left in the parser's state.
constexpr uint8_t kCompositeDescriptor[] = {
    // col01: keys beyond the boot report, one bit per usage (n-key rollover)
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0xE0,        //   Usage Minimum (Left Control)
    0x29, 0xE7,        //   Usage Maximum (Right GUI)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x08,        //   Report Count (8)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): modifiers
    0x19, 0x00,        //   Usage Minimum (0)
    0x29, 0x7F,        //   Usage Maximum (0x7F)
    0x96, 0x80, 0x00,  //   Report Count (128)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): key bitmap
    0x05, 0x08,        //   Usage Page (LEDs)
    0x19, 0x01,        //   Usage Minimum (Num Lock)
    0x29, 0x05,        //   Usage Maximum (Kana)
    0x95, 0x05,        //   Report Count (5)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x03,        //   Report Size (3)
    0x91, 0x01,        //   Output (Constant): pads the LEDs to a byte
    0xC0,              // End Collection

    // col02: system control
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x80,  // Usage (System Control)
    0xA1, 0x01,  // Collection (Application)
    0x85, 0x02,  //   Report ID (2)
    0x19, 0x81,  //   Usage Minimum (System Power Down)
    0x29, 0x83,  //   Usage Maximum (System Wake Up)
    0x15, 0x00,  //   Logical Minimum (0)
    0x25, 0x01,  //   Logical Maximum (1)
    0x75, 0x01,  //   Report Size (1)
    0x95, 0x03,  //   Report Count (3)
    0x81, 0x02,  //   Input (Data, Variable, Absolute)
    0x95, 0x05,  //   Report Count (5)
    0x81, 0x01,  //   Input (Constant): pads to a byte
    0xC0,        // End Collection

    // col03: consumer control, media keys and notification codes
    0x05, 0x0C,                    // Usage Page (Consumer)
    0x09, 0x01,                    // Usage (Consumer Control)
    0xA1, 0x01,                    // Collection (Application)
    0x85, 0x03,                    //   Report ID (3)
    0x15, 0x00,                    //   Logical Minimum (0)
    0x27, 0xFF, 0xFF, 0x00, 0x00,  //   Logical Maximum (0xFFFF): four bytes, so not negative
    0x19, 0x00,                    //   Usage Minimum (0)
    0x2A, 0xFF, 0xFF,              //   Usage Maximum (0xFFFF)
    0x75, 0x10,                    //   Report Size (16)
    0x95, 0x01,                    //   Report Count (1)
    0x81, 0x00,                    //   Input (Data, Array, Absolute)
    0xC0,                          // End Collection

    // col04: the vendor collection of the command protocol
    0x06, 0x1C, 0xFF,  // Usage Page (vendor 0xFF1C)
    0x09, 0x92,        // Usage (0x92)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x04,        //   Report ID (4)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x3F,        //   Report Count (63)
    0x09, 0x01,        //   Usage (vendor 1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): replies
    0x09, 0x02,        //   Usage (vendor 2)
    0x91, 0x02,        //   Output (Data, Variable, Absolute): requests
    0xC0,              // End Collection
};

// The headset's interface: the CM6533 exposes a single consumer-control collection, and the
// vendor reports live inside it.
constexpr uint8_t kHeadsetDescriptor[] = {
    0x05, 0x0C,                    // Usage Page (Consumer)
    0x09, 0x01,                    // Usage (Consumer Control)
    0xA1, 0x01,                    // Collection (Application)
    0x85, 0x01,                    //   Report ID (1)
    0x15, 0x00,                    //   Logical Minimum (0)
    0x27, 0xFF, 0xFF, 0x00, 0x00,  //   Logical Maximum (0xFFFF)
    0x19, 0x00,                    //   Usage Minimum (0)
    0x2A, 0xFF, 0xFF,              //   Usage Maximum (0xFFFF)
    0x75, 0x10,                    //   Report Size (16)
    0x95, 0x01,                    //   Report Count (1)
    0x81, 0x00,                    //   Input (Data, Array, Absolute): keys and notifications
    0x85, 0x04,                    //   Report ID (4)
    0x06, 0x1C, 0xFF,              //   Usage Page (vendor 0xFF1C)
    0x15, 0x00,                    //   Logical Minimum (0)
    0x26, 0xFF, 0x00,              //   Logical Maximum (255)
    0x75, 0x08,                    //   Report Size (8)
    0x95, 0x3F,                    //   Report Count (63)
    0x09, 0x93,                    //   Usage (vendor 0x93)
    0x81, 0x02,                    //   Input (Data, Variable, Absolute): replies
    0x09, 0x94,                    //   Usage (vendor 0x94)
    0x91, 0x02,                    //   Output (Data, Variable, Absolute): requests
    0x85, 0xFF,                    //   Report ID (0xFF)
    0x95, 0x10,                    //   Report Count (16)
    0x09, 0x95,                    //   Usage (vendor 0x95)
    0x91, 0x02,                    //   Output (Data, Variable, Absolute): LED values
    0xC0,                          // End Collection
};

constexpr std::array<OutputReport, 1> kBootKeyboardOutputs = {{{0, 1}}};
constexpr std::array<OutputReport, 2> kCompositeOutputs = {{{1, 2}, {4, 64}}};
constexpr std::array<OutputReport, 2> kHeadsetOutputs = {{{4, 64}, {0xFF, 17}}};

}  // namespace

const UsbInterface kBootMouseInterface{
    .number = 0,
    .descriptor = kBootMouseDescriptor,
    .collectionCount = 1,
    .usesReportIds = false,
    .outputs = {},
};

const UsbInterface kBootKeyboardInterface{
    .number = 0,
    .descriptor = kBootKeyboardDescriptor,
    .collectionCount = 1,
    .usesReportIds = false,
    .outputs = kBootKeyboardOutputs,
};

const UsbInterface kCompositeInterface{
    .number = 1,
    .descriptor = kCompositeDescriptor,
    .collectionCount = 4,
    .usesReportIds = true,
    .outputs = kCompositeOutputs,
    .commandReportId = 4,
    .notifyReportId = 3,
};

const UsbInterface kHeadsetInterface{
    .number = 3,
    .descriptor = kHeadsetDescriptor,
    .collectionCount = 1,
    .usesReportIds = true,
    .outputs = kHeadsetOutputs,
    .commandReportId = 4,
    .ledReportId = 0xFF,
    .notifyReportId = 1,
};

}  // namespace skarvel::sim
