// Where the update service is: its base URL, chosen by the user.
//
// In order, the first that is set wins: the value a caller was given on its command line, the
// environment variable SKARVEL_UPDATE_URL, the member "updateServiceUrl" (a text) of the settings
// file (SettingsFilePath()), and kDefaultUpdateServiceUrl. Reading never fails: a missing or
// damaged settings file, or a member that is not a text, counts as not set.
#pragma once

#include <string>
#include <string_view>

namespace skarvel::update {

inline constexpr const char* kUpdateServiceUrlMember = "updateServiceUrl";
inline constexpr const char* kUpdateServiceUrlVariable = "SKARVEL_UPDATE_URL";
// No service is known for these products yet: the reserved .invalid domain never resolves, so an
// unconfigured check reports the service unreachable rather than asking a stranger's host.
inline constexpr std::string_view kDefaultUpdateServiceUrl = "https://update.skarvel.invalid/api/";

// The base URL to use; `commandLine` empty when none was given.
std::string UpdateServiceUrl(std::string_view commandLine = {});

}  // namespace skarvel::update
