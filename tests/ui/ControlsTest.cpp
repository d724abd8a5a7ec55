// The system's own controls, the message box and the about window, driven as a user would drive
// them (QTest mouse input) over layouts and pictures written into a temporary skin folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "support/TempDir.h"
#include "ui/AboutWnd.h"
#include "ui/Language.h"
#include "ui/MessageBox.h"
#include "ui/Skin.h"
#include "ui/UiNotify.h"
#include "ui/controls/AudioRecord.h"
#include "ui/controls/CircleProgress.h"
#include "ui/controls/ControlSupport.h"
#include "ui/controls/DeviceKeyButton.h"
#include "ui/controls/DeviceOption.h"
#include "ui/controls/HandImgButton.h"
#include "ui/controls/HandImgSelectButton.h"
#include "ui/controls/MpDevicePower.h"
#include "ui/controls/SelectPanel.h"

namespace skarvel::ui {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Offscreen is used only when the variable is empty, so a platform the runner names still
    // wins; it must be set before the QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (QCoreApplication::instance() != nullptr) return;  // the test program's main made one
    // QApplication keeps references to argc and argv for its whole life, so they are statics
    // rather than locals of SetUp.
    static int argc = 1;
    static char name[] = "controls_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // When main made the application, app_ stays empty and this reset leaves that instance alone.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation, so the environment exists before any test runs; gtest
// owns and deletes the object.
[[maybe_unused]] const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A skin folder of the test's own: SKARVEL_DATA_DIR points at it while the fixture lives.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value and whether it existed are kept apart, so TearDown can tell an unset variable
    // from one set to an empty string.
    const char* old = std::getenv("SKARVEL_DATA_DIR");
    if (old != nullptr) oldDataDir_ = old;
    hadDataDir_ = old != nullptr;
    // data_ is a member TempDir made before SetUp runs, so each test gets its own empty folder.
    setenv("SKARVEL_DATA_DIR", data_.str().c_str(), 1);
    QDir().mkpath(SkinFolder() + "XML/CustomControlXML");
  }
  void TearDown() override {
    // The QPointer turns null once the hub's owner has destroyed it, so this deletes the hub only
    // while it is alive; deleting null does nothing.
    delete hub_.data();
    if (hadDataDir_) {
      setenv("SKARVEL_DATA_DIR", oldDataDir_.c_str(), 1);
    } else {
      unsetenv("SKARVEL_DATA_DIR");
    }
  }

  static void WriteFile(const QString& skinRelative, const QByteArray& content) {
    QFile file(SkinFolder() + skinRelative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // An ASSERT in a void helper returns only from the helper; the calling test carries on after
    // recording the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  static void WritePicture(const QString& skinRelative, QSize size, QColor colour) {
    // A plain fill gives a one-colour picture, which the pixel checks later compare against.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(SkinFolder() + skinRelative).absolutePath());
    ASSERT_TRUE(image.save(SkinFolder() + skinRelative));
  }
  // A .ui file whose root is `rootClass` holding `children` (widget elements).
  static QByteArray Layout(const char* rootClass, const char* rootName, QSize size,
                           const QByteArray& children) {
    // Builds a Qt Designer document whose class element and root widget both carry rootName, with
    // the root placed at (0, 0).
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n") +
           "<class>" + rootName + "</class>\n<widget class=\"" + rootClass + "\" name=\"" +
           rootName + "\">\n" + Geometry(QRect(QPoint(0, 0), size)) + children +
           "</widget>\n</ui>\n";
  }
  static QByteArray Geometry(QRect r) {
    return QString(
               "<property name=\"geometry\"><rect><x>%1</x><y>%2</y><width>%3</width>"
               "<height>%4</height></rect></property>\n")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toUtf8();
  }
  static QByteArray Child(const char* cls, const char* name, const QByteArray& extra = {}) {
    return QByteArray("<widget class=\"") + cls + "\" name=\"" + name + "\">\n" + extra +
           "</widget>\n";
  }
  static QByteArray StringProperty(const char* name, const char* value) {
    // stdset set to 0 marks the property as dynamic in the Designer format, rather than one set
    // through a standard setter.
    return QByteArray("<property name=\"") + name + "\" stdset=\"0\"><string>" + value +
           "</string></property>\n";
  }

  // Tests ask for names ending in .xml, some with backslashes, while the files on disk end in .ui;
  // the loads the tests expect to succeed rely on the loader mapping one to the other.
  QWidget* Load(std::string_view layout) {
    SkinLoader loader;
    RegisterCustomControls(loader);
    // The loaded widget is parented to host_, so anything a test does not delete itself goes away
    // with the fixture.
    QWidget* widget = loader.Load(layout, &host_);
    return widget;
  }

  // Every notification raised inside `root`.
  struct Recorded {
    QString name, type;
    bool operator==(const Recorded&) const = default;
  };
  void Listen(QWidget* root) {
    // The hub belongs to `root`; the guard lets the fixture delete it only while it lives.
    hub_ = new NotifyHub(root, [this](const UiEvent& e) { events_.push_back({e.name, e.type}); });
  }
  // Counts exact name and type pairs, so an event raised under a child's name never counts for its
  // parent.
  int Count(const QString& name, const QString& type) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), Recorded{name, type}));
  }

  test::TempDir data_;
  std::string oldDataDir_;
  bool hadDataDir_ = false;
  QWidget host_;
  QPointer<NotifyHub> hub_;
  std::vector<Recorded> events_;
};

