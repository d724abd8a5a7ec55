// mouse recoil ...: the four recoil pattern files (the recoil panel's data side) and their write
// into the mouse's recoil area.
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"
#include "devices/TarvelUSBDevice.h"
#include "platform/DataPaths.h"
#include "shoot/ShootPatterns.h"

namespace skarvel::cli {
namespace {

// One bullet as JSON. dx and dy are magnitudes, and left and up carry their directions as
// booleans.
Json::Value BulletJson(int gun, int bullet, const Bullet& b) {
  Json::Value v(Json::objectValue);
  v["gun"] = gun;
  v["bullet"] = bullet;
  v["dx"] = b.dx;
  v["dy"] = b.dy;
  v["delay"] = b.delay;
  v["left"] = b.toLeft;
  v["up"] = b.toUp;
  return v;
}

// One bullet as a text line. For example, dx 3 with toLeft prints "dx 3 left"; with toLeft false
// it prints "dx 3 right".
std::string BulletText(int gun, int bullet, const Bullet& b) {
  std::ostringstream text;
  text << "gun " << gun << " bullet " << bullet << ": dx " << b.dx << ' '
       << (b.toLeft ? "left" : "right") << ", dy " << b.dy << ' ' << (b.toUp ? "up" : "down")
       << ", delay " << b.delay << " ms\n";
  return text.str();
}

}  // namespace

// 'write' is handled first and needs a connected mouse. Every other action works only on the
// pattern files: it sets the user and factory folders, runs InitPatterns, selects GUN, then
// performs the action. Because of that order, GUN must be parsed before any file access.
int RecoilVerb(VerbCall& call) {
  if (call.args.empty()) return call.Usage("'recoil' needs an action");
  const std::string& action = call.args[0];
  const std::size_t n = call.args.size();
  Session& session = call.session;

  if (action == "write") {
    if (n != 1) return call.Usage("'recoil write' takes no argument");
    int code = 0;
    const auto device = call.Connect(code);
    if (!device) return code;
    // The write fails both when the device has no recoil capability and when WriteShootPatterns
    // does not return 1.
    RecoilPatterns* recoil = device->device != nullptr ? device->device->Offers().recoil : nullptr;
    if (recoil == nullptr || recoil->WriteShootPatterns() != 1) {
      return session.Fail(ExitCode::kFailed, "the mouse did not take the recoil patterns");
    }
    Json::Value v(Json::objectValue);
    v["kind"] = call.kindWord();
    v["verb"] = "recoil";
    v["action"] = "write";
    v["sent"] = true;
    session.Print(v, "mouse: the four recoil patterns written (sent)\n");
    return ExitCode::kOk;
  }

  // The action is checked before GUN, so an unknown action is reported even when GUN is missing.
  const bool known = action == "show" || action == "set" || action == "reset" ||
                     action == "import" || action == "export";
  if (!known) return call.Usage("unknown recoil action '" + action + "'");
  if (n < 2) return call.Usage("'recoil " + action + "' needs GUN");
  int gun = 0;
  if (!ArgInt(call.args[1], 0, kShootGunCount - 1, gun)) {
    return call.Usage("GUN must be 0 to " + std::to_string(kShootGunCount - 1));
  }
  // Every action that takes BULLET uses this bound, 0 to kShootBulletCount - 1.
  const auto bulletArg = [&](const std::string& word, int& bullet) {
    return ArgInt(word, 0, kShootBulletCount - 1, bullet);
  };

  // The folders must be set before InitPatterns, and the gun must be selected before any bullet is
  // selected or read.
  ShootPatternFiles files;
  files.SetUserFolder(UserDataFolder("mouse"));
  files.SetFactoryFolder(FactoryDataFolder());
  files.InitPatterns();
  files.SelectGun(gun);

  Json::Value v(Json::objectValue);
  v["kind"] = call.kindWord();
  v["verb"] = "recoil";
  v["action"] = action;
  v["gun"] = gun;

  if (action == "show") {
    // GUN alone shows every bullet of the gun; with BULLET, for example "show 1 5", first and last
    // are both 5.
    if (n > 3) return call.Usage("'recoil show' takes GUN [BULLET]");
    int first = 0;
    int last = kShootBulletCount - 1;
    if (n == 3) {
      if (!bulletArg(call.args[2], first)) {
        return call.Usage("BULLET must be 0 to " + std::to_string(kShootBulletCount - 1));
      }
      last = first;
    }
    std::string text;
    for (int b = first; b <= last; ++b) {
      // ShowBullet reads the selected bullet, so each bullet is selected before it is read.
      files.SelectBullet(b);
      const Bullet bullet = files.ShowBullet();
      if (session.json()) {
        session.out() << OneLineJson(BulletJson(gun, b, bullet)) << '\n';
      } else {
        text += BulletText(gun, b, bullet);
      }
    }
    if (!session.json()) session.out() << text;
    return ExitCode::kOk;
  }
  if (action == "set") {
    // The words are the action, GUN, BULLET, DX, DY and DELAY, plus up to two direction words, so
    // 6 to 8 in all.
    if (n < 6 || n > 8) {
      return call.Usage("'recoil set' takes GUN BULLET DX DY DELAY [left|right] [up|down]");
    }
    int bulletIndex = 0;
    Bullet bullet;
    if (!bulletArg(call.args[2], bulletIndex)) {
      return call.Usage("BULLET must be 0 to " + std::to_string(kShootBulletCount - 1));
    }
    // DX and DY are non-negative magnitudes; their directions are the separate left and up flags.
    if (!ArgInt(call.args[3], 0, kShootMaxDistance, bullet.dx) ||
        !ArgInt(call.args[4], 0, kShootMaxDistance, bullet.dy)) {
      return call.Usage("DX and DY must be 0 to " + std::to_string(kShootMaxDistance));
    }
    if (!ArgInt(call.args[5], 0, kShootMaxDelay, bullet.delay)) {
      return call.Usage("DELAY must be 0 to " + std::to_string(kShootMaxDelay));
    }
    files.SelectBullet(bulletIndex);
    // The stored bullet is read first so that any direction not given keeps its saved value.
    const Bullet before = files.ShowBullet();
    bullet.toLeft = before.toLeft;  // directions not given stay as they are
    bullet.toUp = before.toUp;
    // Direction words may come in either order. When an axis is given twice, the later word wins:
    // "left right" leaves toLeft false.
    for (std::size_t i = 6; i < n; ++i) {
      const std::string& word = call.args[i];
      if (word == "left" || word == "right") {
        bullet.toLeft = word == "left";
      } else if (word == "up" || word == "down") {
        bullet.toUp = word == "up";
      } else {
        return call.Usage("expected left, right, up or down, not '" + word + "'");
      }
    }
    // SaveBullet returns 0 on success.
    if (files.SaveBullet(bullet) != 0) {
      return session.Fail(ExitCode::kFailed, "the recoil pattern file could not be written");
    }
    // The bullet is read back after the save so the reply shows what the file now holds.
    const Bullet stored = files.ShowBullet();
    v = BulletJson(gun, bulletIndex, stored);
    v["kind"] = call.kindWord();
    v["verb"] = "recoil";
    v["action"] = "set";
    session.Print(v, "mouse: " + BulletText(gun, bulletIndex, stored));
    return ExitCode::kOk;
  }
  if (action == "reset") {
    if (n != 2) return call.Usage("'recoil reset' takes GUN");
    // ResetPattern copies the gun's factory pattern and returns 0 on success.
    if (files.ResetPattern(gun) != 0) {
      return session.Fail(ExitCode::kFailed, "the factory recoil pattern could not be copied");
    }
    session.Print(v, "mouse: recoil pattern of gun " + std::to_string(gun) + " reset\n");
    return ExitCode::kOk;
  }
  // What remains is import or export, and each takes exactly GUN and FILE.
  if (n != 3) return call.Usage("'recoil " + action + "' takes GUN FILE");
  const std::string& path = call.args[2];
  const int result = action == "import" ? files.ImportPattern(path) : files.ExportPattern(path);
  // kNotAPattern is checked before the general nonzero test so that it gets its own message.
  if (result == ShootPatternFiles::kNotAPattern) {
    return session.Fail(ExitCode::kFailed, "recoil import: '" + path +
                                               "' is not a recoil pattern (no \"Events\" list); "
                                               "the gun's pattern is unchanged");
  }
  if (result != 0) {
    return session.Fail(ExitCode::kFailed, "recoil " + action + ": '" + path + "' could not be " +
                                               (action == "import" ? "read" : "written"));
  }
  v["file"] = path;
  // The action word plus "ed" gives "imported" or "exported".
  session.Print(v, "mouse: recoil pattern of gun " + std::to_string(gun) + ' ' + action +
                       (action == "import" ? "ed from " : "ed to ") + path + '\n');
  return ExitCode::kOk;
}

}  // namespace skarvel::cli
