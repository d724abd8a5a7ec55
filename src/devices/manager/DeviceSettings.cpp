/*
 * Holds one table of the mouse and keyboard settings that the window and the tool share. Each row
 * pairs its command-line words, range and storeOnly flag with a reader and a writer. Readers and
 * writers reach the device only through one capability pointer of DeviceCapabilities, picked by a
 * member-pointer template argument. When that pointer is null, a read gives -1 and a write gives a
 * default SettingResult. DeviceSettings hands out the whole table, and FindSetting looks up one
 * row.
 */
#include "devices/manager/DeviceSettings.h"

#include <algorithm>

#include "devices/keyboard/TarvelKeyboardDevice.h"
#include "devices/mouse/TarvelMouseDevice.h"

namespace skarvel {
namespace {

// The maximum (0xFFFF) for the number settings that have no count of their own: speed, scroll
// lines, double-click time and repeat rate.
constexpr int kWordMax = 0xFFFF;

// Reads and writes through one capability: nothing when the device does not offer it.
template <auto Member, typename Read>
int ReadThrough(const DeviceCapabilities& offers, Read read) {
  // `offers.*Member` reads the pointer field named by the template argument, for example
  // &DeviceCapabilities::reportRate in ReadRate.
  const auto* capability = offers.*Member;
  return capability != nullptr ? read(*capability) : -1;
}
template <auto Member, typename Write>
SettingResult WriteThrough(const DeviceCapabilities& offers, Write write) {
  // Although `offers` is const, the field is a pointer, so what it points to stays writable; this
  // is how a write goes through a const DeviceCapabilities.
  auto* capability = offers.*Member;
  return capability != nullptr ? write(*capability) : SettingResult{};
}

int ReadRate(const DeviceCapabilities& o) {
  return ReadThrough<&DeviceCapabilities::reportRate>(
      o, [](const ReportRate& r) { return r.CurrentReportRate(); });
}
// `w` and `h` are the screen width and height, which only the report rate passes on; the other
// rows' writers leave those parameters unnamed.
SettingResult WriteRate(const DeviceCapabilities& o, int v, int w, int h) {
  return WriteThrough<&DeviceCapabilities::reportRate>(
      o, [&](ReportRate& r) { return r.ChangeReportRate(v, w, h); });
}

// The pointer settings of the mouse.
template <typename Field>
int ReadPointer(const DeviceCapabilities& o, Field field) {
  // The brace conversion `int{...}` will not compile if the field's type would narrow to int.
  return ReadThrough<&DeviceCapabilities::pointer>(
      o, [&](const PointerSettings& p) { return int{p.SystemStages().*field}; });
}
template <typename Store>
SettingResult WritePointer(const DeviceCapabilities& o, Store store) {
  return WriteThrough<&DeviceCapabilities::pointer>(o, store);
}

template <typename Field>
int ReadKeyboard(const DeviceCapabilities& o, Field field) {
  return ReadThrough<&DeviceCapabilities::keyboardOptions>(
      o, [&](const KeyboardOptions& k) { return int{k.SystemStages().*field}; });
}
// Any nonzero value switches the option on, so 5 is the same as 1.
SettingResult WriteOption(const DeviceCapabilities& o, KeyboardOption option, int v) {
  return WriteThrough<&DeviceCapabilities::keyboardOptions>(
      o, [&](KeyboardOptions& k) { return k.ChangeOption(option, v != 0); });
}

// Rate maximums are a count minus one, so rate values run 0 to count-1. Pointer and repeat rows
// are storeOnly, while rate and keyboard option rows also send the change.
const DeviceSetting kSettings[] = {
    {DeviceKind::Mouse, "rate", "", "rate", SettingType::kNumber, kMouseReportRateCount - 1, false,
     ReadRate, WriteRate},
    {DeviceKind::Mouse, "pointer", "speed", "speed", SettingType::kNumber, kWordMax, true,
     [](const DeviceCapabilities& o) { return ReadPointer(o, &MouseSystemStages::MouseSpeed); },
     [](const DeviceCapabilities& o, int v, int, int) {
       return WritePointer(o, [&](PointerSettings& p) { return p.StoreMouseSpeed(v); });
     }},
    {DeviceKind::Mouse, "pointer", "precision", "precision", SettingType::kSwitch, 1, true,
     [](const DeviceCapabilities& o) {
       return ReadPointer(o, &MouseSystemStages::PointerPrecision);
     },
     [](const DeviceCapabilities& o, int v, int, int) {
       return WritePointer(o, [&](PointerSettings& p) { return p.StorePointerPrecision(v != 0); });
     }},
    // Choosing a number of lines ends scrolling by page; scrolling by page keeps the lines.
    {DeviceKind::Mouse, "pointer", "scroll-lines", "scrollLines", SettingType::kNumber, kWordMax,
     true,
     [](const DeviceCapabilities& o) {
       return ReadPointer(o, &MouseSystemStages::WheelScorlllinse);
     },
     [](const DeviceCapabilities& o, int v, int, int) {
       return WritePointer(o, [&](PointerSettings& p) { return p.StoreScrollSetting(false, v); });
     }},
    {DeviceKind::Mouse, "pointer", "scroll-page", "scrollPage", SettingType::kSwitch, 1, true,
     [](const DeviceCapabilities& o) { return ReadPointer(o, &MouseSystemStages::ScorllPage); },
     [](const DeviceCapabilities& o, int v, int, int) {
       // A worked case: when the model holds 3 lines, setting scroll-page to 1 calls
       // StoreScrollSetting(true, 3).
       return WritePointer(o, [&](PointerSettings& p) {
         return p.StoreScrollSetting(v != 0, p.SystemStages().WheelScorlllinse);
       });
     }},
    {DeviceKind::Mouse, "pointer", "double-click", "doubleClick", SettingType::kNumber, kWordMax,
     true,
     [](const DeviceCapabilities& o) {
       return ReadPointer(o, &MouseSystemStages::DoubleClickTime);
     },
     [](const DeviceCapabilities& o, int v, int, int) {
       return WritePointer(o, [&](PointerSettings& p) { return p.StoreDoubleClickTime(v); });
     }},
    {DeviceKind::Keyboard, "rate", "", "rate", SettingType::kNumber, kKeyboardReportRateCount - 1,
     false, ReadRate, WriteRate},
    {DeviceKind::Keyboard, "option", "winlock", "winlock", SettingType::kSwitch, 1, false,
     [](const DeviceCapabilities& o) { return ReadKeyboard(o, &KeyboardSystemStages::WinFlag); },
     [](const DeviceCapabilities& o, int v, int, int) {
       return WriteOption(o, KeyboardOption::kWinLock, v);
     }},
    {DeviceKind::Keyboard, "option", "w", "w", SettingType::kSwitch, 1, false,
     [](const DeviceCapabilities& o) { return ReadKeyboard(o, &KeyboardSystemStages::WFlag); },
     [](const DeviceCapabilities& o, int v, int, int) {
       return WriteOption(o, KeyboardOption::kWFlag, v);
     }},
    {DeviceKind::Keyboard, "option", "6key", "6key", SettingType::kSwitch, 1, false,
     [](const DeviceCapabilities& o) { return ReadKeyboard(o, &KeyboardSystemStages::Key6Flag); },
     [](const DeviceCapabilities& o, int v, int, int) {
       return WriteOption(o, KeyboardOption::kKey6, v);
     }},
    {DeviceKind::Keyboard, "repeat", "rate", "rate", SettingType::kNumber, kWordMax, true,
     [](const DeviceCapabilities& o) { return ReadKeyboard(o, &KeyboardSystemStages::Repeat); },
     [](const DeviceCapabilities& o, int v, int, int) {
       return WriteThrough<&DeviceCapabilities::keyboardOptions>(
           o, [&](KeyboardOptions& k) { return k.StoreRepeatRate(v); });
     }},
    {DeviceKind::Keyboard, "repeat", "delay", "delay", SettingType::kNumber,
     kKeyboardRepeatDelayCount - 1, true,
     [](const DeviceCapabilities& o) {
       return ReadKeyboard(o, &KeyboardSystemStages::RepeatDelay);
     },
     [](const DeviceCapabilities& o, int v, int, int) {
       // The delay maximum is kKeyboardRepeatDelayCount - 1, so delay values run 0 to that count
       // minus one, like the rates.
       return WriteThrough<&DeviceCapabilities::keyboardOptions>(
           o, [&](KeyboardOptions& k) { return k.StoreRepeatDelay(v); });
     }},
};

}  // namespace

// The span covers the static table, so it stays valid for the whole program.
std::span<const DeviceSetting> DeviceSettings() {
  return kSettings;
}

// A linear search that returns the first row matching all three keys; the comparisons are by
// content, because string_view compares with const char*. For example, (Keyboard, "rate", "")
// finds the keyboard report rate, while (Keyboard, "repeat", "rate") finds the repeat rate.
const DeviceSetting* FindSetting(DeviceKind kind, std::string_view group, std::string_view name) {
  const auto* found = std::find_if(std::begin(kSettings), std::end(kSettings), [&](const auto& s) {
    return s.kind == kind && group == s.group && name == s.name;
  });
  // The result points into the static table, or is null when no row matches.
  return found != std::end(kSettings) ? found : nullptr;
}

}  // namespace skarvel