// Compares red, green and blue one channel at a time and ignores alpha; the tolerance absorbs
// antialiasing and blending.
bool Near(QColor a, QColor b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// ---- selector item ----

class DeviceOptionTest : public ControlsTest {
 protected:
  // The layout file is rewritten on every call, so each item is built from the same layout: a
  // checkable device_select button, the synchro check and the name label.
  CDeviceOptionUI* LoadOption() {
    WriteFile("XML/CustomControlXML/DeviceOption.ui",
              Layout("CDeviceOptionUI", "DeviceOption", {160, 48},
                     Child("QPushButton", "device_select",
                           "<property name=\"checkable\"><bool>true</bool></property>\n") +
                         Child("QCheckBox", "synchro_device_select") +
                         Child("QLabel", "device_select_name")));
    return qobject_cast<CDeviceOptionUI*>(Load("XML\\CustomControlXML\\DeviceOption.xml"));
  }
};

TEST_F(DeviceOptionTest, IconsFollowTheKindOfDevice) {
  struct Case {
    int typeCode, variant;
    const char* prefix;
  };
  // Codes absent from the mapping, here 9, 0 and -1, fall back to the prefix unknow. In this table
  // only code 3 changes picture with its variant, 0 giving hard_mp and 1 giving soft_mp, while 7
  // with variant 3 maps to hd as 4 does.
  const Case cases[] = {{1, 0, "kb"},     {2, 0, "ms"},     {3, 0, "hard_mp"}, {3, 1, "soft_mp"},
                        {4, 0, "hd"},     {7, 3, "hd"},     {5, 0, "hub"},     {9, 0, "unknow"},
                        {0, 0, "unknow"}, {-1, 0, "unknow"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typeCode << "/" << c.variant);
    CDeviceOptionUI* item = LoadOption();
    ASSERT_NE(item, nullptr);
    item->SetIcons(c.typeCode, c.variant);
    const QString p = QString("common/device_ico/") + c.prefix;
    // For prefix ms the pictures are common/device_ico/ms_device_normal.png and
    // ms_device_selected.png; synchronising inserts synchro_ after device_.
    EXPECT_EQ(item->NormalImage(), p + "_device_normal.png");
    EXPECT_EQ(item->SelectedImage(), p + "_device_selected.png");
    auto* option = FindControl(item, u"device_select");
    EXPECT_EQ(option->property("toolTipKey").toString(), QString(c.prefix) + "_device_name_text");
    item->SetSynchronised(true);
    EXPECT_EQ(item->NormalImage(), p + "_device_synchro_normal.png");
    EXPECT_EQ(item->SelectedImage(), p + "_device_synchro_selected.png");
    // Each case loads and deletes its own item, so no state carries from one case into the next.
    delete item;
  }
}

TEST_F(DeviceOptionTest, PadOfUnknownVariantKeepsItsIcons) {
  CDeviceOptionUI* item = LoadOption();
  item->SetIcons(3, 1);
  // Variant 2 is unknown for code 3, so this call is ignored entirely: the type, the variant and
  // the pictures all stay as the first call set them.
  item->SetIcons(3, 2);
  EXPECT_EQ(item->TypeCode(), 3);
  EXPECT_EQ(item->Variant(), 1);
  EXPECT_EQ(item->NormalImage(), "common/device_ico/soft_mp_device_normal.png");
}

TEST_F(DeviceOptionTest, SynchronisationSelectsTheCheckAndPicksThePicturePair) {
  CDeviceOptionUI* item = LoadOption();
  Listen(item);
  item->SetIcons(2, 0);
  auto* check = FindControlAs<QAbstractButton>(item, u"synchro_device_select");

  // Unlike Select, a SetSynchronised call from code raises selectchanged on the check, once per
  // change.
  item->SetSynchronised(true);
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(item->IsSynchronised());
  EXPECT_EQ(Count("synchro_device_select", "selectchanged"), 1);

  // Hiding the check keeps the pair its state asks for; clearing it outside goes back to plain.
  item->ShowSynchroCheck(false);
  EXPECT_TRUE(check->isHidden());
  EXPECT_EQ(item->NormalImage(), "common/device_ico/ms_device_synchro_normal.png");
  check->setChecked(false);
  // The picture pair is worked out again from the check's own state when the check is shown, not
  // from the earlier SetSynchronised call.
  item->ShowSynchroCheck(true);
  EXPECT_FALSE(check->isHidden());
  EXPECT_EQ(item->NormalImage(), "common/device_ico/ms_device_normal.png");

  item->SetSynchronised(false);
  EXPECT_EQ(Count("synchro_device_select", "selectchanged"), 2);
  EXPECT_EQ(item->SelectedImage(), "common/device_ico/ms_device_selected.png");
}

TEST_F(DeviceOptionTest, BindingsVisibilityAndActivation) {
  CDeviceOptionUI* item = LoadOption();
  Listen(item);
  // -1 means no page or power switch has been bound yet.
  EXPECT_EQ(item->PageIndex(), -1);
  EXPECT_EQ(item->PowerIndex(), -1);
  item->BindPage("device_switch", 2);
  EXPECT_EQ(item->PageLayoutName(), "device_switch");
  EXPECT_EQ(item->PageIndex(), 2);

  item->SetPowerSwitch("device_power_switch", 3);
  // A negative index still renames the switch but keeps the earlier index 3; zero is accepted as a
  // real index.
  item->SetPowerSwitch("other_switch", -1);
  EXPECT_EQ(item->PowerSwitchName(), "other_switch");
  EXPECT_EQ(item->PowerIndex(), 3);
  item->SetPowerSwitch("other_switch", 0);
  EXPECT_EQ(item->PowerIndex(), 0);

  item->SetName("QX400 Mouse");
  EXPECT_EQ(Language::ControlText(FindControl(item, u"device_select_name")), "QX400 Mouse");

  item->SetVisible(false);
  EXPECT_FALSE(item->Shown());
  EXPECT_TRUE(item->isHidden());
  item->SetVisible(true);
  EXPECT_TRUE(item->Shown());

  item->Select(true);
  EXPECT_TRUE(item->IsSelected());
  EXPECT_EQ(Count("device_select", "selectchanged"), 0);  // the code selecting is no user event

  item->resize(160, 48);
  // The click lands in the far corner of the 160 x 48 item, and the event is reported under the
  // item's own object name, not a child's.
  QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(155, 45));
  EXPECT_EQ(Count("DeviceOption", "selectchanged"), 1);
}

