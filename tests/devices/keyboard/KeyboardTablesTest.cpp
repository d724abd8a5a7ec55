// The keyboard's data and pure rules: the key defaults, the key layout, the profile block, the
// per-key colour tables, the step intervals and the music bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "devices/keyboard/KeyColourTable.h"
#include "devices/keyboard/KeyboardKeyDefaults.h"
#include "devices/keyboard/KeyboardLayout.h"
#include "devices/keyboard/KeyboardLighting.h"
#include "devices/keyboard/KeyboardProfileBlock.h"
#include "sim/DeviceMemory.h"

namespace skarvel {
namespace {

// ---- key defaults ----

TEST(KeyboardKeyDefaults, AgreeWithTheFirmwareAndLeaveTheKeysBeyond125Empty) {
  // The emulator keeps its own copy of the firmware's factory table on purpose; the two are
  // written independently, so a wrong entry on either side shows here.
  const auto firmware = sim::KeyboardKeyDefaults();
  ASSERT_EQ(firmware.size(), kKeyboardKeyCount);
  for (std::size_t k = 0; k < firmware.size(); ++k) {
    const KeyAssignment& ours = KeyboardKeyDefaults[k];
    // Packing both sides into the same three-byte array lets two different record types be
    // compared field by field, and a mismatch prints all three bytes of each side together with
    // the key index.
    EXPECT_EQ((std::array<uint8_t, 3>{ours.type, ours.param1, ours.param2}),
              (std::array<uint8_t, 3>{firmware[k].type, firmware[k].param1, firmware[k].param2}))
        << "key " << k;
  }
  // Keys from kKeyboardKeyCount up to kKeyboardLogicalKeys have no firmware entry, so each of them
  // must hold the filler assignment {0x20, 0, 0} rather than left-over data.
  for (std::size_t k = kKeyboardKeyCount; k < kKeyboardLogicalKeys; ++k) {
    EXPECT_EQ(KeyboardKeyDefaults[k], (KeyAssignment{0x20, 0, 0})) << "key " << k;
  }
  // Spot values straight from the key list: Esc, the left Shift bit, Fn, the fifth profile key.
  EXPECT_EQ(KeyboardKeyDefaults[0], (KeyAssignment{0x20, 0, 0x29}));
  EXPECT_EQ(KeyboardKeyDefaults[84], (KeyAssignment{0x20, 0x02, 0}));
  EXPECT_EQ(KeyboardKeyDefaults[110], (KeyAssignment{0xA0, 0x01, 0}));
  EXPECT_EQ(KeyboardKeyDefaults[124], (KeyAssignment{0xD0, 0xA2, 5}));
}

// ---- layout ----

TEST(KeyboardLayout, ColumnOrderAndSerpentineTablesEachHoldEveryLedOnce) {
  // One counter per LED index. Each LED must sit in exactly one grid cell, so the counters must
  // end as all ones: a duplicated LED shows as 2 and a missing one as 0.
  std::vector<int> inColumns(kKeyboardLedCount, 0);
  for (const auto& column : KeyboardColumns) {
    for (uint8_t led : column) {
      if (led == kKeyboardNoLed) continue;
      // This is checked with ASSERT before indexing, so an out-of-range value stops the test
      // instead of writing past the counter vector.
      ASSERT_LT(led, kKeyboardLedCount);
      ++inColumns[led];
    }
  }
  EXPECT_EQ(inColumns, std::vector<int>(kKeyboardLedCount, 1));
  // A table with exactly kKeyboardLedCount distinct values, all below kKeyboardLedCount, must
  // contain every index from 0 up, so each order table reaches every LED.
  for (const KeyboardOrderTable* table : {&KeyboardOrder, &KeyboardSerpentine}) {
    const std::set<uint8_t> distinct(table->begin(), table->end());
    EXPECT_EQ(distinct.size(), kKeyboardLedCount);
    EXPECT_LT(*distinct.rbegin(), kKeyboardLedCount);
  }
  // The columns are the rows turned sideways, and each LED knows its place.
  for (std::size_t c = 0; c < kKeyboardColumns; ++c) {
    // KeyboardColumns[c][r] must equal KeyboardRows[r][c] for every cell, empty cells included.
    // KeyboardPlaces is the inverse lookup from an LED back to its column and row.
    for (std::size_t r = 0; r < kKeyboardRowCount; ++r) {
      const uint8_t led = KeyboardColumns[c][r];
      EXPECT_EQ(led, KeyboardRows[r][c]);
      if (led == kKeyboardNoLed) continue;
      EXPECT_EQ(KeyboardPlaces[led].column, c);
      EXPECT_EQ(KeyboardPlaces[led].row, r);
    }
  }
}

TEST(KeyboardLayout, KeysSitWhereAFullSizeKeyboardHasThem) {
  struct Case {
    uint8_t led;
    uint8_t column, row;
    const char* key;
  };
  // Each case is an LED index with its expected column and row. The key name is only used in
  // failure messages.
  const Case cases[] = {
      {0, 0, 0, "Esc"},       {64, 1, 3, "A"},
      {44, 2, 2, "W"},        {108, 6, 5, "Space"},
      {96, 16, 4, "Up"},      {114, 16, 5, "Down"},
      {38, 18, 1, "NumLock"}, {118, 21, 5, "KP Enter"},
      {105, 0, 5, "LCtrl"},   {124, 22, 5, "profile key 5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyboardPlaces[c.led].column, c.column) << c.key;
    EXPECT_EQ(KeyboardPlaces[c.led].row, c.row) << c.key;
  }
  // The spiral starts at the top left corner and runs along the top row first.
  EXPECT_EQ(KeyboardOrder[0], 0);
  EXPECT_EQ(KeyboardOrder[1], 1);
  EXPECT_EQ(KeyboardSerpentine[0], 0);
}

// ---- the profile block ----

std::vector<int32_t> IdentityCodes(int n) {
  std::vector<int32_t> codes;
  for (int i = 0; i < n; ++i) codes.push_back(i);
  return codes;
}

TEST(KeyboardProfileBlock, EveryByteComesFromItsFieldOrPassesThrough) {
  KeyboardBlock lastRead{};
  // Byte i starts as 0xA0 + i, so any byte the builder does not write keeps a value that names its
  // own index. For example, byte 9 reading 0xA9 proves it passed through unchanged.
  for (std::size_t i = 0; i < lastRead.size(); ++i) lastRead[i] = static_cast<uint8_t>(0xA0 + i);
  KeyboardBlockSource source;
  source.light.SelectItem = 3;
  source.light.Light = 2;
  source.light.Speed = 1;
  source.light.Fx = 1;
  source.light.MultiColor = 0;
  source.light.Red = 0x11;
  source.light.Green = 0x22;
  source.light.Blue = 0x33;
  source.light.ZZCCLedMode = 2;
  source.light.CustomGroup = 3;
  source.system = {31, 1, 1,
                   2,  0, 1};  // Repeat, RepeatDelay, Key6Flag, PollingRate, WFlag, WinFlag
  source.firstValue = 0;
  std::vector<int32_t> codes = IdentityCodes(31);
  // With SelectItem 3, the effect byte must become codes[3] = 0x43 rather than 3, which proves the
  // effect is translated through the code table.
  codes[3] = 0x43;  // a device code that differs from its index

  const KeyboardBlock block = BuildKeyboardBlock(lastRead, source, codes);
  // Bytes 9–15, 17, 23 and 24 are pass-through values. Byte 16 is 0 even though the last read held
  // 0xB0 there, so that byte is always cleared.
  const KeyboardBlock expected = {
      0,    0x43, 2,    3, 1,    0, 0x11, 0x22, 0x33, 0xA9, 0xAA, 0xAB, 0xAC,
      0xAD, 0xAE, 0xAF, 0, 0xB1, 2, 0,    1,    1,    2,    0xB7, 0xB8, 3,
  };
  EXPECT_EQ(block, expected);
}

TEST(KeyboardProfileBlock, ComputerDrivenEffectsAreWrittenAs254AndReadBackUnchanged) {
  const std::vector<int32_t> codes = IdentityCodes(31);
  struct Case {
    uint8_t selectItem;
    uint8_t written;
  };
  // Selections 29 and 30 are written as 254. Other selections are written as their code under the
  // identity table, and 40, which lies past the 31-entry table, still comes out as 40.
  const Case cases[] = {{29, 254}, {30, 254}, {28, 28}, {1, 1}, {40, 40}};
  for (const Case& c : cases) {
    KeyboardBlockSource source;
    source.light.SelectItem = c.selectItem;
    EXPECT_EQ(BuildKeyboardBlock({}, source, codes)[KeyboardBlockByte::kEffect], c.written)
        << int{c.selectItem};
  }
  // Codes 29 and 30 are the device's: an effect whose code is 29 goes as 254 too.
  std::vector<int32_t> shifted = IdentityCodes(31);
  // Index 12 now maps to code 29, so the 254 rule follows the translated code, not the selection
  // number.
  shifted[12] = 29;
  KeyboardBlockSource source;
  source.light.SelectItem = 12;
  EXPECT_EQ(BuildKeyboardBlock({}, source, shifted)[KeyboardBlockByte::kEffect], 254);

  // On read-back, 254 is kept as it is, the profile byte takes the profile argument (2), and
  // kZero16 is cleared from 0x77 to 0.
  KeyboardBlock read{};
  read[KeyboardBlockByte::kEffect] = 254;
  read[KeyboardBlockByte::kZero16] = 0x77;
  const KeyboardBlock normal = NormaliseKeyboardBlock(read, 2, codes);
  EXPECT_EQ(normal[KeyboardBlockByte::kProfile], 2);
  EXPECT_EQ(normal[KeyboardBlockByte::kEffect], 254);
  EXPECT_EQ(normal[KeyboardBlockByte::kZero16], 0);
  // The reverse lookup finds 0x43 at index 5 of codes43, so the device code 0x43 reads back as
  // effect 5.
  read[KeyboardBlockByte::kEffect] = 0x43;
  std::vector<int32_t> codes43 = IdentityCodes(31);
  codes43[5] = 0x43;
  EXPECT_EQ(NormaliseKeyboardBlock(read, 0, codes43)[KeyboardBlockByte::kEffect], 5);
}

// ---- per-key colour tables ----

TEST(KeyColourTable, ThreeBytesPerLightPositionAndImpossiblePositionsSkipped) {
  // Four keys: position 2, no light, position 200, position 170 (would end at byte 512).
  const std::vector<uint8_t> ledOfKey = {2, 255, 200, 170, 0};
  // Each key i takes its colour from leds[i]. Keys 1–3 are the ones that must be skipped.
  const std::vector<LedColour> leds = {
      {10, 20, 30, 128}, {1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {200, 100, 50, 255}};
  const std::size_t slots = 144;  // a 432-byte table

  // Each position takes three bytes starting at 3 × position. Key 0 at position 2 fills bytes 6–8,
  // and key 4 at position 0 fills bytes 0–2. Key 3 at position 170 would need bytes 510–512, which
  // a 432-byte table cannot hold.
  const std::vector<uint8_t> plain = BuildKeyColourTable(leds, ledOfKey, slots, false);
  ASSERT_EQ(plain.size(), 432u);
  std::vector<uint8_t> expected(432, 0);
  expected[6] = 10;
  expected[7] = 20;
  expected[8] = 30;
  expected[0] = 200;
  expected[1] = 100;
  expected[2] = 50;
  EXPECT_EQ(plain, expected);

  // With scaling, each channel is multiplied by the LED brightness and divided by 256. For
  // example, 10 × 128 / 256 gives 5.
  const std::vector<uint8_t> scaled = BuildKeyColourTable(leds, ledOfKey, slots, true);
  EXPECT_EQ(scaled[6], 10 * 128 / 256);
  EXPECT_EQ(scaled[7], 20 * 128 / 256);
  EXPECT_EQ(scaled[8], 30 * 128 / 256);
  EXPECT_EQ(scaled[0], 200 * 255 / 256);

  // A full 512-byte table still leaves position 170 out: its last byte would be byte 512.
  EXPECT_EQ(ColourTableOffset(170, 512), -1);
  // 169 × 3 = 507, so bytes 507–509 fit exactly inside a 510-byte table.
  EXPECT_EQ(ColourTableOffset(169, 510), 507);
  // Position 171 is refused even in a 1024-byte table, so positions above 170 are refused whatever
  // the table size, and 255 is refused as well.
  EXPECT_EQ(ColourTableOffset(171, 1024), -1);
  EXPECT_EQ(ColourTableOffset(255, 1024), -1);

  // The sentinel {9, 9, 9, 7} shows which LEDs the read-back leaves untouched. Keys that are read
  // back get their colour with brightness set to 255.
  std::vector<LedColour> back(5, LedColour{9, 9, 9, 7});
  ApplyKeyColourTable(plain, ledOfKey, back);
  EXPECT_EQ(back[0], (LedColour{10, 20, 30, 255}));
  EXPECT_EQ(back[1], (LedColour{9, 9, 9, 7})) << "no light";
  EXPECT_EQ(back[2], (LedColour{9, 9, 9, 7})) << "position above 170";
  EXPECT_EQ(back[3], (LedColour{9, 9, 9, 7})) << "position beyond the table";
  EXPECT_EQ(back[4], (LedColour{200, 100, 50, 255}));
}

// ---- intervals and music bars ----

TEST(KeyboardLighting, StepIntervalsFollowTheSpeedTables) {
  struct Case {
    int effect;
    uint8_t speed;
    int ticks;
  };
  // Each case is an effect, a speed and the expected interval in ticks. For effect 1, speed 0
  // gives 10 and speed 5 gives 1. Effects 6, 28, 20 and 17 give 0, while effect 0, effects 19 and
  // 31, and the out-of-range effect 200 give 1. Effect 8 with speed 255 also gives 1.
  const Case cases[] = {
      {1, 0, 10},  {1, 4, 2},  {1, 5, 1},  {4, 2, 6},   {26, 1, 8},  {23, 3, 4},
      {27, 0, 10}, {16, 0, 3}, {16, 4, 3}, {16, 5, 1},  {18, 2, 3},  {18, 5, 1},
      {29, 0, 1},  {29, 4, 1}, {6, 2, 0},  {28, 2, 0},  {20, 2, 0},  {17, 2, 0},
      {0, 0, 1},   {19, 0, 1}, {31, 0, 1}, {200, 4, 1}, {8, 255, 1}, {30, 1, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyboardEffectInterval(c.effect, c.speed), c.ticks)
        << "effect " << c.effect << " speed " << int{c.speed};
  }
}

TEST(KeyboardLighting, MusicLevelsBecomeBarHeightsAndRows) {
  struct Case {
    int32_t level;
    int height;
    int rows;
  };
  // The height is 3/10 of the level rounded down: 1666 gives 499. Level 2001 caps at 600, but 2010
  // and larger levels give 500. Heights of 30, 300 and 499–600 give 1, 4 and 6 rows.
  const Case cases[] = {
      {0, 0, 0},      {-50, 0, 0},    {1, 0, 0},      {100, 30, 1},   {1000, 300, 4},
      {1666, 499, 6}, {2000, 600, 6}, {2001, 600, 6}, {2010, 500, 6}, {1 << 30, 500, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MusicBarHeight(c.level), c.height) << c.level;
    EXPECT_EQ(MusicBarRows(MusicBarHeight(c.level)), c.rows) << c.level;
  }
}

// ---- the steps ----

class KeyboardSteps : public ::testing::Test {
 protected:
  // The fixture keeps every piece of state between calls, so repeated Step calls advance one
  // animation exactly as successive lighting passes would.
  void Step(int effect) { StepKeyboardEffect(effect, input, state, shared, glow, ring, leds); }
  // Counts the LEDs with non-zero brightness. Colour alone does not count as lit.
  int Lit() const {
    return static_cast<int>(
        std::count_if(leds.begin(), leds.end(), [](const LedColour& l) { return l.brightness; }));
  }

  KeyboardLightInput input;
  KeyboardAnimation state;
  LightAnimation shared;
  std::array<uint8_t, kGlowCount> glow{};
  std::array<uint8_t, kRingSize> ring{};
  std::vector<LedColour> leds = std::vector<LedColour>(kKeyboardLedCount);
};

TEST_F(KeyboardSteps, TheWaveGivesEachColumnOneColourSevenWheelPlacesFromTheNext) {
  input.light.Light = 4;
  input.light.MultiColor = 1;
  input.light.Fx = 1;
  Step(KeyboardEffect::kWave);
  EXPECT_EQ(shared.step, 1);
  for (std::size_t c = 0; c < kKeyboardColumns; ++c) {
    // Column c takes wheel entry (2 + 7c) mod 192. For example, column 3 uses entry 23, and every
    // LED in a column gets the same colour at full brightness.
    const Rgb wheel = ColourWheel[(2 + 7 * c) % 192];
    for (uint8_t led : KeyboardColumns[c]) {
      if (led == kKeyboardNoLed) continue;
      EXPECT_EQ(leds[led], (LedColour{wheel.red, wheel.green, wheel.blue, 255})) << "column " << c;
    }
  }
  // Without multi-colour the record's colour runs along the wave curve.
  input.light.MultiColor = 0;
  input.light.Red = 200;
  // Clearing the shared state restarts the flow at step 0, so column 0 lands on curve position 2
  // (brightness 255 × 27 / 256 = 26) and column 1 on position 9 (48).
  shared = {};
  Step(KeyboardEffect::kFlow);
  EXPECT_EQ(leds[0].red, 200);
  EXPECT_EQ(leds[0].brightness, 255 * 27 / 256) << "column 0: curve position 2";
  EXPECT_EQ(leds[64].brightness, 255 * 49 / 256) << "column 1: curve position 9";
}

TEST_F(KeyboardSteps, KeyPressesFadeKeysInAndReleasesFadeThemOut) {
  input.light.Light = 4;
  input.light.Red = 255;
  for (int effect : {KeyboardEffect::kReactive, KeyboardEffect::kAfterglow}) {
    SCOPED_TRACE(effect);
    // Resetting between the two effects keeps glow and ring state from the first effect out of the
    // second.
    ResetKeyboardAnimation(state, shared, glow, ring);
    KeyboardKeyReaction(effect, state, ring, 64, kKeyboardKeyPressed);
    Step(effect);
    // The first step after a press gives LED 64 brightness 15 × 255 / 256 = 14, and the red
    // channel takes the record's 255.
    EXPECT_EQ(leds[64], (LedColour{255, 0, 0, 15 * 255 / 256}));
    EXPECT_EQ(Lit(), 1);
    for (int i = 1; i < 17; ++i) Step(effect);
    EXPECT_EQ(leds[64].brightness, 254) << "full after 17 steps";
    Step(effect);
    // Held: the reactive key stays lit; the afterglow fades at once.
    EXPECT_EQ(leds[64].brightness, effect == KeyboardEffect::kReactive ? 254 : 250 * 255 / 256);
    KeyboardKeyReaction(effect, state, ring, 64, kKeyboardKeyReleased);
    // Sixty steps are enough for every lit key to reach zero after the release.
    for (int i = 0; i < 60; ++i) Step(effect);
    EXPECT_EQ(Lit(), 0) << "faded out after the release";
  }
}

TEST_F(KeyboardSteps, StarlightLightsAtMostSixKeysPerStepAndLetsThemFade) {
  input.light.Light = 4;
  input.light.MultiColor = 1;
  Step(KeyboardEffect::kStarlight);
  // The number of keys lit in one step may vary, but it must lie between 1 and 6.
  EXPECT_GE(Lit(), 1);
  EXPECT_LE(Lit(), 6);
  std::set<int> first;
  for (std::size_t i = 0; i < leds.size(); ++i) {
    if (leds[i].brightness != 0) first.insert(static_cast<int>(i));
  }
  Step(KeyboardEffect::kStarlight);
  for (int led : first) {
    EXPECT_LT(glow[static_cast<std::size_t>(led)], 255) << "faded unless lit again";
  }
}

TEST_F(KeyboardSteps, MusicBarsRiseFromTheBottomRowInTheForegroundOverTheBackground) {
  input.light.Light = 4;
  input.audio.AudioMode = kAudioModeBars;
  input.audio.FgColorR = 0xFF;
  input.audio.BkColorB = 0x40;
  // A level of 1000 gives height 300, which is four rows. Rows are indexed from the top, so rows
  // 2–5 of six are foreground at 255 × 255 / 256 = 254, and rows 0–1 stay background at full
  // brightness.
  input.levels.fill(1000);  // 300 high: four of six rows
  Step(KeyboardEffect::kMusic);
  for (std::size_t c = 0; c < kKeyboardColumns; ++c) {
    for (std::size_t r = 0; r < kKeyboardRowCount; ++r) {
      const uint8_t led = KeyboardColumns[c][r];
      if (led == kKeyboardNoLed) continue;
      const LedColour expected =
          r >= 2 ? LedColour{0xFF, 0, 0, 255 * 255 / 256} : LedColour{0, 0, 0x40, 255};
      EXPECT_EQ(leds[led], expected) << "column " << c << " row " << r;
    }
  }
  // Silence: the bars fall with the music fade instead of vanishing.
  input.levels.fill(0);
  Step(KeyboardEffect::kMusic);
  EXPECT_EQ(leds[105].red, 0xFF);
  // LED 105, bottom row column 0, keeps the foreground red but drops by 45 to 255 × 210 / 256 =
  // 209.
  EXPECT_EQ(leds[105].brightness, 255 * (255 - 45) / 256);
}

TEST_F(KeyboardSteps, AnEffectFilePlaysItsStepsInTurn) {
  std::vector<LedEffectStep> file(2);
  file[0].LEDREGMode = 6;  // static
  file[0].LEDBrightness = 4;
  file[0].red = 0xFF;
  file[0].Time = 16;  // one tick
  file[0].Cyle = 1;
  file[1] = file[0];
  file[1].red = 0;
  file[1].green = 0xFF;
  file[1].Cyle = 2;
  const std::vector<int32_t> codes = IdentityCodes(31);
  input.fileSteps = file;
  input.modeCodes = codes;
  std::vector<uint8_t> reds;
  for (int i = 0; i < 7; ++i) {
    // The sequence FF, 0, 0, repeated, shows the red step lasting one tick and the green step
    // (Cyle 2) lasting two, before the file wraps back to the start.
    Step(19);
    reds.push_back(leds[0].red);
  }
  EXPECT_EQ(reds, (std::vector<uint8_t>{0xFF, 0, 0, 0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(leds[0].green, 0);

  input.fileSteps = {};
  // With an empty file, effect 19 leaves every LED dark.
  Step(19);
  EXPECT_EQ(Lit(), 0) << "no file: dark";
}

TEST_F(KeyboardSteps, EveryEffectStaysWithinItsBrightnessAndTheLeds) {
  const std::vector<int32_t> codes = IdentityCodes(31);
  input.modeCodes = codes;
  input.levels.fill(1500);
  input.colourData = {1, 2, 3, 0, 0, 0};
  for (uint8_t light = 0; light <= 4; ++light) {
    // Every effect number from 0 to 32 at each of the five brightness levels, skipping custom and
    // colour data. The multi-colour, Fx and LED-mode fields vary with the effect number, so
    // different combinations are covered.
    for (int effect = 0; effect <= 32; ++effect) {
      if (effect == KeyboardEffect::kCustom || effect == KeyboardEffect::kColourData) continue;
      input.light = LightInfoRecord{};
      input.light.Light = light;
      input.light.Speed = 2;
      input.light.MultiColor = effect % 2;
      input.light.Fx = effect % 3 == 0 ? 1 : 0;
      input.light.Red = 0xFF;
      input.light.ZZCCLedMode = static_cast<uint8_t>(effect % 5);
      ResetKeyboardAnimation(state, shared, glow, ring);
      // The pressed key is the LED whose index equals the effect number, so key-driven effects
      // also have something to animate.
      KeyboardKeyReaction(effect, state, ring, effect, kKeyboardKeyPressed);
      for (int i = 0; i < 300; ++i) Step(effect);
      for (const LedColour& led : leds) {
        // After 300 steps, no LED may exceed BrightnessLevels[light] for the chosen level.
        ASSERT_LE(led.brightness, BrightnessLevels[light])
            << "effect " << effect << " light " << int{light};
      }
    }
  }
}

}  // namespace
}  // namespace skarvel
