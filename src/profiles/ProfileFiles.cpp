/*
 * Builds profile file paths from folders, kind names and identifiers, and handles files that must
 * be rewritten. ReadDocumentForRewrite parses a file and marks it as damaged when it holds
 * something unusable. KeepDamagedCopy then saves such a file before a caller replaces it.
 */
#include "profiles/ProfileFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"

namespace skarvel {

std::string FactoryProfilePath(std::string_view kindName) {
  if (!IsPlainFileName(kindName)) return {};
  return FactoryDataFolder() + std::string(kindName) + std::string(kProfileFileExtension);
}

std::string ProfileFilePath(const std::string& folder, std::string_view identifier) {
  if (!IsPlainFileName(identifier) || folder.empty()) return {};
  std::string path = folder;
  // The folder "/data/kind" gives "/data/kind/" + identifier + ".Json".
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(identifier) + std::string(kProfileFileExtension);
}

std::string LightPresetListPath(std::string_view kindName) {
  return UserDataFolder(kindName) + std::string(kLightPresetFileBase) +
         std::string(kLightPresetFileExtension);
}

std::string FolderOfPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // "/a/b.Json" gives "/a/", and "b.Json" gives an empty string.
  return path.substr(0, slash + 1);
}

DocumentRead ReadDocumentForRewrite(const JsonFileStore& store, const std::string& path) {
  DocumentRead read;
  const std::string text = store.ReadText(path);
  if (text.empty()) {
    DiagLine(path);
  } else {
    read.document = JsonFileStore::ParseJson(text);
  }
  if (!read.document.isObject()) {
    // ReadText gives nothing for a file that is too large or cannot be read whole: such a file
    // still holds something, so it counts as damaged as long as it has a size.
    struct stat info {};
    // A missing or zero-byte file is not damaged; a file holding a JSON array, or only spaces, is.
    read.damaged = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  }
  return read;
}

bool KeepDamagedCopy(const std::string& path) {
  const std::string copy = path + std::string(kDamagedCopySuffix);
  ::unlink(copy.c_str());
  // The second link keeps the old contents even after a later rename replaces the original name.
  if (::link(path.c_str(), copy.c_str()) == 0) return true;
  std::error_code error;
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace skarvel
