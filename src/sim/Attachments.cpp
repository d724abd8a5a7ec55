/*
 * Gives each way of attaching a device a fixed record of USB identity, display name and interface
 * list, read by attachment through InfoOf. The table is indexed by the enum's integer value, so
 * its rows must stay in enum order. Wired and receiver attachments of one product point at the
 * same interface list.
 */
#include "sim/Attachments.h"

namespace skarvel::sim {

namespace {

// The spans in kAttachmentInfos refer to these arrays, whose static storage keeps those spans
// valid for the whole run.
constexpr const UsbInterface* kMouseInterfaces[] = {&kBootMouseInterface, &kCompositeInterface};
constexpr const UsbInterface* kKeyboardInterfaces[] = {&kBootKeyboardInterface,
                                                       &kCompositeInterface};
// The mouse pad's lighting keys report like a keyboard.
constexpr const UsbInterface* kMousePadInterfaces[] = {&kBootKeyboardInterface,
                                                       &kCompositeInterface};
constexpr const UsbInterface* kHeadsetInterfaces[] = {&kHeadsetInterface};

// Indexed by Attachment.
const std::array<AttachmentInfo, kAttachmentCount> kAttachmentInfos = {{
    {Attachment::MouseWired, Product::Mouse, 0x05AC, 0x024F, 0x0105, false, "mouse (cable)",
     kMouseInterfaces},
    {Attachment::MouseReceiver, Product::Mouse, 0x320F, 0x221D, 0x0210, true, "mouse receiver",
     kMouseInterfaces},
    {Attachment::KeyboardWired, Product::Keyboard, 0x320F, 0x5000, 0x0120, false,
     "keyboard (cable)", kKeyboardInterfaces},
    {Attachment::KeyboardReceiver, Product::Keyboard, 0x320F, 0x50A9, 0x0210, true,
     "keyboard receiver", kKeyboardInterfaces},
    {Attachment::MousePad, Product::MousePad, 0x320F, 0x1004, 0x0101, false, "mouse pad",
     kMousePadInterfaces},
    {Attachment::Headset, Product::Headset, 0x0C76, 0x1630, 0x0100, false, "headset",
     kHeadsetInterfaces},
}};

}  // namespace

const AttachmentInfo& InfoOf(Attachment attachment) {
  // IndexOf casts the enum to its integer, so KeyboardWired (2) reads the third row.
  return kAttachmentInfos[IndexOf(attachment)];
}

}  // namespace skarvel::sim
