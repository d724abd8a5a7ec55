// Where the keyboard's 126 LEDs sit, for the effects that sweep across the keyboard. An LED's
// index is its logical key number (KeyboardKeyDefaults.h): kLeds + N on the page, ledColours[N].
//
// The layout is a full-size keyboard on a grid of 23 columns and 6 rows, one key-width per
// column, with the keys of the regional variants (ISO, JIS, Korean, Brazilian) where those
// keyboards have them and five profile keys in a column of their own on the right:
//
//   row 0  Esc  .  F1 ... F12  .  | PrtSc ScrLk Pause | 16 17 18 19 | 20
//   row 1  `  1 ... 0  -  =  Yen  Backspace | Ins Home PgUp | Num / * - | P1
//   row 2  Tab  Q ... P  [  ]  \  .  | Del End PgDn | 7 8 9 + | P2
//   row 3  Caps  A ... L  ;  '  #  Enter  . | . . . | 4 5 6 . | P3
//   row 4  LShift  ISO\  Z ... /  Ro  RShift  104 | . Up . | 1 2 3 KP, | P4
//   row 5  Ctrl Win Alt Muhenkan Hanja Hangul Space . Henkan Kana AltGr RWin Fn Menu RCtrl |
//          Left Down Right | 0 . KP. Enter | P5
//
// Wide keys take one place (the left one); a place without a key is kKeyboardNoLed. Every LED
// appears exactly once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace skarvel {

inline constexpr std::size_t kKeyboardLedCount = 126;
inline constexpr std::size_t kKeyboardColumns = 23;
inline constexpr std::size_t kKeyboardRowCount = 6;
inline constexpr uint8_t kKeyboardNoLed = 126;

// The layout drawn above, row by row.
using KeyboardLayoutRows = std::array<std::array<uint8_t, kKeyboardColumns>, kKeyboardRowCount>;
extern const KeyboardLayoutRows KeyboardRows;

// The column table: for each of the 23 columns, the LED of each row from top to bottom.
using KeyboardColumnTable = std::array<std::array<uint8_t, kKeyboardRowCount>, kKeyboardColumns>;
extern const KeyboardColumnTable KeyboardColumns;

// The order table: the 126 LEDs in a clockwise spiral from the top left corner inwards, for the
// effects that sweep key by key.
using KeyboardOrderTable = std::array<uint8_t, kKeyboardLedCount>;
extern const KeyboardOrderTable KeyboardOrder;

// The 126 LEDs row by row, left to right on even rows and right to left on odd ones: a path
// through the keyboard that never jumps across it.
extern const KeyboardOrderTable KeyboardSerpentine;

// The column and row of each LED.
struct KeyboardLedPlace {
  uint8_t column = 0;
  uint8_t row = 0;
};
extern const std::array<KeyboardLedPlace, kKeyboardLedCount> KeyboardPlaces;

}  // namespace skarvel