TEST_F(DeviceOptionTest, OptionsOfOneGroupExcludeEachOther) {
  CDeviceOptionUI* first = LoadOption();
  CDeviceOptionUI* second = LoadOption();
  first->SetGroup("devices");
  second->SetGroup("devices");
  // Items that share a group name behave as radio options: selecting the second clears the first.
  first->Select(true);
  second->Select(true);
  EXPECT_FALSE(first->IsSelected());
  EXPECT_TRUE(second->IsSelected());
}

TEST_F(DeviceOptionTest, LinkTimerRunsOnlyForAWirelessChannel) {
  CDeviceOptionUI* item = LoadOption();
  std::vector<int> fired;
  item->SetTimerHandler([&](int id) { fired.push_back(id); });
  // Without the wireless flag the link timer is not started at all.
  item->StartLinkTimer(0, false);
  EXPECT_FALSE(item->IsTimerActive(CDeviceOptionUI::kLinkTimer));
  item->StartLinkTimer(0, true);
  item->StartAttachTimer();
  EXPECT_TRUE(item->IsTimerActive(CDeviceOptionUI::kLinkTimer));
  EXPECT_TRUE(item->IsTimerActive(CDeviceOptionUI::kAttachTimer));
  // A zero interval fires at the next pass of the event loop; the timer is stopped before the
  // handler runs.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fired.empty(); }));
  EXPECT_EQ(fired.front(), CDeviceOptionUI::kLinkTimer);
  EXPECT_FALSE(item->IsTimerActive(CDeviceOptionUI::kLinkTimer));
  // KillTimers also stops the attach timer, which is still running at this point.
  item->KillTimers();
  EXPECT_FALSE(item->IsTimerActive(CDeviceOptionUI::kAttachTimer));
}

// A key's legend stays readable on its light: dark on a bright key, light on a dim or dark one.
TEST(DeviceKeyButtonLegend, ColourFollowsTheKeysLight) {
  struct Case {
    uint32_t colour;  // as the picture colours are kept: 0x00BBGGRR
    int alpha;
    bool on;
    bool dark;
  };
  // Blue at full strength gets the theme's text while red and green get the dark legend, so
  // brightness is not a plain sum of channels; a white key at alpha 40, or with lighting off,
  // counts as dim.
  const Case cases[] = {
      {0x00FFFFFF, 255, true, true},    // white
      {0x0000FF00, 255, true, true},    // green
      {0x00FF0000, 255, true, false},   // blue
      {0x000000FF, 255, true, true},    // red
      {0x00FF00FF, 255, true, true},    // magenta
      {0x00FFFFFF, 40, true, false},    // white, barely lit
      {0x00FFFFFF, 255, false, false},  // lighting off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    // A fresh key for each case, so no overlay from the previous case remains.
    CDeviceKeyButtonUI key;
    key.SetLightImage(QStringLiteral("light/key_glow.png"));
    key.SetLightOverlay(c.colour, c.alpha, c.on);
    // Dark: a near-black; otherwise the theme's own button text.
    EXPECT_EQ(key.LegendColour(),
              c.dark ? QColor(0x10, 0x12, 0x14) : key.palette().color(QPalette::ButtonText));
  }
}

// ---- power indicator ----

class PowerTest : public ControlsTest {
 protected:
  CMpDevicePowerUI* LoadPower(bool withPhone = true) {
    // The labels and the bar sit inside device_power_Layout, so ShowPowerLayout can hide them
    // together; withPhone false leaves out the phone label.
    QByteArray inner =
        Child("QLabel", "device_power_value") + Child("QLabel", "device_wuxian_logo") +
        Child("QProgressBar", "device_Power_progress") + Child("QLabel", "device_power_status");
    if (withPhone) inner += Child("QLabel", "device_phone_type");
    WriteFile("XML/CustomControlXML/MpDevicePower.ui",
              Layout("CMpDevicePowerUI", "MpDevicePower", {200, 40},
                     Child("QWidget", "device_power_Layout", inner)));
    return qobject_cast<CMpDevicePowerUI*>(Load("XML\\CustomControlXML\\MpDevicePower.xml"));
  }
};

