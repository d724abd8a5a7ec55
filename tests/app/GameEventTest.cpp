// Game events of a companion program, delivered to the window as the companion bus delivers them,
// over the virtual devices: what reaches the shown device's memory and its profile file when an
// event comes, and when its light is over.
#include <gtest/gtest.h>

#include <json/json.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <chrono>
#include <memory>
#include <string>

#include "devices/TarvelUSBDevice.h"
#include "devices/keyboard/KeyboardProfileBlock.h"
#include "devices/mouse/MouseProfileBlock.h"
#include "devices/mousepad/LightImage.h"
#include "profiles/JsonFileStore.h"
#include "tests/app/WindowTestSupport.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Block;
using sim::Product;
using test::WaitFor;
using test::WindowRig;

// Every kind's block starts with the same light bytes (the light panel's tests hold them equal).
namespace Byte = KeyboardBlockByte;
static_assert(MouseBlockByte::kEffect == Byte::kEffect && LightImageByte::kEffect == Byte::kEffect);
static_assert(MouseBlockByte::kLight == Byte::kLight && LightImageByte::kLight == Byte::kLight);
static_assert(MouseBlockByte::kSpeed == Byte::kSpeed && LightImageByte::kSpeed == Byte::kSpeed);
static_assert(MouseBlockByte::kFx == Byte::kFx);

constexpr std::chrono::milliseconds kShortHold{600};

// The first four bytes of a record as a mode-0 value, lowest first.
int32_t FourBytes(uint8_t mode, uint8_t light, uint8_t speed, uint8_t fx) {
  return static_cast<int32_t>(uint32_t{mode} | uint32_t{light} << 8 | uint32_t{speed} << 16 |
                              uint32_t{fx} << 24);
}

class GameEventTest : public ::testing::Test {
 protected:
  // A fresh window with `attachment` plugged and read back, its page shown, and the mode before
  // any event (OldLedmode) set to `oldMode` in the device's record and profile file.
  void Start(Attachment attachment, int oldMode, std::chrono::milliseconds hold = kShortHold) {
    rig_.reset();
    rig_ = std::make_unique<WindowRig>();
    rig_->WindowOptions().gameEventHold = hold;
    rig_->bus.Plug(attachment);
    product_ = sim::ProductOf(attachment);
    ASSERT_TRUE(rig_->Start());
    device_ = rig_->WaitCurrentReadBack();
    ASSERT_NE(device_, nullptr);
    item_ = rig_->window->Devices().ItemOf(device_);
    LightInfoRecord record = device_->CurrentLight();
    record.OldLedmode = static_cast<uint8_t>(oldMode);
    device_->SetLightInfo(record);
    ASSERT_EQ(device_->SaveProfile(), 1);
    ASSERT_EQ(Light()["OldLedmode"].asInt(), oldMode);
  }

  Json::Value Light() const {
    const Json::Value doc = JsonFileStore().ReadJson(device_->ProfileFilePath());
    return doc["Device"][0]["LightInfo"];
  }
  std::string ProfileText() const {
    return JsonFileStore().ReadJson(device_->ProfileFilePath()).toStyledString();
  }
  uint8_t BlockByte(std::size_t offset) const {
    return rig_->bus.ReadMemory(product_, Block::Config).at(offset);
  }
  QComboBox* Modes() const {
    auto* page = rig_->window->PageOf(item_);
    return page == nullptr ? nullptr
                           : qobject_cast<QComboBox*>(page->Find("light_combo_modeSelect"));
  }
  uint32_t Writes() const { return rig_->bus.Counters(product_).endConfig; }
  // The light mode as the device, the profile file, the device object and the mode list have it.
  void ExpectMode(int mode) const {
    EXPECT_EQ(BlockByte(Byte::kEffect), mode);
    EXPECT_EQ(Light()["SelectItem"].asInt(), mode);
    EXPECT_EQ(device_->CurrentLight().SelectItem, mode);
    EXPECT_EQ(Modes()->currentIndex(), mode);
  }
  bool ModeIs(int mode) const {
    return BlockByte(Byte::kEffect) == mode && Light()["SelectItem"].asInt() == mode;
  }

