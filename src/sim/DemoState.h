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
  void RestoreAudio(audio::EmulatedAudioConfLib& library);
  // Keeps what this run changed: the blocks of the devices' memory and the chip's settings (of
  // `library`, when given) that differ from what the run started with go into the file as it is
  // now, so that another program's changes made meanwhile stay. Under a lock (the file's name +
  // ".lock"), and the file is replaced whole, never rewritten in place: a reader sees the old
  // file or the new one. False when the file was not written.
  bool Save(const VirtualBus& bus, const audio::EmulatedAudioConfLib* library);

 private:
  std::string path_;
  Json::Value audio_;
  bool usable_ = true;
  // What this run started from: the memory (a state document) and the chip's settings.
  Json::Value memoryBase_;
  Json::Value audioBase_;
};

}  // namespace skarvel::sim
