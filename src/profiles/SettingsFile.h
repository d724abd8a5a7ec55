// The program's settings file (SettingsFilePath()): one JSON object whose members belong to the
// parts that use them (the language, the update service, the lighting server).
//
// Reading never fails: a missing or damaged file reads as an empty object. Storing one member
// re-reads the file under the settings folder's lock and keeps every other member, so that two
// programs storing different members at once lose neither. Any thread.
#pragma once

#include <json/json.h>

namespace skarvel {

Json::Value ReadSettings();

// True when the file was written. A settings file that is not a JSON object is kept as
// "settings.json.bad" and replaced.
bool StoreSettingsMember(const char* member, const Json::Value& value);

}  // namespace skarvel
