// The headset's lighting: its LED reports (as built and as the virtual headset takes them), and
// the lighting block it shares with the mouse pad, reached through the headset's own interface.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/EmulatedAudioConfLib.h"
#include "devices/headset/TarvelHS6533Device.h"
#include "devices/mousepad/LightDeviceTestSupport.h"
#include "platform/MessageSink.h"
#include "support/RecordingView.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Product;
using test::RecordingView;

// Checks how the headset's 13 LED colours become twelve LED reports, how the virtual headset takes
// those reports, and how the lighting block lands in the headset's configuration memory.
// BuildLedReports and LedValue are tested on their own. The fixture wires a CTarvelHS6533Device to
// a VirtualBus, a RecordingView and an emulated audio library, so ShowLights can be checked two
// ways: by the frames the bus logged and by the LEDs the bus now holds. The preview test runs the
// device's own lighting thread and waits on paints rather than sleeping.
constexpr char kProfileName[] = "2024_01_02_03_04_05_006";

// Every LED different and every component different, at a brightness of its own.
std::vector<LedColour> Graded() {
  std::vector<LedColour> leds;
  // Red runs 250 down to 166 in steps of 7, green 20 up to 152 by 11, blue 100 to 112, and
  // brightness 130 to 238 by 9. Every value stays within a byte, so no cast wraps.
  for (uint8_t i = 0; i < 13; ++i) {
    leds.push_back(LedColour{static_cast<uint8_t>(250 - 7 * i), static_cast<uint8_t>(20 + 11 * i),
                             static_cast<uint8_t>(100 + i), static_cast<uint8_t>(130 + 9 * i)});
  }
  return leds;
}

TEST(LedReports, TwelveReportsInZoneAndPartOrderWithEachValueScaledAndCapped) {
  const std::vector<LedColour> leds = Graded();
  const auto reports = BuildLedReports(leds);
  // Expected (zone, part) for each report. Zones 0x22 and 0x44 alternate in pairs. The parts are
  // 0xAA/0xAD for red, 0xAB/0xAE for green and 0xAC/0xAF for blue.
  const std::pair<uint8_t, uint8_t> order[] = {
      {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD}, {0x22, 0xAB}, {0x22, 0xAE},
      {0x44, 0xAB}, {0x44, 0xAE}, {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF},
  };
  // Expected byte for one component of one LED, scaled by the same LedValue the builder is checked
  // against.
  const auto value = [&](int component, std::size_t led) {
    const LedColour& c = leds[led];
    const uint8_t v = component == 0 ? c.red : component == 1 ? c.green : c.blue;
    return LedValue(v, c.brightness);
  };
  for (std::size_t r = 0; r < reports.size(); ++r) {
    const LedReport& report = reports[r];
    // There are four reports per component: r 0-3 are red, 4-7 green and 8-11 blue. An even r
    // carries LEDs 0-5 in bytes 4-9 and an odd r carries LEDs 7-12. For example, r = 5 is green
    // and a second half, so its byte 4 holds LED 7's green.
    const int component = static_cast<int>(r / 4);
    const bool firstHalf = r % 2 == 0;
    EXPECT_EQ(report[0], 0xFF);
    EXPECT_EQ(report[1], order[r].first) << "report " << r;
    EXPECT_EQ(report[2], order[r].second) << "report " << r;
    EXPECT_EQ(report[3], 0);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(report[4 + i], value(component, firstHalf ? i : 7 + i)) << "report " << r;
    }
    // LED 6 in a first half; in a second half what the report before it left there.
    EXPECT_EQ(report[10], value(component, 6)) << "report " << r;
    // Bytes 11 to 16 must be zero, so each report is at least 17 bytes long.
    for (std::size_t i = 11; i < 17; ++i) EXPECT_EQ(report[i], 0) << "report " << r;
  }
  // LedValue scales by brightness/256 and caps at 247. 200*128/256 = 100. 255*255/256 = 254 is
  // over the cap. 248*255/256 = 247.03 sits right at the cap, and 247 gives 246.
  EXPECT_EQ(LedValue(200, 128), 100);
  EXPECT_EQ(LedValue(255, 255), 247) << "254 is above the cap";
  EXPECT_EQ(LedValue(248, 255), 247);
  EXPECT_EQ(LedValue(247, 255), 246);
}

