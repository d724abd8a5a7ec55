// The device classes of the four kinds as the window builds them, and the headset's audio
// library (the emulated one with the virtual devices).
#pragma once

#include <memory>

#include "audio/AudioConfLib.h"
#include "devices/manager/DeviceManager.h"

namespace skarvel::app {

std::shared_ptr<audio::AudioConfLib> MakeAudioLibrary(bool emulated);
DeviceManager::DeviceFactory MakeDeviceFactory(std::shared_ptr<audio::AudioConfLib> audio);

}  // namespace skarvel::app
