/*
 * Checks the light panel layout tables and the colour helpers. LightLayoutFor maps a device kind
 * and a light mode to an optional LightPanelLayout: six group states, a sameMode flag and, for
 * kind 1 only, keyboard extras. SameModeButtonVisible combines that layout with two flags. The
 * colour tests pin down how components are packed into a shown colour, how typed component texts
 * are clamped, and how the audio colour type is chosen.
 */
#include <gtest/gtest.h>

#include <string>

#include "lighting/LightColour.h"
#include "lighting/LightLayout.h"

namespace skarvel {
namespace {

// The six groups (multi-colour, colour, palette, brightness, speed, direction) as letters:
// E usable, D disabled, H hidden, K unchanged.
std::string Letters(const LightPanelLayout& l) {
  std::string out;
  for (GroupState g : {l.multiColour, l.colour, l.palette, l.brightness, l.speed, l.direction}) {
    // Indexes the letter string by the enum's numeric value, so this relies on GroupState listing
    // usable, disabled, hidden and unchanged in that order.
    out += "EDHK"[static_cast<int>(g)];
  }
  return out;
}

// Each row gives a kind, a mode, the six expected letters and the expected sameMode; unknown
// keyboard modes such as 0, 19, 31 and -1 still get a layout, fully disabled.
TEST(LightLayout, EachKindsTableRows) {
  const struct {
    int kind;
    int mode;
    const char* groups;
    bool same;
  } cases[] = {
      // keyboard
      {1, 1, "EEEEEE", false},
      {1, 3, "EEEEEE", false},
      {1, 4, "DDDEED", true},
      {1, 5, "EEEEED", true},
      {1, 23, "EEEEED", true},
      {1, 6, "EEEEDD", true},
      {1, 7, "EEEEED", false},
      {1, 25, "EEEEED", false},
      {1, 11, "DDDEED", false},
      {1, 26, "DDDEED", false},
      {1, 12, "DDDEEE", false},
      {1, 16, "EEEEDD", false},
      {1, 17, "DDDEHD", false},
      {1, 18, "DDDEDE", false},
      {1, 20, "DEEEHD", false},
      {1, 21, "EEEEEE", false},
      {1, 24, "EEEEEE", false},
      {1, 27, "DDDEED", false},
      {1, 28, "DDDDDD", true},
      {1, 29, "EEEEHE", false},
      {1, 30, "DDDEDD", false},
      {1, 0, "DDDDDD", false},
      {1, 19, "DDDDDD", false},
      {1, 31, "DDDDDD", false},
      {1, -1, "DDDDDD", false},
      // mouse
      {2, 0, "EEEEEE", false},
      {2, 5, "EEEEEE", false},
      {2, 1, "DDDEED", true},
      {2, 6, "EEEEED", true},
      {2, 3, "DEEEDD", true},
      {2, 8, "DDDEED", false},
      {2, 9, "DDDDDD", true},
      {2, 10, "DDDDDD", false},
      // mouse pad and headsets share a table
      {3, 0, "EEEEEE", false},
      {3, 4, "EEEEED", true},
      {3, 3, "DEEEDD", true},
      {3, 5, "DDDDDD", false},
      {3, 8, "DDDDDD", true},
      {7, 1, "DDDEED", true},
      {7, 9, "DDDDDD", false},
      {4, 2, "EEEEED", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode));
    const auto layout = LightLayoutFor(c.kind, c.mode);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(Letters(*layout), c.groups);
    EXPECT_EQ(layout->sameMode, c.same);
    // Only kind 1 may carry keyboard extras.
    EXPECT_EQ(layout->keyboard.has_value(), c.kind == 1);
  }
}

TEST(LightLayout, KeyboardExtrasFollowTheMode) {
  // Dereferences the optional and calls value() unchecked, which holds because kind 1 gives a
  // layout with extras for every mode asked here.
  const auto extras = [](int mode) { return LightLayoutFor(1, mode)->keyboard.value(); };
  // Mode 17 shows the extra mode list; mode 1 hides it again and shows the speed slider.
  EXPECT_TRUE(extras(17).extraModeListShown);
  EXPECT_FALSE(extras(17).colourAreaUsable);
  EXPECT_EQ(LightLayoutFor(1, 17)->speed, GroupState::kHidden);
  // Asked right after mode 17, mode 1 must not inherit the shown list, so each call builds its
  // layout afresh.
  EXPECT_FALSE(extras(1).extraModeListShown);
  EXPECT_EQ(LightLayoutFor(1, 1)->speed, GroupState::kUsable);
  // Direction labels change with the mode and come back.
  EXPECT_EQ(extras(3).labels, kClockwiseLabels);
  EXPECT_EQ(extras(1).labels, kSidewaysLabels);
  EXPECT_EQ(extras(12).labels, kUpwardLabels);
  EXPECT_EQ(extras(21).labels, kDownwardLabels);
  EXPECT_EQ(extras(18).labels, kInwardLabels);
  EXPECT_EQ(extras(0).labels, kSidewaysLabels);
  // Custom colours, music.
  EXPECT_TRUE(extras(20).customAreaShown);
  EXPECT_TRUE(extras(20).colourAreaUsable);
  EXPECT_TRUE(extras(29).audioModeListShown);
  EXPECT_EQ(extras(29).colourTabPage, 1);
  EXPECT_EQ(extras(30).colourTabPage, 0);
  EXPECT_FALSE(extras(30).colourAreaUsable);
  EXPECT_FALSE(extras(4).colourAreaUsable);
  EXPECT_TRUE(extras(7).colourAreaUsable);
}

// Kind 5 reports the direction group as unchanged (K) and leaves sameMode empty; without sameMode,
// the button shows only when both flags are true.
TEST(LightLayout, KindFiveLeavesDirectionAndSameModeAlone) {
  const struct {
    int mode;
    const char* groups;
  } cases[] = {{0, "EEEEEK"}, {3, "EEEEEK"}, {1, "DEEEDK"}, {4, "DDDEEK"}, {5, "DDDDDK"}};
  for (const auto& c : cases) {
    const auto layout = LightLayoutFor(5, c.mode);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(Letters(*layout), c.groups) << c.mode;
    EXPECT_FALSE(layout->sameMode.has_value());
    EXPECT_TRUE(SameModeButtonVisible(*layout, true, true));
    EXPECT_FALSE(SameModeButtonVisible(*layout, true, false));
  }
}

TEST(LightLayout, ReceiverKindsAndUnknownKindsGetNoLayout) {
  for (int kind : {0, 6, 8, 9, -1, 100}) EXPECT_FALSE(LightLayoutFor(kind, 1).has_value()) << kind;
}

// The first flag must be true; when sameMode is set, it alone decides the rest. A mode 1 layout of
// kind 2 therefore shows the button with the second flag false, and mode 0 hides it even with both
// flags true.
TEST(LightLayout, SameModeButtonNeedsTwoDevicesAndASharedMode) {
  const LightPanelLayout shared = *LightLayoutFor(2, 1);
  const LightPanelLayout own = *LightLayoutFor(2, 0);
  EXPECT_TRUE(SameModeButtonVisible(shared, true, false));
  EXPECT_FALSE(SameModeButtonVisible(shared, false, true));
  EXPECT_FALSE(SameModeButtonVisible(own, true, true));
}

TEST(LightColour, ConversionsAtTheEdges) {
  // The top byte becomes 0xFF and red, green and blue follow it, so 0x12, 0x34, 0x56 gives
  // 0xFF123456.
  EXPECT_EQ(ShownColour(0x12, 0x34, 0x56), 0xFF123456u);
  EXPECT_EQ(ShownColour(0, 0, 0), 0xFF000000u);
  EXPECT_EQ(ShownColour(255, 255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(ShownColour(255, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(ShownColour(0, 0, 255), 0xFF0000FFu);
  // Only the three low bytes are read, so the top byte is ignored, even when it is zero.
  EXPECT_EQ(RgbOfColour(0x00ABCDEF), (Rgb{0xAB, 0xCD, 0xEF})) << "alpha plays no part";
  EXPECT_EQ(RgbOfColour(0xFF000001), (Rgb{0, 0, 1}));
  for (const Rgb c : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{1, 128, 254}}) {
    EXPECT_EQ(RgbOfColour(ShownColour(c)), c);
  }
}

// Text is read as a leading integer clamped to 0..255: "12x" gives 12, "-4" gives 0, "300" and
// "99999999999" give 255, and empty or non-numeric text gives 0.
TEST(LightColour, ComponentTextsAreClamped) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"300", 255}, {"255", 255}, {"256", 255},        {"", 0}, {"0", 0}, {"-4", 0},
               {"12x", 12},  {"abc", 0},   {"99999999999", 255}};
  for (const auto& c : cases) EXPECT_EQ(ColourComponentFromText(c.text), c.value) << c.text;
}

// Background alone gives 0; foreground alone or neither gives 1. With both set, the result flips
// the previous type.
TEST(LightColour, AudioColourTypeFromTheTwoOptions) {
  const struct {
    bool background, foreground;
    uint8_t previous, expected;
  } cases[] = {{true, false, 1, 0},
               {false, true, 0, 1},
               {false, false, 0, 1},
               {true, true, 0, 1},
               {true, true, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(AudioColourType(c.background, c.foreground, c.previous), c.expected)
        << c.background << c.foreground << int(c.previous);
  }
  EXPECT_FALSE(AudioModeTakesColours(3));
  EXPECT_TRUE(AudioModeTakesColours(2));
}

}  // namespace
}  // namespace skarvel
