// The scan code of a key pressed in the window. The platform's native code is the evdev code + 8
// (X11 and Wayland); where there is none (offscreen, synthesised events) the Qt key and the
// keypad flag stand in.
#pragma once

#include <optional>

#include "keys/ScanCodes.h"

class QKeyEvent;

namespace skarvel::ui {

// Nothing for keys that have no scan code in the keyboard table.
std::optional<ScanKey> CapturedScanKey(const QKeyEvent& event);

}  // namespace skarvel::ui
