/*
 * Picks the update service's base URL in order of precedence: a command-line value first, then the
 * environment variable when it is set and not empty, then the member stored in the settings file,
 * and then the built-in default.
 */
#include "update/UpdateSettings.h"

#include <cstdlib>

#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"

namespace skarvel::update {

std::string UpdateServiceUrl(std::string_view commandLine) {
  if (!commandLine.empty()) return std::string(commandLine);
  const char* variable = std::getenv(kUpdateServiceUrlVariable);
  if (variable != nullptr && variable[0] != '\0') return variable;
  const Json::Value settings = JsonFileStore().ReadJson(SettingsFilePath());
  const std::string stored = json::AsString(json::Member(settings, kUpdateServiceUrlMember));
  if (!stored.empty()) return stored;
  return std::string(kDefaultUpdateServiceUrl);
}

}  // namespace skarvel::update
