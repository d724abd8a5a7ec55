/*
 * Returns the emulated library when `emulated` is set, otherwise the one that drives ALSA
 * hardware.
 */
#include "audio/AudioConfLibFactory.h"

#include "audio/AlsaAudioConfLib.h"
#include "audio/EmulatedAudioConfLib.h"

namespace skarvel::audio {

std::shared_ptr<AudioConfLib> CreateAudioConfLib(bool emulated) {
  if (emulated) return std::make_shared<EmulatedAudioConfLib>();
  return std::make_shared<AlsaAudioConfLib>();
}

}  // namespace skarvel::audio
