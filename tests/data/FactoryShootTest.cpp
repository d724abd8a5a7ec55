// The factory recoil patterns: four guns of 30 bullets, every bullet a click followed by the
// compensating move in the shape the recoil panel edits and the mouse receives, with values that
// make sense for a gun.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FactoryData.h"
#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"
#include "shoot/ShootPatterns.h"
#include "support/TempDir.h"

namespace skarvel::test {
namespace {

bool IsDown(const Json::Value& event) {
  return event["Action"].asString() == "down";
}

// Checks the six events of bullet b of `events`.
void CheckBulletShape(const Json::Value& events, int b) {
  struct Expected {
    int type;
    const char* action;  // nullptr: the bullet's direction
    bool fixedButton;
    int button;
    bool fixedDelay;
    int delay;
  };
  // Click, release, the move, then a zero move in the same directions.
  const Expected shape[kShootEventsPerBullet] = {
      {1, "down", true, 1, true, 10},  {1, "up", true, 1, true, 0},
      {4, nullptr, false, 0, true, 5}, {5, nullptr, false, 0, false, 0},
      {4, nullptr, true, 0, true, 0},  {5, nullptr, true, 0, true, 0},
  };
  const int first = kShootEventsPerBullet * b;
  for (int e = 0; e < kShootEventsPerBullet; ++e) {
    SCOPED_TRACE("event " + std::to_string(first + e));
    const Json::Value& event = events[first + e];
    ASSERT_TRUE(HasExactMembers(event, {"Action", "Button", "Delay", "Type"}));
    EXPECT_TRUE(IsIntIn(event["Type"], shape[e].type, shape[e].type));
    // A move distance and a click button travel in one byte, a delay in 16 bits; the delay is a
    // number here, not the text of macro files.
    EXPECT_TRUE(IsIntIn(event["Button"], 0, kShootMaxDistance));
    EXPECT_TRUE(IsIntIn(event["Delay"], 0, kShootMaxDelay));
    const std::string action = event["Action"].asString();
    EXPECT_TRUE(action == "down" || action == "up") << action;
    if (shape[e].action != nullptr) {
      EXPECT_EQ(action, shape[e].action);
    }
    if (shape[e].fixedButton) {
      EXPECT_EQ(event["Button"].asInt(), shape[e].button);
    }
    if (shape[e].fixedDelay) {
      EXPECT_EQ(event["Delay"].asInt(), shape[e].delay);
    }
  }
  EXPECT_EQ(IsDown(events[first + 4]), IsDown(events[first + 2])) << "bullet " << b;
  EXPECT_EQ(IsDown(events[first + 5]), IsDown(events[first + 3])) << "bullet " << b;
}

TEST(FactoryShoot, EveryGunHasThirtyBulletsInTheEditedShape) {
  for (int gun = 0; gun < kShootGunCount; ++gun) {
    SCOPED_TRACE(ShootPatternFileName(gun));
    const Json::Value pattern = ReadFactory(ShootPatternFileName(gun));
    ASSERT_TRUE(HasExactMembers(pattern, {"Events"}));
    const Json::Value& events = pattern["Events"];
    ASSERT_EQ(json::Size(events),
              static_cast<Json::ArrayIndex>(kShootBulletCount * kShootEventsPerBullet));
    for (int b = 0; b < kShootBulletCount; ++b) CheckBulletShape(events, b);
  }
}

TEST(FactoryShoot, PatternsPullDownAgainstTheClimbAtAGunsRateOfFire) {
  std::vector<std::vector<Bullet>> guns;
  for (int gun = 0; gun < kShootGunCount; ++gun) {
    SCOPED_TRACE(ShootPatternFileName(gun));
    const Json::Value pattern = ReadFactory(ShootPatternFileName(gun));
    std::vector<Bullet> bullets;
    int downward = 0;
    int vertical = 0;
    int horizontal = 0;
    for (int b = 0; b < kShootBulletCount; ++b) {
      const Bullet bullet = ReadBullet(pattern, b);
      downward += bullet.toUp ? 0 : 1;
      vertical += bullet.dy;
      horizontal += bullet.dx;
      // A bullet takes its click (10 ms), the move (5 ms) and its delay: between 300 and 1200
      // rounds a minute, and the same for every bullet of a gun.
      EXPECT_GE(15 + bullet.delay, 50);
      EXPECT_LE(15 + bullet.delay, 200);
      if (!bullets.empty()) {
        EXPECT_EQ(bullet.delay, bullets[0].delay);
      }
      bullets.push_back(bullet);
    }
    // A gun climbs, so its compensation moves the cursor down, far more than sideways.
    EXPECT_EQ(downward, kShootBulletCount);
    EXPECT_GT(vertical, 2 * horizontal);
    EXPECT_GE(vertical, kShootBulletCount) << "hardly any pull";
    guns.push_back(bullets);
  }
  for (int a = 0; a < kShootGunCount; ++a) {
    for (int b = a + 1; b < kShootGunCount; ++b) {
      EXPECT_NE(guns[a], guns[b]) << "guns " << a << " and " << b << " share a pattern";
    }
  }
}

TEST(FactoryShoot, NewInstallationStartsWithTheFactoryPatterns) {
  ScopedXdgHome home;
  ShootPatternFiles files;
  files.SetUserFolder(UserDataFolder("mouse"));
  files.SetFactoryFolder(FactoryPath(""));
  files.InitPatterns();
  for (int gun = 0; gun < kShootGunCount; ++gun) {
    SCOPED_TRACE(ShootPatternFileName(gun));
    const std::string factory = JsonFileStore().ReadText(files.FactoryPatternPath(gun));
    ASSERT_FALSE(factory.empty());
    EXPECT_EQ(JsonFileStore().ReadText(files.UserPatternPath(gun)), factory);
  }
}

}  // namespace
}  // namespace skarvel::test
