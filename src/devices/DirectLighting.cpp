// The base device's part of lighting driven by another program (the hold, the picture, and the
// one-colour form for the devices that cannot take frames), and the light-apply every owner of a
// device uses.
#include "devices/LightingSync.h"
#include "devices/TarvelUSBDevice.h"
#include "lighting/LightLayout.h"

namespace skarvel {

namespace {

// The colour a device that shows one colour gets for a frame: each component's mean.
Rgb MeanColour(std::span<const LedColour> leds) {
  if (leds.empty()) return {};
  unsigned red = 0, green = 0, blue = 0;
  for (const LedColour& led : leds) {
    red += led.red;
    green += led.green;
    blue += led.blue;
  }
  const auto n = static_cast<unsigned>(leds.size());
  return Rgb{static_cast<uint8_t>(red / n), static_cast<uint8_t>(green / n),
             static_cast<uint8_t>(blue / n)};
}

}  // namespace

bool CTarvelUSBDevice::BeginDirect(const ProfileBlockArgs& args) {
  if (!commandChannel().opened()) return false;
  directColour_.reset();
  directHeld_.store(true);
  WakeLighting();
  if (StreamsDirectFrames()) OnDirectBegin(args);
  return true;
}

void CTarvelUSBDevice::EndDirect(const ProfileBlockArgs& args) {
  directColour_.reset();
  if (!directHeld_.exchange(false)) return;
  if (commandChannel().opened()) WriteProfileBlock(args);
  WakeLighting();
}

int CTarvelUSBDevice::ShowDirectFrame(std::span<const LedColour> leds) {
  if (!commandChannel().opened() || !DirectHeld() || !StreamsDirectFrames()) return 0;
  Lighting().SetLedColours(leds);
  ShowLights();
  return SendDirectFrame(leds);
}

int CTarvelUSBDevice::ShowDirectColour(std::span<const LedColour> leds,
                                       const ProfileBlockArgs& args) {
  if (!commandChannel().opened() || !DirectHeld()) return 0;
  Lighting().SetLedColours(leds);
  ShowLights();
  const Rgb colour = MeanColour(leds);
  if (directColour_ == colour) return 1;
  DeviceKind kind{};
  if (!KindOfTypeCode(static_cast<uint16_t>(Kind()), kind)) return 0;
  const std::optional<uint8_t> still = SyncModeOf(kind, SyncEffectType::kStatic);
  if (!still) return 0;
  LightInfoRecord record = CurrentLight();
  record.SelectItem = *still;
  record.MultiColor = 0;
  // The colour carries the brightness the program chose.
  record.Light = static_cast<uint8_t>(kLightBrightnessMax);
  record.Red = colour.red;
  record.Green = colour.green;
  record.Blue = colour.blue;
  const int result = SendLightRecord(record, args);
  if (result == 1) directColour_ = colour;
  return result;
}

SettingResult ApplyLightRecordTo(CTarvelUSBDevice& device, const LightInfoRecord& record,
                                 const ProfileBlockArgs& args) {
  if (LightBlock* block = device.Offers().lightBlock) return block->ApplyLightRecord(record);
  device.commandChannel().setLightHold(false);
  device.WakeLighting();
  device.SetLightInfo(record);
  SettingResult result;
  result.accepted = true;
  result.saved = device.SaveProfile() == 1 ? 1 : 0;
  device.ApplyProfileToModel();
  result.sent = result.saved == 1 && device.WriteProfileBlock(args) == 1 ? 1 : 0;
  return result;
}

}  // namespace skarvel
