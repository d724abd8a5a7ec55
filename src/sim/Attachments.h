// What the virtual bus can have plugged in: four products, six ways of attaching them.
//
// A product is one piece of firmware with one memory. The mouse and the keyboard can each be
// attached by cable and through their 2.4 GHz receiver; both attachments reach the same firmware.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sim/ReportDescriptors.h"

namespace skarvel::sim {

enum class Attachment : int {
  MouseWired = 0,
  MouseReceiver,
  KeyboardWired,
  KeyboardReceiver,
  MousePad,
  Headset,
};
constexpr std::size_t kAttachmentCount = 6;

enum class Product : int { Mouse = 0, Keyboard, MousePad, Headset };
constexpr std::size_t kProductCount = 4;

constexpr std::array<Attachment, kAttachmentCount> kAllAttachments = {
    Attachment::MouseWired,       Attachment::MouseReceiver, Attachment::KeyboardWired,
    Attachment::KeyboardReceiver, Attachment::MousePad,      Attachment::Headset,
};
constexpr std::array<Product, kProductCount> kAllProducts = {Product::Mouse, Product::Keyboard,
                                                             Product::MousePad, Product::Headset};

struct AttachmentInfo {
  Attachment attachment;
  Product product;
  uint16_t vendorId;
  uint16_t productId;
  uint16_t version;  // bcdDevice
  bool receiver;     // a 2.4 GHz receiver: the device behind it can be out of reach
  std::string_view name;
  std::span<const UsbInterface* const> interfaces;
};

const AttachmentInfo& InfoOf(Attachment attachment);

constexpr Product ProductOf(Attachment attachment) {
  switch (attachment) {
    case Attachment::MouseWired:
    case Attachment::MouseReceiver:
      return Product::Mouse;
    case Attachment::KeyboardWired:
    case Attachment::KeyboardReceiver:
      return Product::Keyboard;
    case Attachment::MousePad:
      return Product::MousePad;
    case Attachment::Headset:
      break;
  }
  return Product::Headset;
}

constexpr bool IsReceiver(Attachment attachment) {
  return attachment == Attachment::MouseReceiver || attachment == Attachment::KeyboardReceiver;
}

constexpr std::size_t IndexOf(Attachment attachment) {
  return static_cast<std::size_t>(attachment);
}
constexpr std::size_t IndexOf(Product product) {
  return static_cast<std::size_t>(product);
}

}  // namespace skarvel::sim
