/*
 * Reads and stores the lighting server's settings in the settings file: the enabled flag defaults
 * to false, and the address comes from the command line, else the stored text, else the default.
 */
#include "sdk/SdkSettings.h"

#include "profiles/JsonFileStore.h"
#include "profiles/SettingsFile.h"

namespace skarvel::sdk {

bool SdkServerEnabled() {
  return json::AsBool(json::Member(ReadSettings(), kSdkServerEnabledMember), false);
}

bool StoreSdkServerEnabled(bool on) {
  return StoreSettingsMember(kSdkServerEnabledMember, Json::Value(on));
}

std::string SdkServerAddress(std::string_view commandLine) {
  if (!commandLine.empty()) return std::string(commandLine);
  const std::string stored = json::AsString(json::Member(ReadSettings(), kSdkServerAddressMember));
  return stored.empty() ? std::string(kDefaultSdkAddress) : stored;
}

}  // namespace skarvel::sdk
