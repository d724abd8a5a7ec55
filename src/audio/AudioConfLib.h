// AudioConfLib: the headset's audio configuration library, the part of the CM6533 chip's sound
// processing this program drives (volumes, mutes, equaliser, room effect, surround, voice
// changer, microphone processing).
//
// Implementations: AlsaAudioConfLib serves what the Linux mixer of the headset's USB audio card
// can (volumes, mutes, monitoring); EmulatedAudioConfLib keeps the whole vocabulary in memory for
// the tests and --demo. CreateAudioConfLib (AudioConfLibFactory.h) picks one.
//
// Who calls what: only AudioBinding calls a library. It runs the start-up sequence (Load,
// ConfLibInit, CreateDeviceList, GetDeviceCount, GetDeviceById) on the thread that starts a
// headset device object, and PropertyControl from that object's own threads and the UI thread,
// possibly at the same time. Every member may therefore be called from any thread; an
// implementation serialises what must not overlap.
//
// Ownership: one library serves every headset object of the process and lives as long as the
// longest of them (held by std::shared_ptr). Its state (the emulated property store, the found
// card) lasts as long as the object; a second start-up sequence does not reset it.
//
// Results: 0 is success; any other value is the library's error (AudioResult below) and leaves
// the library's state and the caller's value unchanged. No exception leaves a library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "audio/AudioValue.h"

namespace skarvel::audio {

namespace AudioResult {
constexpr int kOk = 0;
constexpr int kFailed = 1;        // the library or the system below it could not do it
constexpr int kUnsupported = 2;   // the device has no such property
constexpr int kInvalidValue = 3;  // a value or channel out of range, or a value of no use
constexpr int kReadOnly = 4;      // a write to a property that can only be read
constexpr int kNoDevice = 5;      // the descriptor names no device of the current device list
constexpr int kNotLoaded = 6;     // no call was made: the library is not loaded
}  // namespace AudioResult

// The direction of a device: output (headphones) or input (microphone).
enum class DataFlow : uint32_t { Output = 0, Input = 1 };

enum class PropertyAccess : uint32_t { Read = 0, Write = 1 };

// The library's own description of one device, handed back to it unchanged. Only two words mean
// something to this program: the device type and the flag an output device must have.
using DeviceDescriptor = std::array<uint32_t, 4>;
static_assert(sizeof(DeviceDescriptor) == 16, "the descriptor is four 32-bit words");
namespace DescriptorWord {
constexpr std::size_t kType = 1;
constexpr std::size_t kFlag = 3;
}  // namespace DescriptorWord

class AudioConfLib {
 public:
  virtual ~AudioConfLib() = default;

  // Makes the library usable: 1 loaded, 0 not (then no other member is called).
  virtual int Load() = 0;

  // Prepares the library; 0 success. A failure is shown to the user and the start goes on.
  virtual int ConfLibInit() = 0;

  // Takes a new snapshot of the present devices; GetDeviceCount and GetDeviceById answer from
  // the latest one (no devices before the first).
  virtual void CreateDeviceList() = 0;

  // The number of devices of one direction in the snapshot.
  virtual int GetDeviceCount(DataFlow flow, uint32_t& count) = 0;

  // The descriptor of device `index` (from 0) of one direction; `descriptor` is unchanged on
  // failure.
  virtual int GetDeviceById(DataFlow flow, uint32_t index, DeviceDescriptor& descriptor) = 0;

  // Reads or writes property `name` of the device `descriptor` names. `second` is the channel
  // selector of the volume properties (-1 or absent: all channels; a read of all channels
  // answers the first channel's level) and the second value of the two-valued properties. A
  // read replaces `value` with the library's answer; a write takes it as it is.
  virtual int PropertyControl(const DeviceDescriptor& descriptor, std::string_view name,
                              PropertyValue& value, std::optional<int32_t> second,
                              PropertyAccess access) = 0;
};

}  // namespace skarvel::audio