TEST(LedReports, MissingLedsAreDark) {
  // Only two LEDs are given. LEDs 0 and 1 come out at the capped 247, while LED 2 (byte 6) and LED
  // 7 (byte 4 of report 1) read as zero.
  const std::vector<LedColour> two(2, LedColour{255, 255, 255, 255});
  const auto reports = BuildLedReports(two);
  EXPECT_EQ(reports[0][4], 247);
  EXPECT_EQ(reports[0][5], 247);
  EXPECT_EQ(reports[0][6], 0);
  EXPECT_EQ(reports[1][4], 0);
}

class HeadsetLighting : public ::testing::Test {
 protected:
  // The profile file name is set in the constructor, so it is in place before any test attaches
  // the headset.
  HeadsetLighting() { headset_.SetProfileFileName(kProfileName); }

  void Attach() { test::AttachCommand(headset_, bus_, Attachment::Headset); }
  std::vector<std::vector<uint8_t>> LedReportsSent() const {
    std::vector<std::vector<uint8_t>> sent;
    // Only headset frames whose first byte is the LED report id are kept. Empty frames are skipped
    // before report[0] is read.
    for (const auto& report : test::SentReports(bus_, Attachment::Headset)) {
      if (!report.empty() && report[0] == kLedReportId) sent.push_back(report);
    }
    return sent;
  }

  // Members are built in declaration order, so the home, the data dirs, bus_, view_ and library_
  // all exist before headset_ is built from them. Moving headset_ above them would hand it unbuilt
  // objects.
  test::ScopedXdgHome home_;
  test::CodedDataDir data_;
  test::ScopedDataDir dataDir_{data_.str()};
  sim::VirtualBus bus_;
  RecordingView view_;
  std::shared_ptr<audio::EmulatedAudioConfLib> library_ =
      std::make_shared<audio::EmulatedAudioConfLib>();
  CTarvelHS6533Device headset_{bus_, &view_, library_};
};

TEST_F(HeadsetLighting, ShowLightsDrivesEveryLedOfBothZonesCappedAt247) {
  Attach();
  // Attaching sends its own traffic. Clearing the log leaves only the frames of the one ShowLights
  // call, which is why exactly 12 are expected.
  bus_.ClearFrameLog();
  for (int i = 0; i < 13; ++i) headset_.Lighting().SetLedColour(i, LedColour{255, 255, 255, 255});
  headset_.ShowLights();

  const auto sent = LedReportsSent();
  ASSERT_EQ(sent.size(), 12u);
  // The sent frames must match, byte for byte, what the builder makes from the colours the device
  // holds.
  const auto expected = BuildLedReports(headset_.LedColours());
  for (std::size_t r = 0; r < sent.size(); ++r) {
    EXPECT_EQ(sent[r], std::vector<uint8_t>(expected[r].begin(), expected[r].end()));
  }
  for (uint8_t zone : {0x22, 0x44}) {
    // Full white at full brightness reaches every LED of both zones as 247, the LedValue cap.
    for (const sim::Rgb& led : bus_.HeadsetLeds(zone)) EXPECT_EQ(led, (sim::Rgb{247, 247, 247}));
  }
  EXPECT_EQ(view_.Painted("light_"), headset_.LedColours());

  // Graded colours arrive LED by LED.
  const std::vector<LedColour> graded = Graded();
  for (int i = 0; i < 13; ++i)
    headset_.Lighting().SetLedColour(i, graded[static_cast<std::size_t>(i)]);
  headset_.ShowLights();
  // Zone 0x44 is checked LED by LED. With graded values, a swapped LED or component would show up
  // here.
  const auto leds = bus_.HeadsetLeds(0x44);
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(leds[i], (sim::Rgb{LedValue(graded[i].red, graded[i].brightness),
                                 LedValue(graded[i].green, graded[i].brightness),
                                 LedValue(graded[i].blue, graded[i].brightness)}))
        << "LED " << i;
  }
}