  std::unique_ptr<WindowRig> rig_;
  CTarvelUSBDevice* device_ = nullptr;
  int item_ = -1;
  Product product_ = Product::Mouse;
};

TEST_F(GameEventTest, TheEventsRecordIsShownThenTheModeBeforeItComesBack) {
  struct Case {
    Attachment attachment;
    const char* kind;
    int mode;
    int32_t value;
    int oldMode;
    // What the record's first four bytes are while the event shows; -1: as before the event.
    int light, speed, fx;
    int shownMode;
    bool fxInBlock;  // the pad and the headset keep the firmware's direction byte instead
  };
  // The factory mode lists give each mode its index as its code, so the block's effect byte is
  // the mode.
  const Case cases[] = {
      {Attachment::MouseWired, "kill", 1, 4, 2, -1, -1, -1, 4, true},
      {Attachment::KeyboardWired, "start", 0, FourBytes(6, 2, 1, 1), 3, 2, 1, 1, 6, true},
      {Attachment::MousePad, "death", 2, 3, 1, -1, -1, -1, 3, false},
      {Attachment::MouseWired, "end", 0, FourBytes(5, 1, 3, 1), 1, 1, 3, 1, 5, true},
      {Attachment::Headset, "kill", 0, FourBytes(2, 3, 0, 0), 0, 3, 0, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " mode " + std::to_string(c.mode) + " on kind " +
                 std::to_string(static_cast<int>(c.attachment)));
    Start(c.attachment, c.oldMode);
    const Json::Value before = Light();
    ASSERT_NE(before["SelectItem"].asInt(), c.shownMode);
    ASSERT_NE(before["SelectItem"].asInt(), c.oldMode);
    const int light = c.light >= 0 ? c.light : before["Light"].asInt();
    const int speed = c.speed >= 0 ? c.speed : before["Speed"].asInt();
    const int fx = c.fx >= 0 ? c.fx : before["Fx"].asInt();
    if (c.mode == 0) {
      ASSERT_TRUE(light != before["Light"].asInt() || speed != before["Speed"].asInt() ||
                  fx != before["Fx"].asInt())
          << "the case must change more than the mode";
    }
    // The event clears the light-hold flag the lighting synchronisation may have set.
    device_->commandChannel().setLightHold(true);

    ASSERT_TRUE(rig_->window->OnGameEvent(QString::fromLatin1(c.kind), c.mode, c.value));
    ExpectMode(c.shownMode);
    EXPECT_FALSE(device_->commandChannel().lightHold());
    const Json::Value shown = Light();
    EXPECT_EQ(shown["Light"].asInt(), light);
    EXPECT_EQ(shown["Speed"].asInt(), speed);
    EXPECT_EQ(shown["Fx"].asInt(), fx);
    // The rest of the record stays.
    for (const char* key : {"Red", "Green", "Blue", "MultiColor", "OldLedmode"}) {
      EXPECT_EQ(shown[key], before[key]) << key;
    }
    EXPECT_EQ(BlockByte(Byte::kLight), light);
    EXPECT_EQ(BlockByte(Byte::kSpeed), 4 - speed);  // the device keeps 4 - speed
    if (c.fxInBlock) {
      EXPECT_EQ(BlockByte(Byte::kFx), fx);
    }

    device_->commandChannel().setLightHold(true);
    ASSERT_TRUE(WaitFor([&] { return ModeIs(c.oldMode); }));
    ExpectMode(c.oldMode);
    EXPECT_FALSE(device_->commandChannel().lightHold());
    // Only the mode went back.
    const Json::Value after = Light();
    EXPECT_EQ(after["Light"].asInt(), light);
    EXPECT_EQ(after["Speed"].asInt(), speed);
    EXPECT_EQ(after["Fx"].asInt(), fx);
  }
}

