// AudioBinding: one headset device object's connection to the audio configuration library. It
// runs the start-up sequence, finds the headset's output and input devices, reads their feature
// lists, and makes the generic property call every audio setting goes through.
//
// Threads: Start runs on the thread that starts the headset device object. Property, the record
// accessors and the other members may be called from any thread, also while Start runs; the
// records are published whole once discovery has finished. The binding shares the library with
// every other binding of the process and never prints: texts meant for the user come back in
// the results (AudioStartResult::messages), for the caller to show.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "audio/AudioConfLib.h"
#include "audio/AudioValue.h"

namespace skarvel::audio {

// Shown in a message box when "ConfLibInit" fails; the start goes on.
inline constexpr std::string_view kConfLibInitFailedMessage = "ConfLibInit called failed!";
// Shown in a message box when a device's feature list has fewer than seven items.
inline constexpr std::string_view kFeatureListShortMessage = "UpdateAPOAvailable failed!";

// One found device: the library's descriptor and items 0, 4 and 6 of its feature list. All
// zeros before discovery and when no device matches.
struct AudioDeviceRecord {
  DeviceDescriptor descriptor{};
  int32_t feature0 = 0;
  int32_t feature4 = 0;
  int32_t feature6 = 0;

  bool operator==(const AudioDeviceRecord& other) const = default;
};

enum class AudioStartState {
  LibraryMissing,  // the library could not be loaded: no call was made, audio stays idle
  NoDevice,        // no output device: discovery did not run, audio stays idle
  Started,         // devices discovered; the records hold what was found
};

struct AudioStartResult {
  AudioStartState state = AudioStartState::LibraryMissing;
  int initResult = AudioResult::kOk;  // what "ConfLibInit" answered (0 success)
  uint32_t outputCount = 0;           // output devices in the library's list
  // Texts to show as message boxes, in the order they arose.
  std::vector<std::string_view> messages;
};

struct FeatureReadResult {
  int libraryResult = AudioResult::kOk;  // of the "GetSupportFeature" read
  std::size_t itemCount = 0;             // items after empty ones were dropped
  bool updated = false;                  // feature0, feature4 and feature6 were replaced
  // kFeatureListShortMessage when the list was read but too short, else empty.
  std::string_view message;
};

// The feature list text split at every ',' with empty pieces dropped, each piece read as a
// decimal integer the lenient way: blanks skipped, trailing characters ignored, a piece without
// a number is 0, a number beyond 32 bits saturates. The text ends at its first NUL.
std::vector<int32_t> ParseFeatureList(std::string_view text);

class AudioBinding {
 public:
  // Feature items read by ReadFeatures: fewer than this many and the record keeps its features.
  static constexpr std::size_t kFeatureItemsNeeded = 7;
  // The most devices of one direction discovery walks; a larger count is taken as this many.
  static constexpr uint32_t kMaxDevicesWalked = 64;

  explicit AudioBinding(std::shared_ptr<AudioConfLib> library);
  AudioBinding(const AudioBinding&) = delete;
  AudioBinding& operator=(const AudioBinding&) = delete;

  // The start-up sequence: load the library (on failure nothing else happens), "ConfLibInit"
  // (a failure adds kConfLibInitFailedMessage and the sequence goes on), CreateDeviceList,
  // the output device count (0 ends the sequence), DiscoverAudioDevices.
  AudioStartResult Start();

  // Loads the library: 1 loaded, 0 not. Every later call needs a loaded library.
  int LoadAudioLibrary();
  bool Loaded() const;

  // Fills the output and input records afresh: the first output device of type 1 with flag 1,
  // else of type 12, 7, then 4 with flag 1; the first input device of type 2; then the features
  // of the input record, then of the output record. Messages of short feature lists are appended
  // to `messages` when given.
  void DiscoverAudioDevices(std::vector<std::string_view>* messages = nullptr);

  // Reads "GetSupportFeature" of `record`'s device and, with at least seven items, replaces its
  // feature0, feature4 and feature6 by items 0, 4 and 6. A failed read or a short list leaves the
  // record as it was.
  FeatureReadResult ReadFeatures(AudioDeviceRecord& record);

  // The generic property call on `record`'s device; the library's result, 0 success
  // (AudioResult::kNotLoaded without a call when the library is not loaded).
  int Property(const AudioDeviceRecord& record, std::string_view name, PropertyValue& value,
               std::optional<int32_t> second, PropertyAccess access);

  // Copies of the records as the latest discovery left them.
  AudioDeviceRecord outputDevice() const;
  AudioDeviceRecord inputDevice() const;
  // True when the latest discovery chose a device of that direction.
  bool HasOutputDevice() const;
  bool HasInputDevice() const;

 private:
  std::shared_ptr<AudioConfLib> library_;
  mutable std::mutex mutex_;  // guards everything below
  bool loaded_ = false;
  AudioDeviceRecord outputDevice_;
  AudioDeviceRecord inputDevice_;
  bool hasOutput_ = false;
  bool hasInput_ = false;
};

}  // namespace skarvel::audio
