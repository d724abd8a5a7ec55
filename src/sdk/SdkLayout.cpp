/*
 * Builds, for each device kind, the controller description a lighting program sees, and translates
 * between a program's mode record and the device's light record. BuildLayout takes the kind's row
 * from kKinds, the light lists from the factory light file and a text lookup, and produces one
 * zone, the LED names with the device LEDs each one lights, and the mode slots with "Direct"
 * first. DescribeMode and RecordOfMode read and write the record's speed, brightness, Fx, colour
 * and MultiColor fields according to a slot's flags, upDown and downFirst, so a value a program
 * writes reads back the same. DeviceLayouts::Of caches each kind's layout and the English texts,
 * so the files are read only when a kind is first asked for.
 */
#include "sdk/SdkLayout.h"

#include <algorithm>

#include "devices/keyboard/KeyboardKeyDefaults.h"
#include "devices/keyboard/KeyboardLayout.h"
#include "devices/mouse/MouseLighting.h"
#include "keys/KeyTables.h"
#include "lighting/LightLayout.h"
#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"

namespace skarvel::sdk {
namespace {

// The light page's kind numbers and the light files' model indices, by DeviceKind.
struct KindRow {
  // Each row ties a kind to three things: the panel kind LightLayoutFor is asked with, the model
  // index ReadLightLists is asked with, and the protocol's controller type and name.
  DeviceKind kind;
  int panelKind;
  int lightModel;
  int32_t type;
  const char* name;
};
constexpr KindRow kKinds[] = {
    {DeviceKind::Mouse, 2, kLightModelMouse, DeviceType::kMouse, "Skarvel QX400-RGB Mouse"},
    {DeviceKind::Keyboard, 1, kLightModelKeyboard, DeviceType::kKeyboard,
     "Skarvel QX400-RGB Keyboard"},
    {DeviceKind::MousePad, 3, kLightModelMousePad, DeviceType::kMousemat,
     "Skarvel QX400-RGB Mouse Pad"},
    {DeviceKind::Headset, 7, kLightModelHeadset, DeviceType::kHeadset,
     "Skarvel QX400-RGB Headset"},
};

// Linear search of kKinds; a kind with no row gets the first row.
const KindRow& RowOf(DeviceKind kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return row;
  }
  return kKinds[0];
}

// ClampLevel caps both speed and brightness at this value.
constexpr uint8_t kTop = kLightBrightnessMax;

bool Usable(GroupState state) {
  return state == GroupState::kUsable;
}

// The English name of logical key `key`: the key table's row with the key's factory assignment.
std::string KeyName(std::size_t key, const TextOf& text) {
  // An assignment equal to the keyboard type with both codes 0, or one that no key table row
  // matches, gives a numbered name, so key 4 is named "Key 5".
  const KeyAssignment a = KeyboardKeyDefaults[key];
  if (!(a == KeyAssignment{kKeyTypeKeyboard, 0, 0})) {
    for (const KeyboardKeyRow& row : KeyboardKeyRows()) {
      if (row.assignment == a) return text(row.nameKey);
    }
  }
  return "Key " + std::to_string(key + 1);
}

// deviceMode keeps kDirectMode, and no speed, brightness or direction flag is set, so a program
// can only send this mode per-LED colours.
ModeSlot DirectSlot() {
  ModeSlot slot;
  slot.mode.name = "Direct";
  slot.mode.value = kDirectMode;
  slot.mode.flags = ModeFlag::kHasPerLedColour;
  slot.mode.colourMode = ColourMode::kPerLed;
  return slot;
}

// value is the index in the kind's full list, counting hidden modes, so it equals deviceMode even
// though hidden modes get no slot. Without a light layout, the only flag is automatic save.
ModeSlot SlotOf(int panelKind, int index, const std::string& name) {
  ModeSlot slot;
  slot.deviceMode = index;
  slot.mode.name = name;
  slot.mode.value = index;
  slot.mode.flags = ModeFlag::kAutomaticSave;
  const auto layout = LightLayoutFor(panelKind, index);
  if (!layout) return slot;
  if (Usable(layout->speed)) {
    slot.mode.flags |= ModeFlag::kHasSpeed;
    slot.mode.speedMax = kLightSpeedMax;
  }
  if (Usable(layout->brightness)) {
    slot.mode.flags |= ModeFlag::kHasBrightness;
    slot.mode.brightnessMax = kLightBrightnessMax;
  }
  if (Usable(layout->direction)) {
    // Non-keyboard layouts use the sideways labels, so their direction is left or right. Upward or
    // downward labels make it up/down, and downward labels alone set downFirst.
    const DirectionLabels labels = layout->keyboard ? layout->keyboard->labels : kSidewaysLabels;
    slot.upDown = labels == kUpwardLabels || labels == kDownwardLabels;
    slot.downFirst = labels == kDownwardLabels;
    slot.mode.flags |= slot.upDown ? ModeFlag::kHasDirectionUD : ModeFlag::kHasDirectionLR;
  }
  // On a keyboard, colour and random colour are offered only if its colour area is usable.
  const bool colourArea = !layout->keyboard || layout->keyboard->colourAreaUsable;
  if (colourArea && Usable(layout->colour)) {
    slot.mode.flags |= ModeFlag::kHasModeSpecificColour;
    slot.mode.coloursMin = 1;
    slot.mode.coloursMax = 1;
  }
  if (colourArea && Usable(layout->multiColour)) slot.mode.flags |= ModeFlag::kHasRandomColour;
  return slot;
}

// Values above kTop become kTop; lower values pass unchanged.
uint32_t ClampLevel(uint32_t value) {
  return std::min<uint32_t>(value, kTop);
}

}  // namespace

