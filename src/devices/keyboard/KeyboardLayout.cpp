/*
 * Holds the layout grid and derives from it, at compile time, the column table, the spiral and
 * serpentine orders and each LED's place. A static_assert checks that the grid holds each LED
 * exactly once, so each order lists every LED once and every place is set.
 */
#include "devices/keyboard/KeyboardLayout.h"

namespace skarvel {

namespace {

// The short alias keeps the grid's gaps readable. Its value, 126, is one past the last LED, so it
// never matches a real index.
constexpr uint8_t E = kKeyboardNoLed;

constexpr KeyboardLayoutRows kRows = {{
    {0, E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, E, 13, 14, 15, 16, 17, 18, 19, 20},
    {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 101, 34, 35, 36, 37, 38, 39, 40, 41, 120},
    {42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 62, E, 56, 57, 58, 59, 60, 61, 119, 121},
    {63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 55, 75, E, E, E, E, 76, 77, 78, E, 122},
    {84, 102, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 100, 95, 104, E, 96, E, 97, 98, 99, 103, 123},
    {105, 106, 107, 80,  82,  81,  108, E, 79,  83,  109, 125,
     110, 111, 112, 113, 114, 115, 116, E, 117, 118, 124},
}};

// Transposes the grid so that columns[c][r] is rows[r][c]: column 0 reads 0, 21, 42, 63, 84, 105
// from top to bottom.
constexpr KeyboardColumnTable MakeColumns() {
  KeyboardColumnTable columns{};
  for (std::size_t c = 0; c < kKeyboardColumns; ++c) {
    for (std::size_t r = 0; r < kKeyboardRowCount; ++r) columns[c][r] = kRows[r][c];
  }
  return columns;
}

constexpr KeyboardOrderTable MakeSpiral() {
  KeyboardOrderTable order{};
  std::size_t n = 0;
  int top = 0, bottom = static_cast<int>(kKeyboardRowCount) - 1;
  int left = 0, right = static_cast<int>(kKeyboardColumns) - 1;
  const auto take = [&](int r, int c) {
    const uint8_t led = kRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    if (led != E) order[n++] = led;
  };
  // Each pass peels one ring: the top row left to right, the right column down, the bottom row
  // right to left, then the left column up. The first ring runs 0 to 20 and then 120 down the
  // right edge, and the loop ends after three rings, when top passes bottom.
  while (top <= bottom && left <= right) {
    for (int c = left; c <= right; ++c) take(top, c);
    for (int r = top + 1; r <= bottom; ++r) take(r, right);
    // These guards stop a ring that is a single row or column from being walked twice.
    if (top < bottom) {
      for (int c = right - 1; c >= left; --c) take(bottom, c);
    }
    if (left < right) {
      for (int r = bottom - 1; r > top; --r) take(r, left);
    }
    ++top;
    --bottom;
    ++left;
    --right;
  }
  return order;
}

constexpr KeyboardOrderTable MakeSerpentine() {
  KeyboardOrderTable order{};
  std::size_t n = 0;
  for (std::size_t r = 0; r < kKeyboardRowCount; ++r) {
    for (std::size_t i = 0; i < kKeyboardColumns; ++i) {
      // Reversing the odd rows makes each row start below where the previous one ended: row 0 ends
      // at 20 in column 22, and row 1 starts at 120 just below it.
      const std::size_t c = r % 2 == 0 ? i : kKeyboardColumns - 1 - i;
      if (kRows[r][c] != E) order[n++] = kRows[r][c];
    }
  }
  return order;
}

constexpr std::array<KeyboardLedPlace, kKeyboardLedCount> MakePlaces() {
  std::array<KeyboardLedPlace, kKeyboardLedCount> places{};
  for (std::size_t r = 0; r < kKeyboardRowCount; ++r) {
    for (std::size_t c = 0; c < kKeyboardColumns; ++c) {
      if (kRows[r][c] != E) {
        // Indexed by LED rather than by grid place: LED 101 gets column 13, row 1.
        places[kRows[r][c]] = KeyboardLedPlace{static_cast<uint8_t>(c), static_cast<uint8_t>(r)};
      }
    }
  }
  return places;
}

// The grid must hold each LED exactly once: count them at compile time.
constexpr bool EveryLedOnce() {
  std::array<int, kKeyboardLedCount> seen{};
  for (const auto& row : kRows) {
    for (uint8_t led : row) {
      if (led == E) continue;
      // The range check comes first, so an index beyond the table is never counted. The loop after
      // it catches any LED that never appeared.
      if (led >= kKeyboardLedCount || ++seen[led] != 1) return false;
    }
  }
  for (int count : seen) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(EveryLedOnce(), "the layout must place each of the 126 LEDs exactly once");

}  // namespace

constinit const KeyboardLayoutRows KeyboardRows = kRows;
constinit const KeyboardColumnTable KeyboardColumns = MakeColumns();
constinit const KeyboardOrderTable KeyboardOrder = MakeSpiral();
constinit const KeyboardOrderTable KeyboardSerpentine = MakeSerpentine();
constinit const std::array<KeyboardLedPlace, kKeyboardLedCount> KeyboardPlaces = MakePlaces();

}  // namespace skarvel
