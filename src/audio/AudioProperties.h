// The property names of the CM6533 configuration library: the vocabulary every AudioConfLib
// understands or refuses. The headset device object decides when each is read or written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skarvel::audio::prop {

// Read only: a text of comma-separated numbers.
inline constexpr std::string_view kSupportFeature = "GetSupportFeature";

// Read only: volume limits in dB (the "AA" ones are of the microphone monitoring).
inline constexpr std::string_view kMaxVol = "GetMaxVol";
inline constexpr std::string_view kMinVol = "GetMinVol";
inline constexpr std::string_view kVolStep = "GetVolStep";
inline constexpr std::string_view kAAMaxVol = "GetAAMaxVol";
inline constexpr std::string_view kAAMinVol = "GetAAMinVol";
inline constexpr std::string_view kAAVolStep = "GetAAVolStep";

// A level in dB or a scalar level 0..1, with a channel selector as second value (-1 all
// channels); mutes are one value, 1 muted.
inline constexpr std::string_view kVolumeControl = "VolumeControl";
inline constexpr std::string_view kVolumeScalarControl = "VolumeScalarControl";
inline constexpr std::string_view kMuteControl = "MuteControl";
inline constexpr std::string_view kAAVolumeControl = "AAVolumeControl";
inline constexpr std::string_view kAAVolumeScalarControl = "AAVolumeScalarControl";
inline constexpr std::string_view kAAMuteControl = "AAMuteControl";

// Equaliser: the switch and ten bands "EQ_Slider1" to "EQ_Slider10".
inline constexpr std::string_view kEnableEq = "Enable_EQ_GFX";
inline constexpr std::string_view kEqSliderPrefix = "EQ_Slider";
inline constexpr int kEqBandCount = 10;

// Room effect.
inline constexpr std::string_view kEnableRoomEffect = "Enable_RFX_GFX";
inline constexpr std::string_view kRoomEnvironment = "RFX_ENVIRONMENT";
inline constexpr std::string_view kRoomSize = "RFX_ROOMSIZE";

// Virtual surround; "VirtualSurroundEffectControl" takes a second value.
inline constexpr std::string_view kSurroundEnable = "XearSurrHP_Enable";
inline constexpr std::string_view kSurroundRoom = "XearSurrHP_Room";
inline constexpr std::string_view kSurroundMode = "XearSurrHP_Mode";
inline constexpr std::string_view kVirtualSurroundEffect = "VirtualSurroundEffectControl";

// Voice changer and microphone echo.
inline constexpr std::string_view kEnableMagicVoice = "Enable_MAGICVOICE";
inline constexpr std::string_view kMagicVoiceSelection = "MagicVoice_Selection";
inline constexpr std::string_view kEnableMicEcho = "Enable_MICECHO";

// Microphone processing (noise cancelling and its calibration).
inline constexpr std::string_view kEnableNoiseCancel = "Enable_ENC_LFX";
inline constexpr std::string_view kNoiseSelfCalibration = "ENC_SELFCALIB";

// "EQ_Slider" followed by band + 1, for band 0 to 9; "" for any other band.
inline std::string EqSliderName(int band) {
  if (band < 0 || band >= kEqBandCount) return {};
  return std::string(kEqSliderPrefix) + std::to_string(band + 1);
}

// Bit of the input device's feature0 that says the chip has the voice changer.
inline constexpr int32_t kVoiceChangerFeatureBit = 0x20000;

}  // namespace skarvel::audio::prop