TEST_F(PowerTest, StatusShowsLevelLinkAndChargeState) {
  struct Case {
    int typeCode;
    std::array<uint8_t, 6> status;
    const char* text;
    int progress;
    bool progressShown;
    const char* statusImage;
    bool logoShown;
  };
  // Going by the cases, byte 0 is the level shown as a percentage, byte 1 picks the picture (1
  // powering, 0 powered, 2 power), and a nonzero byte 3 marks the wireless link. The bar holds 100
  // minus the level: 30 gives 70, 5 gives 95, and 200 is held at 0.
  const Case cases[] = {
      // A mouse charging behind its receiver: the bar gives way to the wireless charge picture.
      {2, {30, 1, 0, 1, 0, 0}, "30%", 70, false, "file='power/wuxian_powering.png'", true},
      {2, {30, 1, 0, 0, 0, 0}, "30%", 70, true, "file='power/powering.png'", false},
      {2, {100, 0, 0, 0, 0, 0}, "100%", 0, true, "file='power/powered.png'", false},
      {2, {5, 2, 0, 9, 0, 0}, "5%", 95, true, "file='power/power.png'", true},
      // Only a mouse shows the wireless logo.
      {1, {50, 2, 0, 1, 0, 0}, "50%", 50, true, "file='power/power.png'", false},
      // A level past 100 keeps the bar inside its range.
      {2, {200, 2, 0, 0, 0, 0}, "200%", 0, true, "file='power/power.png'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CMpDevicePowerUI* power = LoadPower();
    power->SetKind(c.typeCode, 0);
    auto* logo = FindControl(power, u"device_wuxian_logo");
    // The test hides the logo itself for other kinds, so checking that it stays hidden does not
    // depend on its starting visibility.
    if (c.typeCode != 2) logo->setVisible(false);
    power->ShowStatus(c.status.data(), c.status.size());
    auto* progress = FindControlAs<QProgressBar>(power, u"device_Power_progress");
    EXPECT_EQ(Language::ControlText(FindControl(power, u"device_power_value")), c.text);
    EXPECT_EQ(progress->value(), c.progress);
    EXPECT_EQ(!progress->isHidden(), c.progressShown);
    EXPECT_EQ(ControlImage(FindControl(power, u"device_power_status")), c.statusImage);
    EXPECT_EQ(!logo->isHidden(), c.logoShown);
    delete power;
  }
}

TEST_F(PowerTest, UnknownChargeStateAndShortStatusCountMissingBytesAsZero) {
  CMpDevicePowerUI* power = LoadPower();
  power->SetKind(2, 0);
  const uint8_t charging[] = {40, 1, 0, 1};
  power->ShowStatus(charging, sizeof charging);
  const uint8_t unknown[] = {60, 7};
  power->ShowStatus(unknown, sizeof unknown);
  auto* progress = FindControlAs<QProgressBar>(power, u"device_Power_progress");
  // The bar value still follows the new level: 100 minus 60 is 40.
  EXPECT_EQ(progress->value(), 40);
  EXPECT_TRUE(progress->isHidden());  // charge state 7 changes neither
  EXPECT_EQ(ControlImage(FindControl(power, u"device_power_status")),
            "file='power/wuxian_powering.png'");
  EXPECT_TRUE(FindControl(power, u"device_wuxian_logo")->isHidden());  // byte 3 missing: wired

  const uint8_t level[] = {10};
  // With a single byte the charge state reads as zero, which picks powered.png, as a full status
  // with byte 1 of 0 does.
  power->ShowStatus(level, 1);
  EXPECT_EQ(ControlImage(FindControl(power, u"device_power_status")), "file='power/powered.png'");
  // A null buffer with a size of 6 is read as zeros, so the level shows 0%.
  power->ShowStatus(nullptr, 6);
  EXPECT_EQ(Language::ControlText(FindControl(power, u"device_power_value")), "0%");
}

TEST_F(PowerTest, MousePadShowsThePhoneOnItsCharger) {
  // Byte 5 picks the phone: 1 to 3 map to their own keys, and 0, 4 and 255 all give
  // Phone_type_no_device. The same key names the picture, the tooltip key and the translated
  // tooltip.
  const std::pair<uint8_t, const char*> cases[] = {
      {1, "Phone_type_iphone"},    {2, "Phone_type_samsung"},   {3, "Phone_type_other"},
      {0, "Phone_type_no_device"}, {4, "Phone_type_no_device"}, {255, "Phone_type_no_device"}};
  Language language;
  // Only the first key has a translation, so the other cases compare against whatever
  // Language::Text returns for a key without one.
  ASSERT_TRUE(language.LoadFromJson(R"({"Phone_type_iphone": "iPhone"})"));
  for (const auto& [kind, key] : cases) {
    SCOPED_TRACE(key);
    CMpDevicePowerUI* power = LoadPower();
    power->SetLanguage(&language);
    power->SetKind(3, 1);
    const std::array<uint8_t, 6> status{80, 2, 0, 0, 0, kind};
    power->ShowStatus(status.data(), status.size());
    QWidget* phone = FindControl(power, u"device_phone_type");
    // No link or battery to show for a wired pad without one.
    EXPECT_TRUE(FindControl(power, u"device_wuxian_logo")->isHidden());
    EXPECT_TRUE(FindControl(power, u"device_Power_progress")->isHidden());
    EXPECT_TRUE(FindControl(power, u"device_power_value")->isHidden());
    EXPECT_EQ(phone->property("toolTipKey").toString(), key);
    EXPECT_EQ(phone->toolTip(), language.Text(key));
    EXPECT_EQ(ControlImage(phone), QString("file='power/%1.png'").arg(key));
    delete power;
  }
}

TEST_F(PowerTest, MissingChildLeavesEverythingAsItWas) {
  // Without device_phone_type, ShowStatus changes none of the other children either: the bar keeps
  // the 12 the test set, and the text and picture stay empty.
  CMpDevicePowerUI* power = LoadPower(/*withPhone=*/false);
  power->SetKind(2, 0);
  auto* progress = FindControlAs<QProgressBar>(power, u"device_Power_progress");
  progress->setValue(12);
  const std::array<uint8_t, 6> status{30, 1, 0, 1, 0, 0};
  power->ShowStatus(status.data(), status.size());
  EXPECT_EQ(progress->value(), 12);
  EXPECT_TRUE(Language::ControlText(FindControl(power, u"device_power_value")).isEmpty());
  EXPECT_TRUE(ControlImage(FindControl(power, u"device_power_status")).isEmpty());

  // ShowPowerLayout still hides the container when a child is absent.
  power->ShowPowerLayout(false);
  EXPECT_TRUE(FindControl(power, u"device_power_Layout")->isHidden());
}

// ---- key buttons and the selection panel ----

class KeyPictureTest : public ControlsTest {
 protected:
  // The pictures are written before any panel loads: a white light, a green assignment mark and a
  // dark grey 30 x 10 body.
  void SetUp() override {
    ControlsTest::SetUp();
    WritePicture("light.png", {8, 8}, Qt::white);
    WritePicture("keyset.png", {8, 8}, QColor(0, 255, 0));
    WritePicture("body.png", {30, 10}, QColor(40, 40, 40));
  }
  // A panel 300 x 100 with three keys in a row.
  CSelectPanelUI* LoadPanel() {
    QByteArray keys;
    for (int i = 0; i < 3; ++i) {
      // Keys key_0 to key_2 sit at x 20, 120 and 220, each 60 x 40 at y 30, with 40-pixel gaps
      // between them.
      const QByteArray name = "key_" + QByteArray::number(i);
      keys +=
          Child("CDeviceKeyButtonUI", name.constData(),
                Geometry(QRect(20 + 100 * i, 30, 60, 40)) +
                    StringProperty("lightimage", "light.png") + StringProperty("keylegend", "A"));
    }
    WriteFile("XML/picture.ui", Layout("CSelectPanelUI", "device_key_light", {300, 100},
                                       StringProperty("bkimage", "body.png") + keys));
    auto* panel = qobject_cast<CSelectPanelUI*>(Load("picture.xml"));
    if (panel != nullptr) {
      // With no parent and shown, the panel paints as a window of its own for grab; owned_ deletes
      // it when the fixture goes.
      panel->setParent(nullptr);
      panel->show();
      owned_.reset(panel);
    }
    return panel;
  }
  CDeviceKeyButtonUI* Key(QWidget* panel, int i) {
    return FindControlAs<CDeviceKeyButtonUI>(panel, QString("key_%1").arg(i));
  }
  void Drag(QWidget* panel, QPoint from, QPoint to) {
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    // The move to the midpoint gives the panel a motion event between the press and the end point,
    // as a real drag would.
    QTest::mouseMove(panel, (from + to) / 2);
    QTest::mouseMove(panel, to);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
  }
  std::unique_ptr<QWidget> owned_;
};

TEST_F(KeyPictureTest, LayoutAttributesReachTheControls) {
  CSelectPanelUI* panel = LoadPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->BkImage(), "body.png");
  EXPECT_EQ(ControlClassText(panel), "SelectPanel");
  CDeviceKeyButtonUI* key = Key(panel, 1);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->LightImage(), "light.png");
  EXPECT_EQ(key->KeyLegend(), "A");
  EXPECT_EQ(key->ClassText(), "DeviceKeyButton");
  EXPECT_EQ(key->geometry(), QRect(120, 30, 60, 40));
}

