// Where profile files live, and the one rule for replacing a file the program could not use.
//
// A kind's profiles, its profile list and its light preset list are in the kind's user data folder
// (UserDataFolder(kindName)); the factory profile of a kind is FactoryDataFolder() + kindName +
// ".Json". A profile file is named by its identifier: folder + identifier + ".Json".
#pragma once

#include <string>
#include <string_view>

#include "profiles/JsonFileStore.h"

namespace skarvel {

inline constexpr std::string_view kProfileFileExtension = ".Json";
inline constexpr std::string_view kProfileListFileName = "ProfileList.ini";
inline constexpr std::string_view kLightPresetFileBase = "dulvo_light";
inline constexpr std::string_view kLightPresetFileExtension = ".config";
inline constexpr std::string_view kLightEffectFileExtension = ".light";
// Suffix of the copy kept of a file that could not be used before it is replaced.
inline constexpr std::string_view kDamagedCopySuffix = ".bad";

// The factory profile of a kind; empty for a kind name that is not a plain file name.
std::string FactoryProfilePath(std::string_view kindName);

// folder + identifier + ".Json"; empty when the identifier is not a plain file name, so that a
// name read from a file can never point outside the folder, and empty without a folder.
std::string ProfileFilePath(const std::string& folder, std::string_view identifier);

// The kind's light preset list: UserDataFolder(kindName) + "dulvo_light.config".
std::string LightPresetListPath(std::string_view kindName);

// folder part of a path, with its trailing '/'; empty when the path has no folder.
std::string FolderOfPath(const std::string& path);

// Reads a document for rewriting it. `damaged` is set when the file holds something (it is not
// missing and not empty) that is not a JSON object: it is then kept by KeepDamagedCopy before the
// file is replaced, so that rewriting never destroys what a user might still recover.
struct DocumentRead {
  Json::Value document;  // the parsed document, or null
  bool damaged = false;
};
DocumentRead ReadDocumentForRewrite(const JsonFileStore& store, const std::string& path);

// Keeps the current contents of `path` as path + ".bad" (replacing an older copy) without copying
// bytes where the file system allows a second link. Returns false when nothing could be kept.
bool KeepDamagedCopy(const std::string& path);

}  // namespace skarvel
