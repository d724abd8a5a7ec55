// The parts of the ALSA library that need no sound card: finding the headset's USB audio card
// under /proc/asound, which mixer element serves which property, and the scalar volume
// arithmetic. AlsaAudioConfLib puts them together with the mixer of the real card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioConfLib.h"

namespace skarvel::audio::alsa {

struct UsbId {
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool operator==(const UsbId& other) const = default;
};

// "0c76:1630" (hexadecimal, either case, a line end allowed after it); nullopt for anything else.
std::optional<UsbId> ParseUsbId(std::string_view text);

// One sound card under the /proc/asound root: its number and whether it has a playback and a
// capture stream (a "pcmNp" or "pcmNc" entry).
struct SoundCard {
  int number = -1;
  bool playback = false;
  bool capture = false;
};

// The USB ids of card `number` from its "usbid" file; nullopt when the card, the file or a
// readable id is missing. Only a regular file is read, and only its first bytes, so that a
// strange tree can neither block nor flood the reader.
std::optional<UsbId> ReadCardUsbId(const std::filesystem::path& procRoot, int number);

// The lowest-numbered card ("cardN" folders only, N decimal) with these USB ids; nullopt when
// there is none or the root cannot be read.
std::optional<SoundCard> FindUsbCard(const std::filesystem::path& procRoot, UsbId id);

// Which mixer element a property is served from and what is done with it.
enum class MixerRole {
  Speaker,     // the headphones' playback volume and switch
  Microphone,  // the microphone's capture volume and switch
  Monitor,     // the microphone's playback volume and switch (hearing oneself)
};
enum class MixerOp { Level, Scalar, Mute, MaxLevel, MinLevel, LevelStep };
struct MixerRoute {
  MixerRole role = MixerRole::Speaker;
  MixerOp op = MixerOp::Level;
  bool operator==(const MixerRoute& other) const = default;
};

// The route of a property on a device of one direction; nullopt for everything the mixer cannot
// serve (features, equaliser, room effect, surround, voice changer, noise cancelling, and the
// monitoring of an output device).
std::optional<MixerRoute> RouteProperty(DataFlow flow, std::string_view name);

// What a simple mixer element offers.
struct MixerElementInfo {
  std::string name;
  bool playbackVolume = false;
  bool playbackSwitch = false;
  bool captureVolume = false;
  bool captureSwitch = false;
};

// Index of the element that plays `role`, or -1. Microphone: the first element with a capture
// volume whose name has "Mic", else the first with a capture volume. Monitor: the first element
// with a playback volume whose name has "Mic" or "Sidetone". Speaker: the first element with a
// playback volume that is not a monitor. Names compare case-insensitively.
int ChooseMixerElement(const std::vector<MixerElementInfo>& elements, MixerRole role);

// A scalar level 0..1 as a raw mixer volume in [min, max], rounded to the nearest, and back.
// A scalar outside 0..1 is clamped; an empty range gives min and 0.
long RawOfScalar(float scalar, long min, long max);
float ScalarOfRaw(long raw, long min, long max);

}  // namespace skarvel::audio::alsa