TEST_F(KeyPictureTest, RubberBandSelectsTheKeysItTouches) {
  CSelectPanelUI* panel = LoadPanel();
  Listen(panel);
  // From the gap left of the first key into the second key.
  Drag(panel, QPoint(5, 5), QPoint(130, 95));
  EXPECT_TRUE(Key(panel, 0)->IsSelected());
  EXPECT_TRUE(Key(panel, 1)->IsSelected());
  EXPECT_FALSE(Key(panel, 2)->IsSelected());
  EXPECT_EQ(Count("device_key_light", "click_select_end"), 1);

  // Dragged backwards over the third key alone: the band is normalised, the others cleared.
  Drag(panel, QPoint(295, 95), QPoint(250, 5));
  EXPECT_FALSE(Key(panel, 0)->IsSelected());
  EXPECT_FALSE(Key(panel, 1)->IsSelected());
  EXPECT_TRUE(Key(panel, 2)->IsSelected());

  // A drag that touches no key clears them all and still reports the end.
  Drag(panel, QPoint(5, 5), QPoint(295, 20));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Key(panel, i)->IsSelected());
  EXPECT_EQ(Count("device_key_light", "click_select_end"), 3);
  EXPECT_TRUE(panel->SelectionRect().isEmpty());
}

TEST_F(KeyPictureTest, ClickWithoutDragOnlyDisarms) {
  CSelectPanelUI* panel = LoadPanel();
  Listen(panel);
  Key(panel, 1)->SetSelected(true);
  // A press and release at one point with no move between them leave the selection as it was and
  // report nothing.
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(Key(panel, 1)->IsSelected());
  EXPECT_EQ(Count("device_key_light", "click_select_end"), 0);
  // Disarmed: a move with no button held afterwards selects nothing either.
  QTest::mouseMove(panel, QPoint(150, 50));
  EXPECT_EQ(Count("device_key_light", "click_select_end"), 0);

  // A disabled panel ignores the whole drag.
  panel->setEnabled(false);
  Drag(panel, QPoint(5, 5), QPoint(295, 95));
  EXPECT_EQ(Count("device_key_light", "click_select_end"), 0);
}

TEST_F(KeyPictureTest, HiddenKeysAreNotPickedUp) {
  CSelectPanelUI* panel = LoadPanel();
  Key(panel, 0)->hide();
  // The band covers all three keys, yet the hidden one is passed over.
  Drag(panel, QPoint(5, 5), QPoint(295, 95));
  EXPECT_FALSE(Key(panel, 0)->IsSelected());
  EXPECT_TRUE(Key(panel, 1)->IsSelected());
}

TEST_F(KeyPictureTest, ScaleFollowsTheDesignGeometry) {
  CSelectPanelUI* panel = LoadPanel();
  // 1.5 times the design rect (120, 30, 60, 40) gives (180, 45, 90, 60).
  panel->SetScale(1.5);
  EXPECT_EQ(Key(panel, 1)->geometry(), QRect(180, 45, 90, 60));
  panel->SetScale(1.25);  // from the design, not from the last scale
  // 30 times 1.25 is 37.5, which comes out as 38.
  EXPECT_EQ(Key(panel, 1)->geometry(), QRect(150, 38, 75, 50));
  panel->SetScale(0.0);  // refused
  // Going back to 1.0 restores the design rect exactly, so the refused zero scale left no trace.
  panel->SetScale(1.0);
  EXPECT_EQ(Key(panel, 1)->geometry(), QRect(120, 30, 60, 40));
}

TEST_F(KeyPictureTest, PaintingLayersBodyOverlayAndAssignmentMark) {
  CSelectPanelUI* panel = LoadPanel();
  CDeviceKeyButtonUI* key = Key(panel, 0);
  key->setStyleSheet("background: #101010; border: none;");
  // Pixel (30, 8) lies in the upper middle of the 60 x 40 key, read from a fresh grab on every
  // call.
  auto centre = [&] { return key->grab().toImage().pixelColor(30, 8); };
  const QColor unlit = centre();
  EXPECT_LT(unlit.red(), 60);

  // 0x0000FF is red because picture colours keep red in the low byte.
  key->SetLightOverlay(0x0000FF, 255, true);  // picture colour: pure red
  QColor lit = centre();
  EXPECT_GT(lit.red(), 200);
  EXPECT_LT(lit.green(), 100);
  EXPECT_LT(lit.blue(), 100);

  key->SetLightOverlay(0xFF0000, 60, true);  // dim blue: added to the dark key, never darker
  lit = centre();
  EXPECT_GT(lit.blue(), unlit.blue() + 20);
  EXPECT_LT(lit.blue(), 150);

  key->SetLightOverlay(0xFF0000, 255, false);
  // With the overlay off, the pixel returns to the unlit colour within 4 per channel.
  EXPECT_TRUE(Near(centre(), unlit, 4));

  key->SetKeySetImage("keyset.png");
  EXPECT_TRUE(Near(centre(), unlit, 4));  // changedMark 1: no mark
  // The green keyset picture appears only once the changed mark drops to 0.
  key->SetChangedMark(0);
  EXPECT_TRUE(Near(centre(), QColor(0, 255, 0), 4));

  const QImage body = panel->grab().toImage();
  // (5, 5) lies in the gap left of key_0, inside the 30 x 10 body picture.
  EXPECT_TRUE(Near(body.pixelColor(5, 5), QColor(40, 40, 40), 4));
}

