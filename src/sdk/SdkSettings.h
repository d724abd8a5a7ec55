// Whether the window runs the lighting server, and where the server listens.
//
// Both are members of the settings file (profiles/SettingsFile.h): "sdkServerEnabled" (a
// boolean, false when missing; the settings window's switch) and "sdkServerAddress" (a text
// "HOST:PORT", kDefaultSdkAddress when missing). A command line's --sdk=HOST:PORT comes before
// the stored address. The server listens on the loopback address unless the user gives another.
#pragma once

#include <string>
#include <string_view>

namespace skarvel::sdk {

inline constexpr const char* kSdkServerEnabledMember = "sdkServerEnabled";
inline constexpr const char* kSdkServerAddressMember = "sdkServerAddress";
inline constexpr std::string_view kDefaultSdkAddress = "127.0.0.1:6742";

bool SdkServerEnabled();
bool StoreSdkServerEnabled(bool on);
// `commandLine` when given, else the stored address, else kDefaultSdkAddress.
std::string SdkServerAddress(std::string_view commandLine = {});

}  // namespace skarvel::sdk
