/*
 * Converts between the Bullet values the recoil panel edits and the macro-event JSON of a pattern
 * file, and manages the user's pattern files. Each bullet takes six consecutive entries of
 * "Events": a left-button press and release, a horizontal and a vertical move whose Action gives
 * the direction and whose Button gives the distance, then two moves of zero. ShootPatternFiles
 * builds paths from its two folders and keeps the selected gun and bullet. It makes its writes and
 * whole-file copies into the user folder while holding that folder's FolderLock.
 */
#include "shoot/ShootPatterns.h"

#include "profiles/ProfileFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "keys/KeyFunctionModel.h"
#include "platform/FolderLock.h"

namespace skarvel {
namespace {

// Values that WriteBullet puts in each event's Button, Type and Delay members; ReadBullet never
// checks them.
constexpr int kLeftButton = 1;
constexpr int kEventMouseButton = 1;
constexpr int kEventHorizontalMove = 4;
constexpr int kEventVerticalMove = 5;
constexpr int kPressDelay = 10;
constexpr int kHorizontalDelay = 5;

// Case-insensitive, so "Down" and "DOWN" also count; only the file's character is lowercased
// before comparing with the literal, and a missing Action reads as empty, which is not down.
bool IsDown(const Json::Value& event) {
  const std::string action = json::AsString(json::Member(event, "Action"));
  return action.size() == 4 && std::equal(action.begin(), action.end(), "down", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

const char* Action(bool down) {
  return down ? "down" : "up";
}

// An empty folder stays empty, so the path functions can tell that a folder is unset.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string ShootPatternFileName(int gun) {
  return "ShootData_" + std::to_string(gun) + ".Shoot";
}

// Only the two move events are read, and the delay is the vertical move's. For bullet 3 the base
// is 18, the horizontal move is event 20 and the vertical move is event 21.
Bullet ReadBullet(const Json::Value& doc, int bullet) {
  Bullet out;
  if (bullet < 0 || bullet >= kShootBulletCount) return out;
  const Json::Value& events = json::Member(doc, "Events");
  const auto base = static_cast<Json::ArrayIndex>(bullet * kShootEventsPerBullet);
  const Json::Value& x = json::Element(events, base + 2);
  const Json::Value& y = json::Element(events, base + 3);
  out.toLeft = IsDown(x);
  out.dx = json::AsInt(json::Member(x, "Button"));
  out.toUp = IsDown(y);
  out.dy = json::AsInt(json::Member(y, "Button"));
  out.delay = json::AsInt(json::Member(y, "Delay"));
  return out;
}

void WriteBullet(Json::Value& doc, int bullet, const Bullet& v) {
  if (bullet < 0 || bullet >= kShootBulletCount) return;
  // Any document that is not an object, a null one included, becomes an empty object, and what it
  // held is lost.
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  Json::Value& events = doc["Events"];
  if (!events.isArray()) events = Json::Value(Json::arrayValue);
  const int dx = std::clamp(v.dx, 0, kShootMaxDistance);
  const int dy = std::clamp(v.dy, 0, kShootMaxDistance);
  const int delay = std::clamp(v.delay, 0, kShootMaxDelay);
  const auto base = static_cast<Json::ArrayIndex>(bullet * kShootEventsPerBullet);
  // Indexing past the end of a JSON array grows it and fills the gap with nulls, which become
  // objects here; only the four members are set, so other members of an existing event are kept.
  auto set = [&](Json::ArrayIndex i, const char* action, int button, int wait, int type) {
    Json::Value& event = events[base + i];
    if (!event.isObject()) event = Json::Value(Json::objectValue);
    event["Action"] = action;
    event["Button"] = button;
    event["Delay"] = wait;
    event["Type"] = type;
  };
  set(0, "down", kLeftButton, kPressDelay, kEventMouseButton);
  set(1, "up", kLeftButton, 0, kEventMouseButton);
  set(2, Action(v.toLeft), dx, kHorizontalDelay, kEventHorizontalMove);
  set(3, Action(v.toUp), dy, delay, kEventVerticalMove);
  set(4, Action(v.toLeft), 0, 0, kEventHorizontalMove);
  set(5, Action(v.toUp), 0, 0, kEventVerticalMove);
}

// Nothing is clamped here; WriteBullet limits the values when they are saved.
Bullet BulletFromTexts(std::string_view dxText, std::string_view dyText, std::string_view delayText,
                       bool toLeft, bool toUp) {
  return Bullet{ReadFieldNumber(dxText), ReadFieldNumber(dyText), ReadFieldNumber(delayText),
                toLeft, toUp};
}

std::string_view XDirectionLabel(bool toLeft) {
  return toLeft ? "mouse_move_to_left_text" : "mouse_move_to_right_text";
}

std::string_view YDirectionLabel(bool toUp) {
  return toUp ? "mouse_move_to_up_text" : "mouse_move_to_down_text";
}

int CopyPatternFile(const std::string& source, const std::string& target) {
  std::string text;
  // An empty path or an unreadable source gives -1 and leaves the target untouched.
  if (source.empty() || target.empty() || !JsonFileStore::ReadFileBytes(source, text)) return -1;
  return JsonFileStore::ReplaceFileBytes(target, text) ? 0 : -1;
}

void ShootPatternFiles::SetUserFolder(std::string folder) {
  userFolder_ = WithSlash(folder);
}

void ShootPatternFiles::SetFactoryFolder(std::string folder) {
  factoryFolder_ = WithSlash(folder);
}

std::string ShootPatternFiles::UserPatternPath(int gun) const {
  if (userFolder_.empty()) return {};
  return userFolder_ + ShootPatternFileName(gun);
}

std::string ShootPatternFiles::FactoryPatternPath(int gun) const {
  if (factoryFolder_.empty()) return {};
  return factoryFolder_ + ShootPatternFileName(gun);
}

void ShootPatternFiles::InitPatterns() {
  // The lock is held across the whole loop, so all the guns are checked and reset as one step. A
  // file that reads as anything other than null is kept, pattern or not.
  FolderLock lock(FolderLock::InFolder(userFolder_));
  for (int gun = 0; gun < kShootGunCount; ++gun) {
    const std::string path = UserPatternPath(gun);
    const DocumentRead read = ReadDocumentForRewrite(store_, path);
    if (!read.document.isNull()) continue;
    // What a user might still recover is kept beside the factory copy that replaces it.
    if (read.damaged) KeepDamagedCopy(path);
    // ResetPattern also re-clamps the bullet index, so a reset here moves an unselected bullet
    // from -1 to 0.
    ResetPattern(gun);
  }
}

void ShootPatternFiles::SelectGun(int gun) {
  // For example, 7 gives 3 and -2 gives 0.
  gunIndex_ = std::clamp(gun, 0, kShootGunCount - 1);
}

void ShootPatternFiles::SelectBullet(int bullet) {
  bulletIndex_ = std::clamp(bullet, 0, kShootBulletCount - 1);
}

Bullet ShootPatternFiles::ShowBullet() const {
  // Read without the lock; it shows what the file holds at that moment.
  return ReadBullet(store_.ReadJson(UserPatternPath(gunIndex_)), bulletIndex_);
}

int ShootPatternFiles::SaveBullet(const Bullet& values) {
  const std::string path = UserPatternPath(gunIndex_);
  // The path is empty while the user folder is unset, and the index is -1 until a bullet is
  // selected.
  if (path.empty() || bulletIndex_ < 0) return -1;
  // Read and written under the folder's lock: another program's bullet saved meanwhile stays.
  FolderLock lock(FolderLock::InFolder(userFolder_));
  DocumentRead read = ReadDocumentForRewrite(store_, path);
  if (read.damaged) KeepDamagedCopy(path);
  WriteBullet(read.document, bulletIndex_, values);
  return store_.WriteJson(path, read.document);
}

bool IsPatternDocument(const Json::Value& doc) {
  return doc.isObject() && doc["Events"].isArray();
}

int ShootPatternFiles::ImportPattern(const std::string& path) {
  // Only a pattern replaces the gun's: anything else would leave the gun with no bullets, in the
  // file and in the mouse with the next write.
  if (!IsPatternDocument(store_.ReadJson(path))) return kNotAPattern;
  FolderLock lock(FolderLock::InFolder(userFolder_));
  const int result = CopyPatternFile(path, UserPatternPath(gunIndex_));
  // Re-clamping turns a bullet index of -1 into 0, so after an import ShowBullet has a bullet to
  // show.
  SelectBullet(bulletIndex_);
  return result;
}

int ShootPatternFiles::ExportPattern(const std::string& path) const {
  return CopyPatternFile(UserPatternPath(gunIndex_), path);
}

int ShootPatternFiles::ResetPattern(int gun) {
  // A gun out of range gives -1 and no file is touched.
  if (gun < 0 || gun >= kShootGunCount) return -1;
  FolderLock lock(FolderLock::InFolder(userFolder_));
  const int result = CopyPatternFile(FactoryPatternPath(gun), UserPatternPath(gun));
  SelectBullet(bulletIndex_);
  return result;
}

}  // namespace skarvel
