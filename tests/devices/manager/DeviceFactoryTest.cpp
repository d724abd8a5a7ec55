// The factory builds each kind's device class, and each offers what the window, the panels and
// skarvelctl ask it for: a capability a kind does not offer leaves its controls and verbs inert.
#include "devices/manager/DeviceFactory.h"

#include <gtest/gtest.h>

#include "audio/EmulatedAudioConfLib.h"
#include "sim/VirtualBus.h"
#include "support/RecordingView.h"

namespace skarvel {
namespace {

TEST(DeviceFactory, EachKindOffersItsCapabilities) {
  struct Case {
    DeviceKind kind;
    const char* className;
    bool sensitivity, reportRate, pointer, keyTable, keyColours, keyboardOptions, lightBlock,
        headsetAudio, recoil;
  };
  const Case cases[] = {
      {DeviceKind::Mouse, "TarvelUSBDevice", true, true, true, true, false, false, false, false,
       true},
      {DeviceKind::Keyboard, "TarvelKeyboardDevice", false, true, false, true, true, true, true,
       false, false},
      {DeviceKind::MousePad, "TarvelMousePadDevice", false, false, false, false, false, false, true,
       false, false},
      {DeviceKind::Headset, "TarvelHS6533Device", false, false, false, false, false, false, true,
       true, false},
  };
  sim::VirtualBus bus;
  int audioAsked = 0;
  const auto factory = MakeDeviceFactory([&audioAsked] {
    ++audioAsked;
    return std::make_shared<audio::EmulatedAudioConfLib>();
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    test::RecordingView view;
    const std::unique_ptr<CTarvelUSBDevice> device = factory(c.kind, bus, &view);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ClassName(), c.className);
    const DeviceCapabilities offers = device->Offers();
    EXPECT_EQ(offers.sensitivity != nullptr, c.sensitivity);
    EXPECT_EQ(offers.reportRate != nullptr, c.reportRate);
    EXPECT_EQ(offers.pointer != nullptr, c.pointer);
    EXPECT_EQ(offers.keyTable != nullptr, c.keyTable);
    EXPECT_EQ(offers.keyColours != nullptr, c.keyColours);
    EXPECT_EQ(offers.keyboardOptions != nullptr, c.keyboardOptions);
    EXPECT_EQ(offers.lightBlock != nullptr, c.lightBlock);
    EXPECT_EQ(offers.headsetAudio != nullptr, c.headsetAudio);
    EXPECT_EQ(offers.recoil != nullptr, c.recoil);
    // Every kind takes another program's frames, in one form or the other.
    EXPECT_NE(offers.directLighting, nullptr);
  }
  // The audio library is asked for by the headset alone.
  EXPECT_EQ(audioAsked, 1);
}

}  // namespace
}  // namespace skarvel
