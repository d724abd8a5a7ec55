// The demo state file: the virtual devices' memory (StateFile.h) and, beside it in the member
// "headsetAudio", the emulated headset chip's settings, so that what the window or a script set
// with --demo=STATE reads back in the next run as a real device and chip would keep it. The
// window and skarvelctl keep the file the same way.
#pragma once

#include <json/json.h>

#include <string>

#include "audio/EmulatedAudioConfLib.h"
#include "sim/VirtualBus.h"

namespace skarvel::sim {

// The settings the headset device object writes, as one JSON object.
Json::Value SaveDemoAudio(const audio::EmulatedAudioConfLib& library);

// Writes every setting of `state` the library takes; members of another type, unknown names and
// values the library refuses are passed over. The library's device list is taken first.
void RestoreDemoAudio(audio::EmulatedAudioConfLib& library, const Json::Value& state);

class DemoStateFile {
 public:
  explicit DemoStateFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  // The devices' memory into `bus` when the file exists (true also when it does not). False when
  // it exists but cannot be read: the bus is unchanged, and Save will not overwrite the file.
  bool Load(VirtualBus& bus);
  // The chip's settings as the file held them into `library` (nothing when it held none).
  void RestoreAudio(audio::EmulatedAudioConfLib& library) const;
  // The devices' memory, then the chip's settings: those of `library` when given, else those the
  // file had (a run that never used the headset keeps them). False when either was not written.
  bool Save(const VirtualBus& bus, const audio::EmulatedAudioConfLib* library) const;

 private:
  std::string path_;
  Json::Value audio_;
  bool usable_ = true;
};

}  // namespace skarvel::sim
