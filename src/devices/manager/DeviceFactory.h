// The one place the device classes of the four kinds are built, for the window and for
// skarvelctl alike: the manager calls the factory when a device of a kind first arrives.
#pragma once

#include <functional>
#include <memory>

#include "audio/AudioConfLib.h"
#include "devices/manager/DeviceManager.h"

namespace skarvel {

// The headset's audio library, asked for only when a headset is built (skarvelctl opens the
// sound card only for a verb that needs it).
using AudioLibrarySource = std::function<std::shared_ptr<audio::AudioConfLib>()>;

DeviceManager::DeviceFactory MakeDeviceFactory(AudioLibrarySource audio);

}  // namespace skarvel
