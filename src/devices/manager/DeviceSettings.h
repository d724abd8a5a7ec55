// The device-wide settings that the window's controls and the command-line tool both change,
// each declared once: the words that name it on the command line, its range, how it reads from
// the device's model and how a change is made through the capability that holds it. A new
// setting of this sort is one row of the table; the tool's verbs and the window's settings panel
// find it there.
//
// Threads: the owner's UI thread, like the capabilities.
#pragma once

#include <span>
#include <string_view>

#include "devices/Capabilities.h"
#include "devices/catalogue/Catalogue.h"

namespace skarvel {

enum class SettingType {
  kNumber,  // 0 to maximum
  kSwitch,  // on (1) or off (0)
};

struct DeviceSetting {
  DeviceKind kind;
  const char* group;    // the tool's verb: "rate", "pointer", "option", "repeat"
  const char* name;     // the word after the verb; "" for the verb's one value
  const char* jsonKey;  // its key in what the tool prints
  SettingType type;
  int maximum;     // numbers: 0 to maximum
  bool storeOnly;  // kept in the profile; the device gets it with the whole profile
  // The value in the device's model; -1 when the device does not offer it.
  int (*read)(const DeviceCapabilities& offers);
  // Makes the change (shown on the device's page, stored, and sent unless storeOnly); nothing
  // when the device does not offer it. The screen size goes into the blocks that carry it.
  SettingResult (*write)(const DeviceCapabilities& offers, int value, int screenWidth,
                         int screenHeight);
};

std::span<const DeviceSetting> DeviceSettings();
// The setting of `kind` that `group` and `name` name; null when there is none.
const DeviceSetting* FindSetting(DeviceKind kind, std::string_view group, std::string_view name);

}  // namespace skarvel
