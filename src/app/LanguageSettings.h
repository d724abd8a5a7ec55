// The user's interface language: which language of the list is chosen, where the choice is kept,
// and which font face a language needs.
//
// The choice is the "LANGUAGE" member (a "Language_ID", integer) of the settings file
// (SettingsFilePath()). The list of languages is "Language.config" of the factory data
// folder: the array "Language" of objects with "Language_ID", "Language_name", "Language_file"
// and "Language_text". A language is addressed by its position in that array (the language
// index). No function here throws or fails on a missing or damaged file; each has its fallback.
//
// Qt-free; callable from any thread, but the window uses it from the UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DataPaths.h"

namespace skarvel::app {

inline constexpr const char* kLanguageMember = "LANGUAGE";
// The id assumed when no language has been stored yet.
inline constexpr int64_t kDefaultLanguageId = 520;

// Font faces that languages ask for; the program's own font files provide the first three.
inline constexpr std::string_view kSimplifiedChineseFace = "汉仪菱心体简";
inline constexpr std::string_view kTraditionalChineseFace = "Noto Sans CJK TC Regular";
inline constexpr std::string_view kThaiFace = "Noto Sans Thai";
inline constexpr std::string_view kLatinFace = "Verdana Unicode MS";

struct LanguageEntry {
  int index = 0;  // position in the "Language" array: the language index
  int64_t id = 0;
  std::string name;
  std::string file;
  std::string text;
};

// The language index to start with: the position of the first element of the list whose
// "Language_ID" equals the stored id (kDefaultLanguageId when none is stored); 0 when the list
// cannot be read or no element matches.
// Before any language was stored, a list without the default id gives the entry whose
// "Language_name" is `systemLocale` ("en_US"), else the first of the same language ("en"), else 0.
int ReadLanguageIndex(const std::string& languageConfigPath, std::string_view systemLocale = {});

// Stores `id` as the chosen language, keeping every other member of the settings file. True when
// the file was written; "写成功！" goes to the diagnostics then. A settings file that is not a
// JSON object is kept as "settings.json.bad" and replaced.
bool StoreLanguageId(int64_t id);

// The languages of the list, in list order. Elements that are not objects, lack a usable
// "Language_ID", or name a "Language_file" that is not a plain file name are left out; the
// others keep their position in `index`.
std::vector<LanguageEntry> ReadLanguageList(const std::string& languageConfigPath);

// The font face the language at `index` is shown in.
std::string FontFaceForLanguage(int index);

// The face to apply when the language changes from `previousIndex` (-1 before the first) to
// `newIndex`: the language's own face when it has one; the Latin face when leaving a language
// that had its own face (or on the first change); nothing when the fonts stay as they are.
std::optional<std::string> FontFaceChange(int previousIndex, int newIndex);

}  // namespace skarvel::app
