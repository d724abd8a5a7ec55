// The mouse's recoil patterns as files: one pattern per gun, each a run of 30 bullets kept as
// 180 macro-form events in "ShootData_" + n + ".Shoot" of the mouse's user data folder, with
// factory copies of the same names in the factory data folder.
//
// ShootPatternFiles is the data side of the recoil panel: it keeps the selected gun and bullet,
// reads and writes one bullet at a time, and copies whole pattern files for import, export and
// reset. Edits reach the file at once; members of a file that are not bullet events are kept.
// No operation throws or reports to the user; file operations return 0 on success, -1 otherwise.
#pragma once

#include <string>
#include <string_view>

#include "profiles/JsonFileStore.h"

namespace skarvel {

inline constexpr int kShootGunCount = 4;
inline constexpr int kShootBulletCount = 30;
inline constexpr int kShootEventsPerBullet = 6;
// The device form carries a distance in one byte and a delay in 16 bits.
inline constexpr int kShootMaxDistance = 255;
inline constexpr int kShootMaxDelay = 65535;

// The values the panel edits for one bullet.
struct Bullet {
  int dx = 0;
  int dy = 0;
  int delay = 0;
  bool toLeft = false;  // horizontal move action "down"
  bool toUp = false;    // vertical move action "down"

  friend bool operator==(const Bullet&, const Bullet&) = default;
};

// "ShootData_" + n + ".Shoot".
std::string ShootPatternFileName(int gun);

// Bullet `bullet` of a pattern document; a missing event or member reads as 0 (and a direction
// other than "down", in any case, as right or downward).
Bullet ReadBullet(const Json::Value& doc, int bullet);
// Sets the six events of bullet `bullet` (0-29) in `doc`, making `doc` an object with an "Events"
// array first when it is not. Distances are limited to 0-255 and the delay to 0-65535.
void WriteBullet(Json::Value& doc, int bullet, const Bullet& values);

// A JSON object with an "Events" array.
bool IsPatternDocument(const Json::Value& doc);

// A bullet from the texts of the three edits (decimal, non-numeric text 0) and the two options.
Bullet BulletFromTexts(std::string_view dxText, std::string_view dyText, std::string_view delayText,
                       bool toLeft, bool toUp);

// The language keys of the direction options.
std::string_view XDirectionLabel(bool toLeft);
std::string_view YDirectionLabel(bool toUp);

class ShootPatternFiles {
 public:
  // Folders end with '/' (one is added when missing). Nothing is read until InitPatterns.
  void SetUserFolder(std::string folder);
  void SetFactoryFolder(std::string folder);

  std::string UserPatternPath(int gun) const;
  std::string FactoryPatternPath(int gun) const;

  // Replaces every user pattern file that does not read as JSON with its factory copy; a file
  // that held something else is kept as its name + ".bad" first.
  void InitPatterns();

  // Selections are clamped to the guns and bullets that exist.
  void SelectGun(int gun);
  void SelectBullet(int bullet);
  void PrevBullet() { SelectBullet(bulletIndex_ - 1); }
  void NextBullet() { SelectBullet(bulletIndex_ + 1); }
  int gunIndex() const { return gunIndex_; }
  // -1 until a bullet is selected.
  int bulletIndex() const { return bulletIndex_; }

  // The selected bullet of the selected gun's pattern file.
  Bullet ShowBullet() const;
  // Writes the selected bullet into the selected gun's file (starting from an empty document when
  // the file does not read as JSON; a damaged one is kept as ".bad" first). Nothing is written
  // while no bullet is selected.
  int SaveBullet(const Bullet& values);

  // Copies `path` over the selected gun's pattern file when it is a pattern (a JSON object with
  // an "Events" array); kNotAPattern, and nothing changed, when it is not.
  static constexpr int kNotAPattern = -2;
  int ImportPattern(const std::string& path);
  // Copies the selected gun's pattern file to `path`.
  int ExportPattern(const std::string& path) const;
  // Copies factory pattern file `gun` over user pattern file `gun`.
  int ResetPattern(int gun);

 private:
  std::string userFolder_;
  std::string factoryFolder_;
  JsonFileStore store_;
  int gunIndex_ = 0;
  int bulletIndex_ = -1;
};

// Gives `target` the content of `source` unchanged, replacing it whole. When `source` cannot be
// read (missing, not a regular file, too large) `target` is left as it was. 0 or -1.
int CopyPatternFile(const std::string& source, const std::string& target);

}  // namespace skarvel