DeviceLayout BuildLayout(DeviceKind kind, const DeviceLightLists& lists, const TextOf& text) {
  const KindRow& row = RowOf(kind);
  DeviceLayout layout;
  layout.type = row.type;
  layout.name = row.name;

  // The zone: named after the kind's light areas.
  Zone zone;
  // Area texts are joined with ", ". A kind with no areas gets "LEDs".
  for (const std::string& area : lists.areaNames) {
    zone.name += (zone.name.empty() ? "" : ", ") + text(area);
  }
  if (zone.name.empty()) zone.name = "LEDs";
  if (kind == DeviceKind::Keyboard) {
    zone.type = ZoneType::kMatrix;
    zone.matrixHeight = static_cast<uint32_t>(kKeyboardRowCount);
    zone.matrixWidth = static_cast<uint32_t>(kKeyboardColumns);
    for (const auto& places : KeyboardRows) {
      // Matrix places holding a number at or beyond the key count become kNoMatrixLed, so every
      // remaining entry is a valid LED index.
      for (uint8_t led : places) zone.matrix.push_back(led < kKeyboardLedCount ? led : kNoMatrixLed);
    }
    for (std::size_t key = 0; key < kKeyboardLedCount; ++key) {
      layout.ledNames.push_back(KeyName(key, text));
      layout.deviceLeds.push_back({static_cast<int>(key)});
    }
  } else if (kind == DeviceKind::Mouse) {
    // One program LED per group, lighting all of the group's device LEDs. The negative entries in
    // a group's row are skipped.
    for (std::size_t g = 0; g < kMouseLedGroupCount; ++g) {
      layout.ledNames.push_back("LED group " + std::to_string(g + 1));
      std::vector<int> leds;
      for (int8_t led : kMouseLedGroups[g]) {
        if (led >= 0) leds.push_back(led);
      }
      layout.deviceLeds.push_back(std::move(leds));
    }
  } else {
    // Other kinds get their LED count from the device page table, indexed by the kind's number,
    // with each program LED lighting the device LED of the same index.
    const auto count = DevicePageTable()[static_cast<std::size_t>(kind)].ledCount;
    for (int32_t i = 0; i < count; ++i) {
      layout.ledNames.push_back("LED " + std::to_string(i + 1));
      layout.deviceLeds.push_back({i});
    }
  }
  zone.ledCount = static_cast<uint32_t>(layout.ledNames.size());
  layout.zones.push_back(std::move(zone));

  // Slots follow "Direct" in list order, skipping invisible modes. A slot's place therefore
  // differs from its deviceMode once any mode is hidden.
  layout.modes.push_back(DirectSlot());
  for (std::size_t i = 0; i < lists.modes.size(); ++i) {
    if (!lists.modes[i].visible) continue;
    layout.modes.push_back(SlotOf(row.panelKind, static_cast<int>(i), text(lists.modes[i].name)));
  }
  return layout;
}