TEST_F(KeyPictureTest, MarksRepaintOnlyWhenTheyChange) {
  CSelectPanelUI* panel = LoadPanel();
  CDeviceKeyButtonUI* key = Key(panel, 0);
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  key->installEventFilter(&counter);
  // Paints still pending from showing the panel are flushed first, so the counts below see only
  // repaints caused by the setters.
  QApplication::processEvents();
  using Setter = void (CDeviceKeyButtonUI::*)(int);
  for (Setter set : {&CDeviceKeyButtonUI::SetChangedMark, &CDeviceKeyButtonUI::SetKeyMark}) {
    counter.paints = 0;
    (key->*set)(key->ChangedMark() == 1 && set == &CDeviceKeyButtonUI::SetChangedMark ? 1 : 0);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    (key->*set)(5);
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
  }
  EXPECT_EQ(key->KeyMark(), 5);
}

TEST_F(KeyPictureTest, DoubleClickReportsOnlyWhenEnabled) {
  CSelectPanelUI* panel = LoadPanel();
  Listen(panel);
  CDeviceKeyButtonUI* key = Key(panel, 2);
  // The event is named after the key's object name, key_2, not after the panel.
  QTest::mouseDClick(key, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(Count("key_2", "dbclick"), 1);
  key->setEnabled(false);
  QTest::mouseDClick(key, Qt::LeftButton, {}, QPoint(10, 10));
  // A double-click on the disabled key raises nothing, so the count stays at 1.
  EXPECT_EQ(Count("key_2", "dbclick"), 1);
}

// ---- ring progress ----

TEST(CircleProgressTest, ValueIsARingStartingAtTheBottomRunningClockwise) {
  // Sample points on the ring (radius 45 of a 100 x 100 control, ring 10 wide): between bottom
  // and left, left and top, top and right, right and bottom.
  const QPoint downLeft(18, 82), upLeft(18, 18), upRight(82, 18), downRight(82, 82);
  struct Case {
    int minimum, maximum, value;
    std::array<bool, 4> filled;  // downLeft, upLeft, upRight, downRight
  };
  // A range of 50 to 150 with value 100 is half full, like 50 within 0 to 100; the empty range 0
  // to 0 fills nothing.
  const Case cases[] = {
      {0, 100, 0, {false, false, false, false}}, {0, 100, 25, {true, false, false, false}},
      {0, 100, 50, {true, true, false, false}},  {0, 100, 75, {true, true, true, false}},
      {0, 100, 100, {true, true, true, true}},   {50, 150, 100, {true, true, false, false}},
      {0, 0, 0, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << ": " << c.value);
    CCircleProgressUI ring;
    ring.resize(100, 100);
    ring.setRange(c.minimum, c.maximum);
    ring.setValue(c.value);
    const QImage image = ring.grab().toImage();
    // Each sample point is 32 pixels from the centre (50, 50) along both axes, about 45.3 pixels
    // away, so it lands on the ring.
    const QPoint points[] = {downLeft, upLeft, upRight, downRight};
    for (int i = 0; i < 4; ++i) {
      const QColor want = c.filled[i] ? ring.ForeColor() : ring.BkColor();
      EXPECT_TRUE(Near(image.pixelColor(points[i]), want, 8)) << "point " << i;
    }
    // The middle is covered, and so is the ring's inner edge 11 pixels in.
    EXPECT_TRUE(Near(image.pixelColor(50, 50), ring.InsetColor(), 4));
    EXPECT_TRUE(Near(image.pixelColor(50, 12), ring.InsetColor(), 8));
  }
  // Half a ring: the bottom is where it begins, the top where it ends.
  CCircleProgressUI half;
  half.resize(100, 100);
  half.setValue(50);
  const QImage image = half.grab().toImage();
  // Just left of the bottom centre is filled and just right is not, so the fill leaves the bottom
  // heading left, clockwise on screen; at the top the left side is again the filled one, where
  // half a turn ends.
  EXPECT_TRUE(Near(image.pixelColor(45, 95), half.ForeColor(), 8));
  EXPECT_TRUE(Near(image.pixelColor(55, 95), half.BkColor(), 8));
  EXPECT_TRUE(Near(image.pixelColor(45, 4), half.ForeColor(), 8));
  EXPECT_TRUE(Near(image.pixelColor(55, 4), half.BkColor(), 8));
}

// ---- panning button, hover button, level trace ----

TEST_F(ControlsTest, PanningStaysInsideThePicture) {
  // The picture is 200 x 100 behind a 50 x 40 button, so the visible part can move up to 150
  // across and 60 down.
  WritePicture("pan.png", {200, 100}, QColor(200, 0, 0));
  CHandImgSelectButtonUI button;
  button.resize(50, 40);
  button.SetHandImage("pan.png");
  button.show();
  EXPECT_EQ(button.PictureSize(), QSize(200, 100));
  // The source is written as left, top, right and bottom, so a 50 x 40 window at the origin reads
  // 0,0,50,40.
  EXPECT_EQ(button.ImageDescriptionText(), "file='pan.png' source='0,0,50,40'");

  struct Step {
    QPoint by;
    const char* source;
  };
  // The steps add up from the previous position: 30,20 plus 1000 is held at 150,60; minus 20 and 5
  // gives 130,55; minus 500 stops at the origin. The view moves the same way as the mouse.
  const Step steps[] = {
      {{30, 20}, "source='30,20,80,60'"},
      {{1000, 1000}, "source='150,60,200,100'"},  // stops at the far edges
      {{-20, -5}, "source='130,55,180,95'"},
      {{-500, -500}, "source='0,0,50,40'"},  // and at the near ones
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.source);
    const QPoint start(25, 20);
    QTest::mousePress(&button, Qt::LeftButton, {}, start);
    QTest::mouseMove(&button, start + s.by);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, start + s.by);
    EXPECT_EQ(button.ImageDescriptionText(), QString("file='pan.png' ") + s.source);
  }
  // A move without the button held pans nothing.
  QTest::mouseMove(&button, QPoint(45, 35));
  EXPECT_EQ(button.SourceRect(), QRect(0, 0, 50, 40));

  button.SetCursorName("SizeAll");
  EXPECT_EQ(button.cursor().shape(), Qt::SizeAllCursor);
  // An unknown cursor name leaves the previous cursor in place.
  button.SetCursorName("no-such-cursor");
  EXPECT_EQ(button.cursor().shape(), Qt::SizeAllCursor);
  // A string written to the cursor property is also read as a cursor name, hand giving the
  // pointing hand.
  button.setProperty("cursor", "hand");
  EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ControlsTest, PictureSmallerThanTheButtonIsNotPanned) {
  WritePicture("small.png", {20, 10}, Qt::red);
  CHandImgSelectButtonUI button;
  button.resize(50, 40);
  button.SetHandImage("small.png");
  // With a picture smaller than the button, no source part is given at all.
  EXPECT_EQ(button.ImageDescriptionText(), "file='small.png'");
  button.SetHandImage("missing.png");
  // A picture file that does not exist leaves an empty source rect.
  EXPECT_TRUE(button.SourceRect().isEmpty());
}