TEST_F(GameEventTest, ANewEventBeforeTheEndHoldsTheLightAgainFromThere) {
  Start(Attachment::MouseWired, 2);
  ASSERT_TRUE(rig_->window->OnGameEvent(QStringLiteral("kill"), 1, 4));
  ExpectMode(4);
  QTest::qWait(static_cast<int>(kShortHold.count() * 6 / 10));
  ASSERT_TRUE(rig_->window->OnGameEvent(QStringLiteral("kill"), 1, 5));
  QElapsedTimer sinceSecond;
  sinceSecond.start();
  ExpectMode(5);
  ASSERT_TRUE(WaitFor([&] { return ModeIs(2); }));
  // Held from the second event on (a coarse timer may end up to 5% early); had the first
  // event's end stood, the mode would have come back 40% of the hold after the second.
  EXPECT_GE(sinceSecond.elapsed(), kShortHold.count() * 9 / 10);
  ExpectMode(2);
}

TEST_F(GameEventTest, NothingIsActedUponWhileTheComputerSleeps) {
  Start(Attachment::KeyboardWired, 3);
  rig_->window->OnSuspend();
  const std::string profile = ProfileText();
  const uint8_t effect = BlockByte(Byte::kEffect);
  const uint32_t writes = Writes();

  EXPECT_TRUE(rig_->window->OnGameEvent(QStringLiteral("kill"), 1, 6));
  QTest::qWait(static_cast<int>(kShortHold.count() * 2));
  EXPECT_EQ(ProfileText(), profile);
  EXPECT_EQ(BlockByte(Byte::kEffect), effect);
  EXPECT_EQ(Writes(), writes);

  // Nothing was shown, so nothing is put back on waking either.
  rig_->window->OnResume();
  QTest::qWait(static_cast<int>(kShortHold.count() * 2));
  EXPECT_EQ(ProfileText(), profile);
  EXPECT_EQ(Writes(), writes);
}

TEST_F(GameEventTest, AnEndThatCameDueInSleepIsDoneOnWaking) {
  Start(Attachment::MouseWired, 2);
  ASSERT_TRUE(rig_->window->OnGameEvent(QStringLiteral("start"), 1, 4));
  ExpectMode(4);
  rig_->window->OnSuspend();
  QTest::qWait(static_cast<int>(kShortHold.count() * 2));
  EXPECT_TRUE(ModeIs(4));
  rig_->window->OnResume();
  ASSERT_TRUE(WaitFor([&] { return ModeIs(2); }));
  ExpectMode(2);
}

TEST_F(GameEventTest, BadArgumentsChangeNothingAndStartNoEnd) {
  Start(Attachment::MouseWired, 2);
  const std::string profile = ProfileText();
  const uint8_t effect = BlockByte(Byte::kEffect);
  const uint32_t writes = Writes();
  struct Case {
    const char* kind;
    int mode;
    int value;
  };
  const Case cases[] = {
      {"jump", 1, 4},  {"", 1, 4},       {"KILL", 1, 4},  {"kill", 3, 4},
      {"kill", -1, 4}, {"kill", 1, 256}, {"kill", 2, -1}, {"kill", 1, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.mode) + " " +
                 std::to_string(c.value));
    EXPECT_FALSE(rig_->window->OnGameEvent(QString::fromLatin1(c.kind), c.mode, c.value));
    EXPECT_EQ(Writes(), writes);
  }
  // No end was started either: the mode is not put back to OldLedmode.
  QTest::qWait(static_cast<int>(kShortHold.count() * 2));
  EXPECT_EQ(ProfileText(), profile);
  EXPECT_EQ(BlockByte(Byte::kEffect), effect);
  EXPECT_EQ(Writes(), writes);
}

}  // namespace
}  // namespace skarvel