Mode DescribeMode(const ModeSlot& slot, const LightInfoRecord& current) {
  Mode mode = slot.mode;
  if ((mode.flags & ModeFlag::kHasSpeed) != 0) mode.speed = ClampLevel(current.Speed);
  if ((mode.flags & ModeFlag::kHasBrightness) != 0) mode.brightness = ClampLevel(current.Light);
  // Fx nonzero means the first direction. With downFirst, Fx 1 reads as down. Without it, Fx 1
  // reads as up (the two compare unequal) and Fx 0 reads as down. For left/right, Fx 1 is left.
  const bool first = current.Fx != 0;
  if ((mode.flags & ModeFlag::kHasDirectionUD) != 0) {
    mode.direction = first == slot.downFirst ? Direction::kDown : Direction::kUp;
  } else if ((mode.flags & ModeFlag::kHasDirectionLR) != 0) {
    mode.direction = first ? Direction::kLeft : Direction::kRight;
  }
  if ((mode.flags & ModeFlag::kHasModeSpecificColour) != 0) {
    mode.colours = {Colour{current.Red, current.Green, current.Blue}};
    mode.colourMode = ColourMode::kModeSpecific;
  }
  // A nonzero MultiColor reports random, overriding the mode-specific colour mode, though the
  // colour is still filled in.
  if ((mode.flags & ModeFlag::kHasRandomColour) != 0 && current.MultiColor != 0) {
    mode.colourMode = ColourMode::kRandom;
  }
  return mode;
}

// Fields the slot lacks keep their values from `current`. For example, with downFirst and a
// requested down, `down == downFirst` gives Fx 1, which DescribeMode reads back as down.
LightInfoRecord RecordOfMode(const ModeSlot& slot, const Mode& requested,
                             LightInfoRecord current) {
  const uint32_t flags = slot.mode.flags;
  current.SelectItem = static_cast<uint8_t>(slot.deviceMode);
  if ((flags & ModeFlag::kHasSpeed) != 0) {
    current.Speed = static_cast<uint8_t>(ClampLevel(requested.speed));
  }
  if ((flags & ModeFlag::kHasBrightness) != 0) {
    current.Light = static_cast<uint8_t>(ClampLevel(requested.brightness));
  }
  if ((flags & ModeFlag::kHasDirectionUD) != 0) {
    const bool down = requested.direction == Direction::kDown;
    current.Fx = down == slot.downFirst ? 1 : 0;
  } else if ((flags & ModeFlag::kHasDirectionLR) != 0) {
    current.Fx = requested.direction == Direction::kLeft ? 1 : 0;
  }
  // Random takes precedence. A mode-specific request changes the colour only if it carries at
  // least one colour; otherwise the record's colour fields stay as they were.
  if ((flags & ModeFlag::kHasRandomColour) != 0 && requested.colourMode == ColourMode::kRandom) {
    current.MultiColor = 1;
  } else if ((flags & ModeFlag::kHasModeSpecificColour) != 0 &&
             requested.colourMode == ColourMode::kModeSpecific && !requested.colours.empty()) {
    current.MultiColor = 0;
    current.Red = requested.colours[0].red;
    current.Green = requested.colours[0].green;
    current.Blue = requested.colours[0].blue;
  }
  return current;
}

const DeviceLayout& DeviceLayouts::Of(DeviceKind kind) {
  // std::map keeps its elements in place, so the reference returned for a cached kind stays valid
  // as other kinds are added.
  const auto known = layouts_.find(kind);
  if (known != layouts_.end()) return known->second;
  const JsonFileStore store;
  if (!textsRead_) {
    // The flag is set before the read, so the language file is read at most once, even if it is
    // missing or not an object.
    textsRead_ = true;
    const Json::Value texts = store.ReadJson(ProgramDataDir() + "skin/lang/en_US.json");
    if (texts.isObject()) {
      for (const std::string& key : texts.getMemberNames()) {
        texts_[key] = json::AsString(texts[key]);
      }
    }
  }
  DeviceLightLists lists;
  ReadLightLists(LightFilePaths{FactoryDataFolder() + std::string(kDefaultLightFileName), {}, {}},
                 RowOf(kind).lightModel, lists, store);
  // A key whose text is missing or empty falls back to the key itself.
  const TextOf text = [this](std::string_view key) {
    const auto it = texts_.find(key);
    return it != texts_.end() && !it->second.empty() ? it->second : std::string(key);
  };
  return layouts_.emplace(kind, BuildLayout(kind, lists, text)).first->second;
}

}  // namespace skarvel::sdk