TEST_F(ControlsTest, HandImageButtonReportsEnterAndLeave) {
  CHandImgButtonUI* button = new CHandImgButtonUI(&host_);
  button->setObjectName("macro_item");
  // The hub sits on host_, so the button's events are caught through its parent; TearDown deletes
  // the hub while host_ still owns it.
  Listen(&host_);
  // The events go straight to the button, so no real pointer position or window is needed.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(button, &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(events_, (std::vector<Recorded>{{"macro_item", "msenter"}, {"macro_item", "msleave"}}));
}

TEST(AudioRecordTest, TraceDrawsEachLevelFromItsHeightDown) {
  CAudioRecordUI trace;
  // Before any SetLevels the trace holds a 256-entry default, 0 at the front and 255 at the back.
  ASSERT_EQ(trace.Levels().size(), 256u);
  EXPECT_EQ(trace.Levels().front(), 0);
  EXPECT_EQ(trace.Levels().back(), 255);

  trace.resize(20, 100);
  // Five levels on a trace 20 pixels wide are drawn at x 0, 2, 4, 6 and 8; with 8192 as full
  // scale, 4096 reaches only rows 50 to 99.
  const std::vector<int> levels = {8192, 4096, 0, 20000, -5};
  trace.SetLevels(levels);
  const QImage image = trace.grab().toImage();
  auto black = [&](int x, int y) { return Near(image.pixelColor(x, y), Qt::black, 4); };
  EXPECT_TRUE(black(0, 0));    // full scale: the whole height
  EXPECT_FALSE(black(1, 50));  // one line every two pixels
  EXPECT_TRUE(black(2, 60));
  EXPECT_FALSE(black(2, 40));  // half scale: the lower half only
  EXPECT_FALSE(black(4, 99));  // zero: nothing
  EXPECT_TRUE(black(6, 0));    // beyond full scale: clipped to the top
  EXPECT_FALSE(black(8, 99));  // negative: nothing

  std::vector<int> many(700, 100);
  trace.SetLevels(many);
  // Longer input is cut to kMaxLevels entries.
  EXPECT_EQ(trace.Levels().size(), CAudioRecordUI::kMaxLevels);
}

// ---- message box ----

class MessageBoxTest : public ControlsTest {
 protected:
  void WriteMessageLayout() {
    // The confirm button's text is the key ok_text, which a loaded language replaces with its
    // translation.
    WriteFile("XML/msg.ui",
              Layout("QWidget", "msg", {320, 160},
                     Child("QLabel", "MessageTitle") + Child("QLabel", "MessageText") +
                         Child("QPushButton", "confirm_btn",
                               "<property name=\"text\"><string>ok_text</string></property>\n") +
                         Child("QPushButton", "cancel_btn") + Child("QPushButton", "closebtn")));
  }
  // Answers the box that is about to run modally by clicking one of its buttons, as soon as the
  // event loop of its exec shows it.
  static void ClickWhenShown(const QString& buttonName, int passesLeft = 1000) {
    // A zero-time single shot runs inside the modal exec loop started right after it; if no box is
    // visible yet, the lambda schedules itself again, up to 1000 passes.
    QTimer::singleShot(0, [buttonName, passesLeft] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<CMsgWnd*>(window);
        if (box == nullptr || !box->isVisible()) continue;
        auto* button = FindControlAs<QAbstractButton>(box, buttonName);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
      // The ASSERT macros here return only from the lambda, recording the failure without leaving
      // the test.
      ASSERT_GT(passesLeft, 0) << "no message box was shown";
      ClickWhenShown(buttonName, passesLeft - 1);
    });
  }
};

TEST_F(MessageBoxTest, DpiOutsideTheStepsIsReportedAndReplaced) {
  WriteMessageLayout();
  // 48, 96, 144 and 192 pass through; anything else, here 100, 0, 216, 24 and -96, becomes 96 and
  // writes one diagnostic line.
  const std::pair<int, int> cases[] = {{100, 96}, {48, 48},  {144, 144}, {192, 192},
                                       {0, 96},   {216, 96}, {24, 96},   {-96, 96}};
  for (const auto& [asked, used] : cases) {
    SCOPED_TRACE(asked);
    std::vector<std::string> lines;
    // The sink collects diagnostics only while this case's scope lives, so each case counts only
    // its own lines.
    ScopedDiagnosticSink sink([&](std::string_view line) { lines.emplace_back(line); });
    CMsgWnd box(nullptr, "", "hello", asked, false, 0, nullptr);
    EXPECT_EQ(box.Dpi(), used);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MSG_WND DPI SET ERROR"),
              asked == used ? 0 : 1);
  }
}

