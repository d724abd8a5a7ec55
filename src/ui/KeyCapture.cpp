/*
 * Turns a key pressed in the window into a scan key of the keyboard table. CapturedScanKey prefers
 * the platform's native scan code and subtracts the X11/Wayland offset to get the evdev code,
 * which ScanOfEvdev converts. Only an event with no native code at all falls back to EvdevOfQtKey.
 * That function maps the Qt key and its keypad flag to an evdev code through the tables and short
 * arithmetic runs, and it returns 0 when it knows no code.
 */
#include "ui/KeyCapture.h"

#include <linux/input-event-codes.h>

#include <QKeyEvent>

namespace skarvel::ui {
namespace {

struct QtKeyEvdev {
  int key;
  int evdev;
};

// Evdev numbers letters by their place on the keyboard, not alphabetically, so they cannot be
// computed from an offset. This table is indexed by key - Qt::Key_A instead, so Qt::Key_C gives
// index 2 and KEY_C.
constexpr int kLetterEvdev[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

// Keys of the main block by their Qt key; shifted symbols name the key they are typed with (US
// layout), which is all a synthesised event without a native code can tell.
constexpr QtKeyEvdev kQtMainKeys[] = {
    {Qt::Key_0, KEY_0},
    {Qt::Key_Minus, KEY_MINUS},
    {Qt::Key_Underscore, KEY_MINUS},
    {Qt::Key_Equal, KEY_EQUAL},
    {Qt::Key_Plus, KEY_EQUAL},
    {Qt::Key_BracketLeft, KEY_LEFTBRACE},
    {Qt::Key_BraceLeft, KEY_LEFTBRACE},
    {Qt::Key_BracketRight, KEY_RIGHTBRACE},
    {Qt::Key_BraceRight, KEY_RIGHTBRACE},
    {Qt::Key_Backslash, KEY_BACKSLASH},
    {Qt::Key_Bar, KEY_BACKSLASH},
    {Qt::Key_Semicolon, KEY_SEMICOLON},
    {Qt::Key_Colon, KEY_SEMICOLON},
    {Qt::Key_Apostrophe, KEY_APOSTROPHE},
    {Qt::Key_QuoteDbl, KEY_APOSTROPHE},
    {Qt::Key_QuoteLeft, KEY_GRAVE},
    {Qt::Key_AsciiTilde, KEY_GRAVE},
    {Qt::Key_Comma, KEY_COMMA},
    {Qt::Key_Less, KEY_COMMA},
    {Qt::Key_Period, KEY_DOT},
    {Qt::Key_Greater, KEY_DOT},
    {Qt::Key_Slash, KEY_SLASH},
    {Qt::Key_Question, KEY_SLASH},
    {Qt::Key_Exclam, KEY_1},
    {Qt::Key_At, KEY_2},
    {Qt::Key_NumberSign, KEY_3},
    {Qt::Key_Dollar, KEY_4},
    {Qt::Key_Percent, KEY_5},
    {Qt::Key_AsciiCircum, KEY_6},
    {Qt::Key_Ampersand, KEY_7},
    {Qt::Key_Asterisk, KEY_8},
    {Qt::Key_ParenLeft, KEY_9},
    {Qt::Key_ParenRight, KEY_0},
    {Qt::Key_Return, KEY_ENTER},
    {Qt::Key_Enter, KEY_KPENTER},
    {Qt::Key_Escape, KEY_ESC},
    {Qt::Key_Backspace, KEY_BACKSPACE},
    {Qt::Key_Tab, KEY_TAB},
    {Qt::Key_Backtab, KEY_TAB},
    {Qt::Key_Space, KEY_SPACE},
    {Qt::Key_CapsLock, KEY_CAPSLOCK},
    {Qt::Key_F11, KEY_F11},
    {Qt::Key_F12, KEY_F12},
    {Qt::Key_Print, KEY_SYSRQ},
    {Qt::Key_ScrollLock, KEY_SCROLLLOCK},
    {Qt::Key_Pause, KEY_PAUSE},
    {Qt::Key_Insert, KEY_INSERT},
    {Qt::Key_Home, KEY_HOME},
    {Qt::Key_PageUp, KEY_PAGEUP},
    {Qt::Key_Delete, KEY_DELETE},
    {Qt::Key_End, KEY_END},
    {Qt::Key_PageDown, KEY_PAGEDOWN},
    {Qt::Key_Right, KEY_RIGHT},
    {Qt::Key_Left, KEY_LEFT},
    {Qt::Key_Down, KEY_DOWN},
    {Qt::Key_Up, KEY_UP},
    {Qt::Key_NumLock, KEY_NUMLOCK},
    {Qt::Key_Menu, KEY_COMPOSE},
    // Qt does not tell left from right here: the left key stands for both.
    {Qt::Key_Control, KEY_LEFTCTRL},
    {Qt::Key_Shift, KEY_LEFTSHIFT},
    {Qt::Key_Alt, KEY_LEFTALT},
    {Qt::Key_Meta, KEY_LEFTMETA},
    {Qt::Key_Super_L, KEY_LEFTMETA},
    {Qt::Key_Super_R, KEY_RIGHTMETA},
    {Qt::Key_AltGr, KEY_RIGHTALT},
    {Qt::Key_Muhenkan, KEY_MUHENKAN},
    {Qt::Key_Henkan, KEY_HENKAN},
    {Qt::Key_Hiragana_Katakana, KEY_KATAKANAHIRAGANA},
    {Qt::Key_Hangul, KEY_HANGEUL},
    {Qt::Key_Hangul_Hanja, KEY_HANJA},
    {Qt::Key_yen, KEY_YEN},
};

// Keys that carry Qt's keypad flag; with Num Lock off the keypad reports navigation keys.
constexpr QtKeyEvdev kQtKeypadKeys[] = {
    {Qt::Key_0, KEY_KP0},           {Qt::Key_1, KEY_KP1},
    {Qt::Key_2, KEY_KP2},           {Qt::Key_3, KEY_KP3},
    {Qt::Key_4, KEY_KP4},           {Qt::Key_5, KEY_KP5},
    {Qt::Key_6, KEY_KP6},           {Qt::Key_7, KEY_KP7},
    {Qt::Key_8, KEY_KP8},           {Qt::Key_9, KEY_KP9},
    {Qt::Key_Slash, KEY_KPSLASH},   {Qt::Key_Asterisk, KEY_KPASTERISK},
    {Qt::Key_Minus, KEY_KPMINUS},   {Qt::Key_Plus, KEY_KPPLUS},
    {Qt::Key_Enter, KEY_KPENTER},   {Qt::Key_Period, KEY_KPDOT},
    {Qt::Key_Comma, KEY_KPDOT},     {Qt::Key_Insert, KEY_KP0},
    {Qt::Key_End, KEY_KP1},         {Qt::Key_Down, KEY_KP2},
    {Qt::Key_PageDown, KEY_KP3},    {Qt::Key_Left, KEY_KP4},
    {Qt::Key_Clear, KEY_KP5},       {Qt::Key_Right, KEY_KP6},
    {Qt::Key_Home, KEY_KP7},        {Qt::Key_Up, KEY_KP8},
    {Qt::Key_PageUp, KEY_KP9},      {Qt::Key_Delete, KEY_KPDOT},
    {Qt::Key_NumLock, KEY_NUMLOCK},
};

// The keypad table is searched first so that the keypad flag changes the meaning of a shared Qt
// key: Qt::Key_5 with the flag gives KEY_KP5, and without it gives KEY_1 + 4 = KEY_5. A keypad key
// missing from that table falls through to the main-block rules below.
int EvdevOfQtKey(int key, bool keypad) {
  if (keypad) {
    for (const QtKeyEvdev& k : kQtKeypadKeys) {
      if (k.key == key) return k.evdev;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return kLetterEvdev[key - Qt::Key_A];
  // Evdev's KEY_1..KEY_9 are consecutive, but KEY_0 comes after KEY_9, so 0 is mapped by the table
  // rather than by this offset.
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return KEY_1 + (key - Qt::Key_1);
  // Only F1..F10 run consecutively in evdev; F11 and F12 are numbered elsewhere and are listed in
  // kQtMainKeys.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F10) return KEY_F1 + (key - Qt::Key_F1);
  for (const QtKeyEvdev& k : kQtMainKeys) {
    if (k.key == key) return k.evdev;
  }
  // 0 means no evdev code; the caller turns it into nothing.
  return 0;
}

// X11 and Wayland number keys as evdev code + 8.
constexpr quint32 kXkbKeycodeOffset = 8;

}  // namespace

std::optional<ScanKey> CapturedScanKey(const QKeyEvent& event) {
  const quint32 native = event.nativeScanCode();
  // A native code of 38 gives evdev code 30 (KEY_A). The offset is subtracted only when the code
  // is above 8, so the result is always positive.
  if (native > kXkbKeycodeOffset) return ScanOfEvdev(static_cast<int>(native - kXkbKeycodeOffset));
  // Native codes 1 to 8 do not fall back to the Qt key; such an event yields no scan key.
  if (native != 0) return std::nullopt;
  const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  const int evdev = EvdevOfQtKey(event.key(), keypad);
  return evdev != 0 ? ScanOfEvdev(evdev) : std::nullopt;
}

}  // namespace skarvel::ui