TEST_F(HeadsetLighting, NoReportsWhileLightingIsOffOrTheChannelIsClosed) {
  Attach();
  headset_.Lighting().SetLedColour(0, LedColour{255, 0, 0, 255});
  bus_.ClearFrameLog();
  // With lighting off there are neither reports nor a paint.
  headset_.SetLightEnabled(0);
  headset_.ShowLights();
  EXPECT_TRUE(LedReportsSent().empty());
  EXPECT_EQ(view_.PaintCount(), 0);

  headset_.SetLightEnabled(1);
  // With lighting on but the command channel closed, nothing reaches the bus, yet the view is
  // still painted with the stored colours.
  headset_.commandChannel().setOpened(false);
  headset_.ShowLights();
  EXPECT_TRUE(LedReportsSent().empty());
  EXPECT_EQ(view_.Painted("light_")[0], (LedColour{255, 0, 0, 255})) << "the picture still is";
}

// A recording view that lets a test wait for the lighting thread's paints.
class PaintWaitingView : public RecordingView {
 public:
  // The paint is recorded before it is counted under the lock, so a waiter that wakes finds the
  // paint already recorded.
  void PaintLeds(PageControl leds, std::span<const LedColour> colours) override {
    RecordingView::PaintLeds(ui::ControlName({leds}), colours);
    std::lock_guard<std::mutex> lock(mutex_);
    ++paints_;
    painted_.notify_all();
  }
  bool WaitForPaints(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until at least count paints have happened, for up to 10 seconds. It returns false on
    // timeout, so the ASSERT fails instead of the test hanging.
    return painted_.wait_for(lock, std::chrono::seconds(10), [&] { return paints_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable painted_;
  int paints_ = 0;
};

TEST(HeadsetPreview, TheLightingThreadDrivesTheLedsWithEveryPass) {
  test::ScopedXdgHome home;
  // Unlike the fixture, this uses the project's own data dir and no audio library.
  test::ScopedDataDir dataDir(SKARVEL_PROJECT_DIR);
  sim::VirtualBus bus;
  PaintWaitingView view;
  CTarvelHS6533Device headset(bus, &view, nullptr);
  headset.SetProfileFileName(kProfileName);
  test::AttachCommand(headset, bus, Attachment::Headset);
  headset.ReadAllFromDevice();  // the factory profile's spectrum effect
  // Each pass paints, then sends its reports; by the third paint two frames went out whole.
  ASSERT_TRUE(view.WaitForPaints(3));
  // Two whole frames of 12 reports each make at least 24.
  EXPECT_GE(bus.Counters(Product::Headset).ledReports, 24u);
  // The threads stop first, so the LEDs cannot change between the two zone reads.
  headset.StopThreads();
  EXPECT_EQ(bus.HeadsetLeds(0x22), bus.HeadsetLeds(0x44)) << "both zones get the same colours";
}

TEST_F(HeadsetLighting, TheLightingBlockGoesToTheHeadsetsConfigurationMemory) {
  Attach();
  headset_.LoadProfile();
  LightInfoRecord light;
  // SelectItem 4 is stored as effect byte 0x24 and Speed 1 as speed byte 3. Reading the memory
  // back turns them into 4 and 1 again.
  light.SelectItem = 4;
  light.Light = 2;
  light.Speed = 1;
  light.Red = 7;
  ASSERT_EQ(headset_.ApplyLight(light), 1);
  const std::vector<uint8_t> block =
      test::ConfigBytes(bus_, Product::Headset, 0, LightImageByte::kSize);
  EXPECT_EQ(block[LightImageByte::kEffect], 0x24);
  EXPECT_EQ(block[LightImageByte::kSpeed], 3);
  EXPECT_EQ(block[LightImageByte::kRed], 7);
  EXPECT_EQ(test::ConfigBytes(bus_, Product::MousePad, 0, LightImageByte::kSize)[1], 1)
      << "the mouse pad's memory is untouched";

  std::vector<intptr_t> numbers;
  // Collects the wParam of each ProfileNumber message. Other messages are ignored and answered
  // with 0.
  DirectMessageSink sink([&](uint32_t message, intptr_t w, intptr_t) -> intptr_t {
    if (message == Msg::ProfileNumber) numbers.push_back(w);
    return 0;
  });
  headset_.SetMessageSink(&sink);
  EXPECT_EQ(headset_.ReadConfigFromDevice(), 1);
  EXPECT_EQ(headset_.Image()[LightImageByte::kEffect], 4);
  EXPECT_EQ(headset_.Image()[LightImageByte::kSpeed], 1);
  // The read posts exactly one ProfileNumber message, carrying profile 0.
  EXPECT_EQ(numbers, std::vector<intptr_t>{0});
}

}  // namespace
}  // namespace skarvel
