// What a kind of device looks like to an RGB program: its controller type and name, its zones and
// LEDs (and which of the device's LEDs each one lights), and its modes with the fields the light
// page offers for each, and how a program's mode record becomes the device's light record.
//
//   keyboard  one matrix zone of the 126 keys (6 rows of 23 places), each LED named after its key
//   mouse     one zone of the seven LED groups of its light strips, front to back
//   mouse pad one zone of the 15 LEDs around its edge
//   headset   one zone of the 13 LEDs both ear cups show
//
// Zone names and mode names are the English texts of the light page's language keys; the modes
// are the visible entries of the kind's list in "default_light.json", after "Direct".
//
// Pure, except DeviceLayouts, which reads the factory light list and the English language file
// once per kind (on the thread that owns it).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "devices/catalogue/Catalogue.h"
#include "lighting/LightLists.h"
#include "profiles/ProfileRecords.h"
#include "sdk/SdkProtocol.h"

namespace skarvel::sdk {

// One mode of a controller: the device's mode index (kDirectMode for "Direct") and its
// description with the current values left at 0.
inline constexpr int kDirectMode = -1;
struct ModeSlot {
  int deviceMode = kDirectMode;
  Mode mode;
  bool upDown = false;    // the direction is up or down (else left or right)
  bool downFirst = false;  // the direction of Fx 1 is down (else left, or up)
};

struct DeviceLayout {
  int32_t type = 0;
  std::string name;
  std::vector<Zone> zones;
  std::vector<std::string> ledNames;
  std::vector<std::vector<int>> deviceLeds;  // for each LED, the device's LEDs it lights
  std::vector<ModeSlot> modes;
};

// The text of a language key (the key itself when the language has none).
using TextOf = std::function<std::string(std::string_view key)>;

DeviceLayout BuildLayout(DeviceKind kind, const DeviceLightLists& lists, const TextOf& text);

// The mode as a program reads it, its values taken from the device's current record.
Mode DescribeMode(const ModeSlot& slot, const LightInfoRecord& current);
// The record a program's mode gives: `current` with the slot's mode and the fields the mode has
// (out-of-range values brought into range).
LightInfoRecord RecordOfMode(const ModeSlot& slot, const Mode& requested,
                             LightInfoRecord current);

// The layouts of the kinds, read once each.
class DeviceLayouts {
 public:
  const DeviceLayout& Of(DeviceKind kind);

 private:
  std::map<DeviceKind, DeviceLayout> layouts_;
  std::map<std::string, std::string, std::less<>> texts_;
  bool textsRead_ = false;
};

}  // namespace skarvel::sdk
