// The keys of a keyboard as the key tables know them: a set-1 scan code with its extended flag,
// found from the Linux input layer's key code (evdev), which is what X11, Wayland and the input
// devices report.
#pragma once

#include <cstdint>
#include <optional>

namespace skarvel {

struct ScanKey {
  uint8_t code = 0;
  bool extended = false;
  friend bool operator==(const ScanKey&, const ScanKey&) = default;
};

// The scan code of an evdev key code (KEY_A, KEY_RIGHTCTRL, ...); nothing for keys that have no
// scan code in the keyboard table.
std::optional<ScanKey> ScanOfEvdev(int code);

}  // namespace skarvel
