// The skin is the contract with the code: every layout loads, and every control the code looks up
// by name is in the layout it looks in.
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "devices/headset/AudioPanel.h"
#include "lighting/LightLists.h"
#include "ui/Language.h"
#include "ui/PageControlNames.h"
#include "ui/Skin.h"

namespace skarvel {
namespace {

using Names = std::vector<std::string>;

// Appends prefix followed by each number from first to last inclusive, so (prefix "x", 0, 4) adds
// x0 to x4, five names; nothing is added when first is greater than last.
void AddIndexed(Names& names, std::string_view prefix, int first, int last) {
  for (int i = first; i <= last; ++i) names.push_back(std::string(prefix) + std::to_string(i));
}

// One layout as the loader names it, with every control name that must be found somewhere under
// that layout's root.
struct LayoutNames {
  const char* layout;
  Names names;
};

// Builds the full list of layouts and the names the code looks up in each; the device pages share
// the common names and then add their own numbered and single controls.
std::vector<LayoutNames> RequiredNames() {
  std::vector<LayoutNames> all;
  all.push_back({"XML_MAIN",
                 {"root",
                  "closebtn",
                  "maxbtn",
                  "restorebtn",
                  "minbtn",
                  "skinbtn",
                  "gamemodebtn",
                  "cloudbtn",
                  "smarteyesbtn",
                  "setbtn",
                  "control_light_status",
                  "device_select_layout",
                  "device_switch",
                  "device_power_switch",
                  "No_device_Link",
                  "nodevice_ok_btn",
                  "device_select_prev",
                  "device_select_next",
                  "setting_progress",
                  "music_setting_btn",
                  "windowdeviceset_0",
                  "windowdeviceset_1"}});
  all.push_back({"XML\\CustomControlXML\\DeviceOption.xml",
                 {"device_select", "synchro_device_select", "device_select_name"}});
  all.push_back({"XML\\CustomControlXML\\MpDevicePower.xml",
                 {"device_power_Layout", "device_power_value", "device_wuxian_logo",
                  "device_Power_progress", "device_power_status", "device_phone_type"}});
  all.push_back(
      {"XML_MSG", {"MessageTitle", "MessageText", "confirm_btn", "cancel_btn", "closebtn"}});
  all.push_back({"AboutWnd.xml", {"software_ver_label", "text_test", "closebtn"}});
  all.push_back({"menu.xml", {"exit", "about_menu", "setwnd_menu"}});

  // Every device page starts from these four names, and each device list below begins as its own
  // copy of them.
  Names common = {ui::ControlName({PageControl::kFunctionTabs}),
                  ui::ControlName({PageControl::kKeyFunctionTabs}), "deng_Op_tab",
                  "device_profile_combo"};
  Names mouse = common;
  using enum PageControl;
  // Turns a single page control into its name string, which serves both as a whole name and as the
  // prefix for numbered names.
  const auto name = [](PageControl control) { return ui::ControlName({control}); };
  for (auto prefix :
       {kStageSlider, kStageEdit, kStageEnable, kStageSelect, kStageColour, kStageRow}) {
    // Each of the six stage controls gets five names, numbered 0 to 4.
    AddIndexed(mouse, name(prefix), 0, 4);
  }
  AddIndexed(mouse, name(kReportRate), 0, 3);
  AddIndexed(mouse, name(kLeds), 0, 14);
  AddIndexed(mouse, name(kKeyButton), 0, 10);
  AddIndexed(mouse, name(kSettingsOption), 0, 1);
  for (auto control : {kSettingsTabs, kPointerSpeed, kPointerPrecision, kScrollSpeed, kScrollPage,
                       kDoubleClick, kLogo}) {
    mouse.emplace_back(name(control));
  }
  for (auto name : {"key_Op_tab", "macro_Op_tab", "default_btn", "mouse_device_key_light"}) {
    mouse.emplace_back(name);
  }
  all.push_back({"XML\\DeviceXml\\mousedevice.xml", mouse});

  Names keyboard = common;
  // The keyboard's key buttons are numbered 0 to 125, so there are 126 names.
  AddIndexed(keyboard, name(kKeyButton), 0, 125);
  AddIndexed(keyboard, name(kRepeatDelay), 0, 3);
  AddIndexed(keyboard, name(kReportRate), 0, 3);
  for (auto control : {kWinLock, kWFlag, kKey6, kRepeatRate, kRepeatTryOut}) {
    keyboard.emplace_back(name(control));
  }
  for (auto literal : {"reset_repeat_btn", "default_btn", "key_Op_tab", "device_key_light"}) {
    keyboard.emplace_back(literal);
  }
  all.push_back({"XML\\DeviceXml\\keyboarddevice.xml", keyboard});

  Names pad = common;
  // The mouse pad's lights use the literal prefix "light_" and run from 0 to 14, so there are 15
  // names.
  AddIndexed(pad, "light_", 0, 14);
  all.push_back({"XML\\DeviceXml\\mousepaddevice.xml", pad});

  Names headset = common;
  AddIndexed(headset, "light_", 0, 12);
  // Equaliser presets and voices are numbered from 1 up to and including their count, so each adds
  // exactly that many names; the equaliser bands run from 0 to 9.
  AddIndexed(headset, name(kEqPreset), 1, AudioControl::kEqOptionCount);
  AddIndexed(headset, name(kEqBand), 0, 9);
  AddIndexed(headset, name(kVoice), 1, AudioControl::kVoiceCount);
  for (auto control : {kCustomEqRow, kCustomEqName, kMicOn, kMicLevel, kMonitorOn, kMonitorLevel,
                       kVoiceChanger, kVoiceRow}) {
    headset.emplace_back(name(control));
  }
  headset.emplace_back("custom_eq_name_combo");
  for (auto name : {"6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"})
    headset.emplace_back(name);
  all.push_back({"XML\\DeviceXml\\hs6533device.xml", headset});
  return all;
}

class SkinTest : public ::testing::Test {
 protected:
  // setenv with 1 replaces any value already in the environment, so every test reads from the
  // project directory; custom controls are registered on loader_ before any test body loads a
  // layout.
  SkinTest() {
    setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1);
    ui::RegisterCustomControls(loader_);
  }
  ui::SkinLoader loader_;
};

TEST_F(SkinTest, EveryControlTheCodeLooksUpIsInItsLayout) {
  for (const LayoutNames& l : RequiredNames()) {
    // The root is owned from here and freed at the end of each pass; if the layout does not load,
    // the test stops at that layout.
    std::unique_ptr<QWidget> root(loader_.Load(l.layout));
    ASSERT_NE(root, nullptr) << l.layout;
    for (const std::string& name : l.names) {
      // EXPECT rather than ASSERT, so one run reports every missing name, each tagged with its
      // layout.
      EXPECT_NE(ui::FindControl(root.get(), QString::fromStdString(name)), nullptr)
          << l.layout << ": " << name;
    }
  }
}

TEST_F(SkinTest, EveryTextKeyOfEveryLayoutHasATextInEveryLanguage) {
  const char* layouts[] = {"XML_MAIN",
                           "XML_MSG",
                           "AboutWnd.xml",
                           "menu.xml",
                           "XML\\CustomControlXML\\DeviceOption.xml",
                           "XML\\CustomControlXML\\MpDevicePower.xml",
                           "XML\\DeviceXml\\mousedevice.xml",
                           "XML\\DeviceXml\\keyboarddevice.xml",
                           "XML\\DeviceXml\\mousepaddevice.xml",
                           "XML\\DeviceXml\\hs6533device.xml"};
  for (const char* file : {"en_US.json", "zh_CN.json"}) {
    ui::Language language;
    // A language file that does not load ends the whole test, because no later check against it
    // would mean anything.
    ASSERT_TRUE(language.Load(file)) << file;
    for (const char* layout : layouts) {
      std::unique_ptr<QWidget> root(loader_.Load(layout));
      ASSERT_NE(root, nullptr) << layout;
      // Translation runs before the checks, so the placeholder text compared below is the text
      // after translation.
      language.Translate(root.get());
      QList<QWidget*> widgets = root->findChildren<QWidget*>();
      // findChildren returns only descendants, so the root is added by hand to have its own keys
      // checked as well.
      widgets.prepend(root.get());
      for (QWidget* w : widgets) {
        // Placeholders of every kind of edit are keys too, shown translated.
        const QString placeholder = w->property("placeholderText").toString();
        // A non-empty placeholder must come from a placeholderKey that the language knows, and its
        // text must equal that key's translation exactly.
        if (!placeholder.isEmpty()) {
          const QVariant placeholderKey = w->property("placeholderKey");
          EXPECT_TRUE(placeholderKey.isValid() && language.Has(placeholderKey.toString()) &&
                      placeholder == language.Text(placeholderKey.toString()))
              << file << " " << layout << ": " << w->objectName().toStdString() << " placeholder "
              << placeholder.toStdString();
        }
        const QVariant key = w->property("textKey");
        // Widgets without a textKey carry no translated text and are skipped.
        if (!key.isValid()) continue;
        EXPECT_TRUE(language.Has(key.toString()))
            << file << " " << layout << ": " << w->objectName().toStdString() << " key "
            << key.toString().toStdString();
      }
    }
  }
}

TEST_F(SkinTest, NamesThatCouldLeaveTheSkinFolderAreRefused) {
  // Names that climb out with "..", or that are absolute, give an empty path; loading one gives
  // null and the image lookup gives a null pixmap.
  EXPECT_TRUE(ui::SkinLayoutPath("XML\\..\\..\\etc\\passwd").isEmpty());
  EXPECT_TRUE(ui::SkinLayoutPath("/etc/passwd").isEmpty());
  EXPECT_EQ(loader_.Load("XML\\..\\secret.xml"), nullptr);
  EXPECT_TRUE(ui::SkinImage(QStringLiteral("../../etc/hostname")).isNull());
  // Accepted names map backslashes to folders and ".xml" to ".ui", and the alias "XML_MAIN" maps
  // to "skin/XML/main.ui".
  EXPECT_TRUE(ui::SkinLayoutPath("XML_MAIN").endsWith(QStringLiteral("skin/XML/main.ui")));
  EXPECT_TRUE(ui::SkinLayoutPath("XML\\DeviceXml\\mousedevice.xml")
                  .endsWith(QStringLiteral("skin/XML/DeviceXml/mousedevice.ui")));
}

// Pictures are asked for by their PNG names; those drawn as SVG are drawn at the size asked, and
// raster ones come from their largest fitting copy, as plain device pixels either way.
TEST_F(SkinTest, PicturesAreDrawnAtTheSizeTheyAreShown) {
  // vector says whether the PNG name is expected to resolve to an SVG file.
  struct Case {
    const char* name;
    bool vector;
  };
  for (const Case& c : {Case{"common/icons/settings.png", true},
                        Case{"device/mouse_body.png", true}, Case{"light/key_glow.png", false}}) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    EXPECT_EQ(ui::SkinPicturePath(name).endsWith(QLatin1String(".svg")), c.vector);
    const QPixmap natural = ui::SkinImage(name);
    ASSERT_FALSE(natural.isNull());
    // Three times the natural size, so a raster picture has to be scaled up while an SVG is drawn
    // fresh at that size.
    const QSize large = natural.size() * 3;
    const QPixmap drawn = ui::SkinImageAt(name, large);
    EXPECT_EQ(drawn.size(), large);
    EXPECT_EQ(drawn.devicePixelRatio(), 1.0);
    // Something is drawn, and not a blur of the small picture: an edge stays about a pixel wide.
    const QImage image = drawn.toImage();
    // Counts fully opaque and partly transparent pixels; a sharp vector edge leaves few partial
    // pixels, while a blown-up blur leaves many.
    int partial = 0, opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        if (alpha == 255) ++opaque;
        if (alpha > 0 && alpha < 255) ++partial;
      }
    }
    EXPECT_GT(opaque + partial, 0);
    // Only vector pictures must stay sharp; for raster ones it is enough that something was drawn.
    if (c.vector) EXPECT_LT(partial, opaque);
    // Stretched pictures get the pixels the window's scale needs, and no more.
    for (const double ratio : {1.0, 1.5, 3.0}) {
      // The picture ratio is shared state; each pass sets it, and it is put back to 1.0 after the
      // loop so later cases and tests start from the default.
      ui::SetPictureRatio(ratio);
      const QPixmap sharp = ui::SkinImageSharp(name);
      EXPECT_EQ(sharp.deviceIndependentSize().toSize(), natural.size());
      // For a ratio of 1.5 the ceiling is 2, so no picture may carry more than 2x pixels, and a
      // vector one must carry exactly 2x; the logical size stays the natural size.
      EXPECT_LE(sharp.devicePixelRatio(), std::ceil(ratio));
      if (c.vector) EXPECT_EQ(sharp.devicePixelRatio(), std::ceil(ratio));
    }
    ui::SetPictureRatio(1.0);
  }
}

}  // namespace
}  // namespace skarvel
