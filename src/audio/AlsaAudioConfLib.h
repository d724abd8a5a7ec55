// AlsaAudioConfLib: the headset's audio library on Linux, over the ALSA mixer of the headset's
// USB audio card.
//
// CreateDeviceList looks for the card with the headset's USB ids under /proc/asound; when it is
// there, the list has one output device (when the card can play) and one input device (when it
// can record). The mixer serves the volumes, mutes and volume limits of the headphones, the
// microphone and the microphone monitoring; every other property (feature list, equaliser, room
// effect, surround, voice changer, noise cancelling) is the chip's own processing, which the
// Linux driver does not expose, and is answered with AudioResult::kUnsupported. Without the card
// the device lists are empty and the headset's audio side stays idle. Nothing here needs root:
// the mixer of a card is open to its logged-in user.
//
// Descriptors handed out: word 0 the card number, word 1 the device type (1 output, 2 input),
// word 2 the direction (0 output, 1 input), word 3 the flag 1.
//
// Levels are in dB as the card's mixer reports them; a scalar level is the raw mixer volume
// spread linearly over 0..1. A level outside the mixer's dB range is refused, not clamped. Each
// property call opens the card's mixer, does its work and closes it again, so that a card that
// was pulled or renumbered is noticed on the next call. Thread-safe: calls are serialised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "audio/AlsaCards.h"
#include "audio/AudioConfLib.h"
#include "audio/DeviceList.h"

namespace skarvel::audio {

struct AlsaOptions {
  std::filesystem::path procRoot = "/proc/asound";
  alsa::UsbId headset;  // the headset's ids from the device catalogue by default
  AlsaOptions();
};

class AlsaAudioConfLib : public AudioConfLib {
 public:
  AlsaAudioConfLib();
  explicit AlsaAudioConfLib(AlsaOptions options);

  int Load() override;
  int ConfLibInit() override;
  void CreateDeviceList() override;
  int GetDeviceCount(DataFlow flow, uint32_t& count) override;
  int GetDeviceById(DataFlow flow, uint32_t index, DeviceDescriptor& descriptor) override;
  int PropertyControl(const DeviceDescriptor& descriptor, std::string_view name,
                      PropertyValue& value, std::optional<int32_t> second,
                      PropertyAccess access) override;

 private:
  AlsaOptions options_;
  std::mutex mutex_;
  DeviceList listed_;
};

}  // namespace skarvel::audio
