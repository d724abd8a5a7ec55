/*
 * Reads the settings file as a JSON object, falling back to an empty object, and stores one member
 * by re-reading the file under the config folder's lock. Only that member changes.
 */
#include "profiles/SettingsFile.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/DataPaths.h"
#include "platform/FolderLock.h"
#include "profiles/JsonFileStore.h"

namespace skarvel {

Json::Value ReadSettings() {
  Json::Value settings = JsonFileStore().ReadJson(SettingsFilePath());
  return settings.isObject() ? settings : Json::Value(Json::objectValue);
}

bool StoreSettingsMember(const char* member, const Json::Value& value) {
  const FolderLock lock(FolderLock::InFolder(ConfigFolder()));
  const std::string path = SettingsFilePath();
  const JsonFileStore store;
  Json::Value settings = store.ReadJson(path);
  if (!settings.isObject()) {
    // Whatever the user had there is kept aside rather than silently overwritten.
    struct stat info {};
    // lstat does not follow links, so only a regular file at the path is moved aside; a missing
    // file or a link is not renamed.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      const std::string aside = path + ".bad";
      std::rename(path.c_str(), aside.c_str());
    }
    settings = Json::Value(Json::objectValue);
  }
  settings[member] = value;
  return store.WriteJson(path, settings) == 0;
}

}  // namespace skarvel
