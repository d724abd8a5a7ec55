// The emulated headset audio library's settings, kept in the demo state file beside the virtual
// devices' memory (member "headsetAudio"), so that what a script set with --demo=STATE reads back
// in the next run as a real chip would keep it. Internal to skarvelctl.
#pragma once

#include <json/json.h>

#include "audio/EmulatedAudioConfLib.h"

namespace skarvel::cli {

// The settings the headset device object writes, as one JSON object.
Json::Value SaveDemoAudio(const audio::EmulatedAudioConfLib& library);

// Writes every setting of `state` the library takes; members of another type, unknown names and
// values the library refuses are passed over. The library's device list is taken first.
void RestoreDemoAudio(audio::EmulatedAudioConfLib& library, const Json::Value& state);

}  // namespace skarvel::cli
