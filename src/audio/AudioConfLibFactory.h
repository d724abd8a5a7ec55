// Which audio library the program uses: the emulated one with the virtual devices (--demo, the
// tests), the ALSA one with real hardware. Created once by the program and handed to every
// headset device object.
#pragma once

#include <memory>

#include "audio/AudioConfLib.h"

namespace skarvel::audio {

std::shared_ptr<AudioConfLib> CreateAudioConfLib(bool emulated);

}  // namespace skarvel::audio