TEST_F(MessageBoxTest, TitleTextAndButtonsFollowTheCall) {
  WriteMessageLayout();
  Language language;
  ASSERT_TRUE(
      language.LoadFromJson(R"({"message_text_22": "Delete the profile?", "ok_text": "OK"})"));

  // With the flag true, the text key is translated; the second box, with the flag false and
  // confirm only, shows the raw key and hides cancel.
  CMsgWnd asks(nullptr, "Profiles", "message_text_22", 96, true, kMessageConfirmCancel, &language);
  EXPECT_TRUE(asks.FromSkin());
  EXPECT_EQ(Language::ControlText(FindControl(&asks, u"MessageTitle")), "Profiles");
  EXPECT_EQ(Language::ControlText(FindControl(&asks, u"MessageText")), "Delete the profile?");
  EXPECT_EQ(Language::ControlText(FindControl(&asks, u"confirm_btn")), "OK");
  EXPECT_FALSE(FindControl(&asks, u"cancel_btn")->isHidden());

  CMsgWnd tells(nullptr, "", "message_text_22", 96, false, kMessageConfirm, &language);
  EXPECT_EQ(Language::ControlText(FindControl(&tells, u"MessageText")), "message_text_22");
  EXPECT_TRUE(FindControl(&tells, u"cancel_btn")->isHidden());
}

TEST_F(MessageBoxTest, ModalResultIsOneOnlyWhenConfirmed) {
  WriteMessageLayout();
  const std::pair<const char*, int> cases[] = {
      {"confirm_btn", 1}, {"cancel_btn", 0}, {"closebtn", 0}};
  for (const auto& [button, result] : cases) {
    SCOPED_TRACE(button);
    // The click has to be scheduled before ShowMessageBox, because that call blocks in its own
    // event loop until the box is answered.
    ClickWhenShown(button);
    // Only confirm_btn yields 1; cancel and the close button both yield 0.
    EXPECT_EQ(ShowMessageBox(&host_, "t", "text", 96, false, kMessageConfirmCancel, nullptr),
              result);
  }
}

TEST_F(MessageBoxTest, MissingLayoutStillGivesAnAnswerableBox) {
  // No layout is written here, yet the box still provides confirm_btn and MessageText.
  ClickWhenShown("confirm_btn");
  EXPECT_EQ(ShowMessageBox(nullptr, "", "no skin", 96, false, kMessageConfirm, nullptr), 1);
  CMsgWnd box(nullptr, "", "no skin", 96, false, kMessageConfirm, nullptr);
  EXPECT_FALSE(box.FromSkin());
  EXPECT_EQ(Language::ControlText(FindControl(&box, u"MessageText")), "no skin");
}

TEST_F(MessageBoxTest, AutoAnswerRecordsTheMessageWithoutWaiting) {
  WriteMessageLayout();
  // With an auto answer set, ShowMessageBox returns it at once and records the text; no click is
  // scheduled, so nothing waits on a modal box.
  SetMessageBoxAutoAnswer(0);
  EXPECT_EQ(ShowMessageBox(&host_, "", "message_text_40", 96, true, 1, nullptr), 0);
  EXPECT_EQ(LastMessageBoxText(), "message_text_40");
  SetMessageBoxAutoAnswer(1);
  EXPECT_EQ(ShowMessageBox(&host_, "", "message_text_41", 100, true, 1, nullptr), 1);
  EXPECT_EQ(LastMessageBoxText(), "message_text_41");
  // Clearing the auto answer sends later tests back through the modal path.
  SetMessageBoxAutoAnswer(std::nullopt);
}

// ---- about window ----

TEST_F(ControlsTest, AboutWindowShowsTheVersionInTheCurrentLanguage) {
  WriteFile("XML/AboutWnd.ui",
            Layout("QWidget", "about", {300, 200},
                   Child("QLabel", "software_ver_label") + Child("QLabel", "text_test") +
                       Child("QLabel", "title",
                             "<property name=\"text\"><string>about_title</string></property>\n") +
                       Child("QPushButton", "closebtn") + Child("QPushButton", "maxbtn") +
                       Child("QPushButton", "restorebtn")));
  Language language;
  ASSERT_TRUE(
      language.LoadFromJson(R"({"software_rev_text": "Version ", "about_title": "About"})"));
  QPointer<CAboutWnd> about = new CAboutWnd(nullptr, "1.0.0", &language);
  // The label joins the translated software_rev_text with the version passed in.
  EXPECT_EQ(Language::ControlText(FindControl(about, u"software_ver_label")), "Version 1.0.0");
  EXPECT_EQ(Language::ControlText(FindControl(about, u"title")), "About");
  // The restore button starts hidden and the maximise button shown.
  EXPECT_TRUE(FindControl(about, u"restorebtn")->isHidden());
  EXPECT_FALSE(FindControl(about, u"maxbtn")->isHidden());

  ASSERT_TRUE(language.LoadFromJson(R"({"software_rev_text": "版本 ", "about_title": "关于"})"));
  // Retranslate reads the label's and the title's keys again from the reloaded language.
  about->Retranslate();
  EXPECT_EQ(Language::ControlText(FindControl(about, u"software_ver_label")), "版本 1.0.0");
  EXPECT_EQ(Language::ControlText(FindControl(about, u"title")), "关于");

  about->show();
  QTest::mouseClick(FindControlAs<QAbstractButton>(about, u"closebtn"), Qt::LeftButton);
  // qWaitFor keeps the event loop turning until the window is gone, since its destruction after
  // the click may be deferred; the QPointer turns null at that point.
  EXPECT_TRUE(QTest::qWaitFor([&] { return about.isNull(); }));
}

}  // namespace
}  // namespace skarvel::ui
