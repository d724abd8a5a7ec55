#include "keys/ScanCodes.h"

#include <linux/input-event-codes.h>

namespace skarvel {
namespace {

struct EvdevScan {
  int evdev;
  ScanKey scan;
};

// Keys past the range where evdev and set-1 codes coincide, with the scan code and extended flag
// the keyboard table recognises them by.
constexpr EvdevScan kEvdevBeyondSet1[] = {
    {KEY_RO, {0x73, false}},
    {KEY_KATAKANAHIRAGANA, {0x70, false}},
    {KEY_HENKAN, {0x79, false}},
    {KEY_MUHENKAN, {0x7B, false}},
    {KEY_KPENTER, {0x1C, true}},
    {KEY_RIGHTCTRL, {0x1D, true}},
    {KEY_KPSLASH, {0x35, true}},
    {KEY_SYSRQ, {0x37, true}},
    {KEY_RIGHTALT, {0x38, true}},
    {KEY_HOME, {0x47, true}},
    {KEY_UP, {0x48, true}},
    {KEY_PAGEUP, {0x49, true}},
    {KEY_LEFT, {0x4B, true}},
    {KEY_RIGHT, {0x4D, true}},
    {KEY_END, {0x4F, true}},
    {KEY_DOWN, {0x50, true}},
    {KEY_PAGEDOWN, {0x51, true}},
    {KEY_INSERT, {0x52, true}},
    {KEY_DELETE, {0x53, true}},
    {KEY_PAUSE, {0x45, false}},
    {KEY_KPCOMMA, {0x7E, false}},
    // Hangul is the HID usage LANG1, Hanja LANG2.
    {KEY_HANGEUL, {0x72, false}},
    {KEY_HANJA, {0x71, false}},
    {KEY_YEN, {0x7D, false}},
    {KEY_LEFTMETA, {0x5B, true}},
    {KEY_RIGHTMETA, {0x5C, true}},
    {KEY_COMPOSE, {0x5D, true}},
};

}  // namespace

std::optional<ScanKey> ScanOfEvdev(int code) {
  // Up to F12 an evdev code is the set-1 code of the same key. Right Shift and Num Lock are
  // extended keys for the keyboard table although their set-1 codes carry no prefix.
  if (code >= KEY_ESC && code <= KEY_F12) {
    return ScanKey{static_cast<uint8_t>(code), code == KEY_RIGHTSHIFT || code == KEY_NUMLOCK};
  }
  for (const EvdevScan& e : kEvdevBeyondSet1) {
    if (e.evdev == code) return e.scan;
  }
  return std::nullopt;
}

}  // namespace skarvel
