// The colour picker dialog driven through its named controls (presets, collected slots, component
// edits, the palette, its colour file), and the lighting synchronisation: its pure steps and
// thresholds, and same-mode synchronisation against the virtual devices' memory.
#include <gtest/gtest.h>

#include <json/json.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "devices/LightingSync.h"
#include "devices/SoftwareLighting.h"
#include "devices/TarvelUSBDevice.h"
#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"
#include "support/DeviceRig.h"
#include "tests/app/WindowTestSupport.h"
#include "ui/ColourPicker.h"
#include "ui/Skin.h"
#include "ui/controls/ColorPalette.h"

namespace skarvel {
namespace {

using skarvel::LightingSync;
using skarvel::SyncAnimation;
using skarvel::SyncEffect;
using skarvel::SyncStepCounter;
namespace Effect = skarvel::SyncEffectType;
using sim::Attachment;
using sim::Block;
using sim::Product;
using std::chrono::milliseconds;
using ui::CColorSelectWnd;

// Reads the whole file as raw bytes; a path that cannot be opened yields an empty string, which
// the comparisons below then report as a mismatch.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the file's whole content without newline translation, so a test can plant exactly the
// bytes it wants the dialog to find, such as half-written JSON.
void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// ==== the colour picker ====

class ColourPickerTest : public ::testing::Test {
 protected:
  // Points the program data folder at the project tree so the dialog loads the shipped layout and
  // factory colour file; the skin test below puts a scoped folder of its own over it.
  ColourPickerTest() : data_(SKARVEL_PROJECT_DIR) {}

  // A dialog shown without a modal loop, as the window shows it: the colour given first.
  std::unique_ptr<CColorSelectWnd> Open(uint32_t colour = 0xFF336699u, bool multi = false) {
    // With both parents null the dialog is a top-level window owned only by the returned pointer,
    // so it closes when the pointer goes.
    auto dialog = std::make_unique<CColorSelectWnd>(nullptr, nullptr);
    dialog->SetColour(colour);
    dialog->SetMultiColourAllowed(multi);
    dialog->show();
    // Clicks and focus changes are only meaningful on a mapped window, so every test waits for
    // exposure before touching controls.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  // Looks a control up by object name and casts it; an absent or differently typed control records
  // a failure but still returns null, so callers that go on to use it must check it with ASSERT
  // first.
  template <typename T = QAbstractButton>
  static T* Find(const CColorSelectWnd& dialog, const QString& name) {
    T* control = ui::FindControlAs<T>(&dialog, name);
    EXPECT_NE(control, nullptr) << name.toStdString();
    return control;
  }

  static void ClickOn(const CColorSelectWnd& dialog, const QString& name) {
    auto* button = Find(dialog, name);
    ASSERT_NE(button, nullptr);
    // Checks visibility first so a hidden control fails here, by name, rather than in a later
    // state check.
    ASSERT_TRUE(button->isVisible()) << name.toStdString();
    // Where a user clicks a check box too: on its indicator.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  // Types `text` into a component edit and leaves it for the next edit, as a user tabs on.
  static void TypeAndLeave(CColorSelectWnd& dialog, const char* edit, const QString& text) {
    // The dialog is expected to read an edit when the edit loses focus, so the order is: make the
    // window active, focus the field, replace its whole text, then move focus away and wait until
    // the field has really let it go.
    auto* field = Find<QLineEdit>(dialog, QString::fromLatin1(edit));
    ASSERT_NE(field, nullptr);
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    ASSERT_TRUE(test::WaitFor([&] { return field->hasFocus(); }));
    // Selecting all and deleting clears the old number, so typed text replaces it and an empty
    // typed text leaves the field empty instead of keeping the old value.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    // Focus goes to green when red was edited and to red otherwise, so it always lands on a
    // different field and the edited one is sure to lose focus.
    auto* elsewhere = Find<QLineEdit>(dialog, std::string(edit) == "color_edit_r"
                                                  ? QStringLiteral("color_edit_g")
                                                  : QStringLiteral("color_edit_r"));
    elsewhere->setFocus();
    ASSERT_TRUE(test::WaitFor([&] { return !field->hasFocus(); }));
  }

  static QString EditText(const CColorSelectWnd& dialog, const char* edit) {
    auto* field = Find<QLineEdit>(dialog, QString::fromLatin1(edit));
    return field == nullptr ? QString() : field->text();
  }

  // The bkcolor property may hold a colour string, parsed by QColor with alpha kept through
  // rgba(), or a plain number that is taken as ARGB as it stands.
  static uint32_t ButtonColour(const QWidget* w) {
    const QVariant v = w->property("bkcolor");
    if (v.typeId() == QMetaType::QString) return QColor::fromString(v.toString()).rgba();
    return v.toUInt();
  }

  // Reads the file afresh at each call, so it shows what the dialog has saved up to that moment;
  // only the coloroptioninfo object is returned.
  static Json::Value ColourFile() {
    return JsonFileStore().ReadJson(CColorSelectWnd::ColourFilePath())["coloroptioninfo"];
  }

  // Declared before data_, so it is constructed first and destroyed last.
  test::ScopedXdgHome home_;
  test::ScopedDataDir data_;
};

// Clicking preset 7 must update the picked colour, the remembered index, the preview button and
// all three component edits together, and save all of it to the file at once.
TEST_F(ColourPickerTest, APresetIsPickedRememberedAndConfirmed) {
  auto dialog = Open();
  auto* preset = Find(*dialog, QStringLiteral("color_option_7"));
  ASSERT_NE(preset, nullptr);
  const uint32_t presetColour = ButtonColour(preset);
  ClickOn(*dialog, QStringLiteral("color_option_7"));

  EXPECT_EQ(dialog->PickedColour(), presetColour);
  EXPECT_EQ(dialog->PresetIndex(), 7);
  EXPECT_EQ(ButtonColour(Find<QWidget>(*dialog, QStringLiteral("color_show_btn"))), presetColour);
  // Each edit shows one byte of the ARGB value in decimal; for 0xFF336699 red is (0xFF336699 >>
  // 16) & 0xFF = 0x33, shown as 51.
  EXPECT_EQ(EditText(*dialog, "color_edit_r"), QString::number((presetColour >> 16) & 0xFF));
  EXPECT_EQ(EditText(*dialog, "color_edit_g"), QString::number((presetColour >> 8) & 0xFF));
  EXPECT_EQ(EditText(*dialog, "color_edit_b"), QString::number(presetColour & 0xFF));

  // The file keeps the choice and every preset's colour as eight upper-case hex digits.
  const Json::Value info = ColourFile();
  EXPECT_EQ(info["palletDialogcoloroption_selectitem"].asInt(), 7);
  // Twenty presets are stored, and every colour string must be exactly eight upper-case hex
  // digits, alpha included.
  ASSERT_EQ(info["palletDialogcoloroption"].size(), 20u);
  const std::regex hex("[0-9A-F]{8}");
  for (const Json::Value& element : info["palletDialogcoloroption"]) {
    EXPECT_TRUE(std::regex_match(element["color"].asString(), hex)) << element["color"];
  }
  char expected[9];
  // Formats the preset as the file must hold it, e.g. 0xFF336699 becomes "FF336699"; nine bytes
  // leave room for the terminator.
  std::snprintf(expected, sizeof expected, "%08X", presetColour);
  EXPECT_EQ(info["palletDialogcoloroption"][7]["color"].asString(), expected);

  // Reopened, the dialog starts from the remembered preset.
  EXPECT_EQ(Open()->PresetIndex(), 7);

  // The reopened dialog above was a temporary and is already gone; OK is clicked on the first
  // dialog, which must close with result 1 and still hold the preset's colour.
  ClickOn(*dialog, QStringLiteral("okbtn"));
  EXPECT_EQ(dialog->result(), 1);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->PickedColour(), presetColour);
}

// Each case opens a fresh dialog from 0xFF336699, types into one edit, and checks that the shown
// text, the picked colour and the palette agree, both before and after OK.
TEST_F(ColourPickerTest, ComponentEditsAreReadAsNumbersAndClamped) {
  struct Case {
    const char* edit;
    const char* typed;
    const char* shown;
    uint32_t colour;  // from 0xFF336699
  };
  // Typed text is read as a leading number and clamped to 0..255: "300" shows 255 so green becomes
  // 0xFF, giving 0xFF33FF99; "12x" keeps 12, so red becomes 0x0C; "abc", "" and "-5" all become 0.
  const Case cases[] = {
      {"color_edit_g", "300", "255", 0xFF33FF99u}, {"color_edit_b", "", "0", 0xFF336600u},
      {"color_edit_r", "12x", "12", 0xFF0C6699u},  {"color_edit_r", "abc", "0", 0xFF006699u},
      {"color_edit_b", "-5", "0", 0xFF336600u},    {"color_edit_g", "255", "255", 0xFF33FF99u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " <- '" + c.typed + "'");
    auto dialog = Open(0xFF336699u);
    TypeAndLeave(*dialog, c.edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(EditText(*dialog, c.edit), QString::fromLatin1(c.shown));
    EXPECT_EQ(dialog->PickedColour(), c.colour);
    EXPECT_EQ(Find<ui::CColorPaletteUI>(*dialog, QStringLiteral("Pallet"))->Colour(), c.colour);
    ClickOn(*dialog, QStringLiteral("okbtn"));
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(dialog->PickedColour(), c.colour);
  }
}

TEST_F(ColourPickerTest, AnEmptySlotIsFilledByTheNextColourAndComesBackNextTime) {
  {
    auto dialog = Open();
    ClickOn(*dialog, QStringLiteral("collect_color_option_2"));
    EXPECT_EQ(dialog->CollectIndex(), 2);
    // Choosing an empty slot changes nothing yet.
    EXPECT_EQ(dialog->PickedColour(), 0xFF336699u);
    // Each edit is committed on leaving it, so after the three edits the selected slot holds 16,
    // 32 and 48, that is 0x10, 0x20, 0x30, and reads 0xFF102030; userdata "1" and zero border
    // width mark it as filled.
    TypeAndLeave(*dialog, "color_edit_r", QStringLiteral("16"));
    TypeAndLeave(*dialog, "color_edit_g", QStringLiteral("32"));
    TypeAndLeave(*dialog, "color_edit_b", QStringLiteral("48"));
    auto* slot = Find(*dialog, QStringLiteral("collect_color_option_2"));
    EXPECT_EQ(ButtonColour(slot), 0xFF102030u);
    EXPECT_EQ(slot->property("userdata").toString(), QStringLiteral("1"));
    EXPECT_EQ(slot->property("borderwidth").toInt(), 0);
    // The slot is written to the file straight away, as eight hex digits with UserData "1",
    // without the dialog being confirmed.
    const Json::Value element = ColourFile()["palletDialogcollectcoloroption"][2];
    EXPECT_EQ(element["color"].asString(), "FF102030");
    EXPECT_EQ(element["UserData"].asString(), "1");

    // The palette fills the selected slot as well.
    ClickOn(*dialog, QStringLiteral("collect_color_option_5"));
    auto* palette = Find<ui::CColorPaletteUI>(*dialog, QStringLiteral("Pallet"));
    // A click a third of the way across the palette picks whatever colour lies there; it only has
    // to differ from the slot-2 colour so that a leftover value cannot pass.
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(palette->width() / 3, 10));
    EXPECT_NE(palette->Colour(), 0xFF102030u);
    EXPECT_EQ(dialog->PickedColour(), palette->Colour());
    EXPECT_EQ(ButtonColour(Find(*dialog, QStringLiteral("collect_color_option_5"))),
              palette->Colour());
  }

  // A file that names a selected slot still opens with none selected.
  Json::Value document = JsonFileStore().ReadJson(CColorSelectWnd::ColourFilePath());
  // Plants a selected slot in the file; reopening must ignore it and check no slot, while the
  // filled slot keeps its saved colour.
  document["coloroptioninfo"]["palletDialogcollectcoloroption_selectitem"] = 5;
  ASSERT_EQ(JsonFileStore().WriteJson(CColorSelectWnd::ColourFilePath(), document), 0);

  auto dialog = Open(0xFFFFFFFFu);
  EXPECT_EQ(dialog->CollectIndex(), -1);
  for (int n = 0; n < CColorSelectWnd::kCollectCount; ++n) {
    EXPECT_FALSE(Find(*dialog, QStringLiteral("collect_color_option_%1").arg(n))->isChecked());
  }
  auto* slot = Find(*dialog, QStringLiteral("collect_color_option_2"));
  EXPECT_EQ(ButtonColour(slot), 0xFF102030u);
  EXPECT_EQ(ButtonColour(Find(*dialog, QStringLiteral("collect_color_option_0"))), 0xFFFFFFFFu);
  // Clicking the restored slot takes its colour into the dialog, so the green edit shows 32 again.
  ClickOn(*dialog, QStringLiteral("collect_color_option_2"));
  EXPECT_EQ(dialog->PickedColour(), 0xFF102030u);
  EXPECT_EQ(EditText(*dialog, "color_edit_g"), QStringLiteral("32"));
}

TEST_F(ColourPickerTest, CancelButtonsEndWithZeroAndTheWrapperReturnsOnlyConfirmedColours) {
  // Both the later and close buttons must end the dialog with result 0 and hide it, even after a
  // preset was clicked.
  for (const char* name : {"laterbtn", "closebtn"}) {
    auto dialog = Open();
    ClickOn(*dialog, QStringLiteral("color_option_1"));
    ClickOn(*dialog, QString::fromLatin1(name));
    EXPECT_EQ(dialog->result(), 0) << name;
    EXPECT_FALSE(dialog->isVisible()) << name;
  }

  // The modal wrapper, answered from inside its loop.
  QWidget owner;
  // Queues the clicks with a zero timer so they run only once PickColourWithDialog has started its
  // modal loop; the dialog is found as a child of owner, an optional preset is clicked, then the
  // closing button.
  auto answer = [&owner](const char* button, const char* preset) {
    QTimer::singleShot(0, &owner, [&owner, button, preset] {
      auto* dialog = owner.findChild<CColorSelectWnd*>();
      ASSERT_NE(dialog, nullptr);
      if (preset != nullptr) {
        QTest::mouseClick(ui::FindControlAs<QAbstractButton>(dialog, QString::fromLatin1(preset)),
                          Qt::LeftButton);
      }
      QTest::mouseClick(ui::FindControlAs<QAbstractButton>(dialog, QString::fromLatin1(button)),
                        Qt::LeftButton);
    });
  };
  answer("okbtn", nullptr);
  // OK with no change gives back the colour passed in.
  EXPECT_EQ(ui::PickColourWithDialog(&owner, 0xFF0A0B0Cu, false, 96, nullptr), 0xFF0A0B0Cu);
  answer("laterbtn", "color_option_3");
  // A declined dialog gives no colour at all, even though preset 3 was picked inside it.
  EXPECT_EQ(ui::PickColourWithDialog(&owner, 0xFF0A0B0Cu, false, 96, nullptr), std::nullopt);
  EXPECT_EQ(owner.findChild<CColorSelectWnd*>(), nullptr);  // every dialog was destroyed
}

TEST_F(ColourPickerTest, ADamagedColourFileIsKeptAsideAndReplacedByTheFactoryCopy) {
  const std::string path = CColorSelectWnd::ColourFilePath();
  // A file that is not valid JSON must be moved aside as ".bad", byte for byte, and replaced by
  // the factory file; no collect slot is selected afterwards.
  WriteFileText(path, "{\"coloroptioninfo\": [1, 2");
  auto dialog = Open();
  EXPECT_EQ(ReadFileText(path + ".bad"), "{\"coloroptioninfo\": [1, 2");
  EXPECT_EQ(JsonFileStore().ReadJson(path),
            JsonFileStore().ReadJson(CColorSelectWnd::FactoryColourFilePath()));
  EXPECT_EQ(dialog->CollectIndex(), -1);

  // A document of the wrong shape is of no use either; saving rebuilds what it needs.
  dialog.reset();
  // Valid JSON but an array: after opening, the file must be an object, and the first save writes
  // the selection and all twenty presets into it.
  WriteFileText(path, "[\"not\", \"a\", \"colour file\"]");
  dialog = Open();
  EXPECT_TRUE(JsonFileStore().ReadJson(path).isObject());
  ClickOn(*dialog, QStringLiteral("color_option_0"));
  EXPECT_EQ(ColourFile()["palletDialogcoloroption_selectitem"].asInt(), 0);
  EXPECT_EQ(ColourFile()["palletDialogcoloroption"].size(), 20u);
}

TEST_F(ColourPickerTest, TheMultiColourOptionIsOfferedOnlyWhenAllowed) {
  // Without permission the multi-colour row is hidden and its button disabled; with it, checking
  // the button switches the preview to the multi-colour picture.
  auto plain = Open(0xFF336699u, false);
  EXPECT_TRUE(Find<QWidget>(*plain, QStringLiteral("7color_layout"))->isHidden());
  EXPECT_FALSE(Find(*plain, QStringLiteral("7color"))->isEnabled());
  EXPECT_FALSE(plain->MultiColourOn());

  auto multi = Open(0xFF336699u, true);
  auto* show = Find<QWidget>(*multi, QStringLiteral("color_show_btn"));
  ClickOn(*multi, QStringLiteral("7color"));
  EXPECT_TRUE(multi->MultiColourOn());
  EXPECT_EQ(show->property("bkimage").toString(),
            QString::fromLatin1(CColorSelectWnd::kMultiColourPicture));
  // A plain colour chosen afterwards ends the multi-colour choice.
  ClickOn(*multi, QStringLiteral("color_option_2"));
  EXPECT_FALSE(multi->MultiColourOn());
  EXPECT_FALSE(Find(*multi, QStringLiteral("7color"))->isChecked());
  EXPECT_TRUE(show->property("bkimage").toString().isEmpty());
}

TEST_F(ColourPickerTest, DpiScalesTheDialogAndAnUnknownValueFallsBackTo96) {
  CColorSelectWnd dialog(nullptr, nullptr);
  // Sizes scale with the DPI: 120 / 96 is 1.25, so 800×572 becomes 1000×715; 100 is not one of the
  // values the dialog takes, so it falls back to 96 and the base size.
  dialog.SetDpi(120);
  EXPECT_EQ(dialog.Dpi(), 120);
  EXPECT_EQ(dialog.size(), QSize(1000, 715));
  dialog.SetDpi(100);
  EXPECT_EQ(dialog.Dpi(), 96);
  EXPECT_EQ(dialog.size(), QSize(800, 572));
}

TEST_F(ColourPickerTest, ASkinWithoutPaletteConfirmsWithResultTwo) {
  // A program data folder whose dialog layout lacks "Pallet".
  test::TempDir dir;
  namespace fs = std::filesystem;
  // Builds a data folder holding only the factory colour file and a copy of the dialog layout.
  const fs::path root(dir.str());
  fs::create_directories(root / "skin" / "XML");
  fs::create_directories(root / "DefaultData");
  fs::copy_file(fs::path(SKARVEL_PROJECT_DIR) / "DefaultData" / "color_option_info.config",
                root / "DefaultData" / "color_option_info.config");
  std::string layout = ReadFileText(std::string(SKARVEL_PROJECT_DIR) + "/skin/XML/PalletDialog.ui");
  // Renames the palette's class and name in the layout text so no control called Pallet is
  // created; the find must succeed, or the copied layout would still hold the palette.
  const std::string palette = R"(class="CColorPaletteUI" name="Pallet")";
  const auto at = layout.find(palette);
  ASSERT_NE(at, std::string::npos);
  layout.replace(at, palette.size(), R"(class="QWidget" name="_nopalette")");
  WriteFileText((root / "skin" / "XML" / "PalletDialog.ui").string(), layout);
  // Installed only after the folder is complete, so the dialog opened below loads this layout; it
  // is undone when the test ends.
  test::ScopedDataDir data(dir.str());

  auto dialog = Open(0xFF445566u);
  ClickOn(*dialog, QStringLiteral("okbtn"));
  // Without a palette, OK ends the dialog with result 2 instead of 1, still giving back the colour
  // it was opened with.
  EXPECT_EQ(dialog->result(), 2);
  EXPECT_EQ(dialog->PickedColour(), 0xFF445566u);
}

// ==== the synchronisation's pure parts ====

TEST(LightingSyncSteps, ModesTranslateBetweenKinds) {
  // Each device kind numbers its light modes in its own way; a mode maps to a shared effect or to
  // nothing, and the third argument is what an unrecognised device kind gets back.
  struct Case {
    int32_t typeCode;
    uint8_t selectItem;
    std::optional<uint8_t> effect;
  };
  const Case cases[] = {
      {DeviceTypeCode::MouseWired, 2, Effect::kBreathing},
      {DeviceTypeCode::MouseWired, 9, Effect::kOff},
      {DeviceTypeCode::MouseWired, 5, std::nullopt},
      {DeviceTypeCode::KeyboardWired, 23, Effect::kBlinking},
      {DeviceTypeCode::KeyboardWired, 4, Effect::kSpectrum},
      {DeviceTypeCode::KeyboardWired, 10, std::nullopt},
      {DeviceTypeCode::MousePad, 8, Effect::kOff},
      {DeviceTypeCode::MousePad, 9, std::nullopt},
      {DeviceTypeCode::Headset, 3, Effect::kStatic},
      // Another kind keeps the effect that was synchronised before.
      {DeviceTypeCode::MouseReceiver, 200, Effect::kSpectrum},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SyncEffectOfMode(c.typeCode, c.selectItem, Effect::kSpectrum), c.effect)
        << c.typeCode << " mode " << int{c.selectItem};
  }
  // Row n holds the mode each kind uses for effect value n, columns in the order keyboard, mouse,
  // mouse pad, headset; SyncModeOf must give exactly these, and nothing for effect value 5.
  const std::array<std::array<uint8_t, 4>, 5> modes = {{
      // keyboard, mouse, mouse pad, headset
      {5, 2, 2, 2},
      {6, 3, 3, 3},
      {23, 4, 4, 4},
      {4, 1, 1, 1},
      {28, 9, 8, 8},
  }};
  const DeviceKind kinds[] = {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::MousePad,
                              DeviceKind::Headset};
  for (uint8_t effect = 0; effect < Effect::kCount; ++effect) {
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(SyncModeOf(kinds[k], effect), modes[effect][k]);
    }
  }
  EXPECT_EQ(SyncModeOf(DeviceKind::Mouse, 5), std::nullopt);
}

TEST(LightingSyncSteps, AStepRunsEveryThresholdTicksOfItsSpeed) {
  struct Case {
    uint8_t speed;
    int ticks;  // per step
  };
  // Speeds map to ticks per step: 28, 23, 18, 13 and 7 for speeds 0 to 4, and 1 from speed 5 up,
  // for every effect alike.
  const Case cases[] = {{0, 28}, {1, 23}, {2, 18}, {3, 13}, {4, 7},
                        {5, 1},  {14, 1}, {15, 1}, {255, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.speed});
    for (uint8_t effect = 0; effect < Effect::kCount; ++effect) {
      // A fresh counter needs the full count: at speed 0, 27 ticks give no step and leave one to
      // go, that one gives a step, and 84 more give three.
      SyncStepCounter counter;
      const uint8_t threshold = SyncStepThreshold(effect, c.speed);
      EXPECT_EQ(counter.TicksToNextStep(threshold), c.ticks);
      EXPECT_EQ(counter.Count(c.ticks - 1, threshold), 0);
      EXPECT_EQ(counter.TicksToNextStep(threshold), 1);
      EXPECT_EQ(counter.Count(1, threshold), 1);
      EXPECT_EQ(counter.Count(3 * c.ticks, threshold), 3);
    }
  }

  // A faster speed chosen part way steps on the next tick, then keeps its own pace.
  SyncStepCounter changed;
  // Twenty slow ticks give nothing; at speed 4 the 21 ticks gathered pass the threshold of 7 and
  // give one step, not three, and the count then starts over, so six ticks give none and the
  // seventh one step.
  EXPECT_EQ(changed.Count(20, SyncStepThreshold(Effect::kSpectrum, 0)), 0);
  EXPECT_EQ(changed.Count(1, SyncStepThreshold(Effect::kSpectrum, 4)), 1);
  EXPECT_EQ(changed.Count(6, SyncStepThreshold(Effect::kSpectrum, 4)), 0);
  EXPECT_EQ(changed.Count(1, SyncStepThreshold(Effect::kSpectrum, 4)), 1);

  // Breathing at speed 0 moves one breathing step every 28 ticks.
  SyncEffect breathing{Effect::kBreathing, 4, 0, 1, 0, 200, 100, 50};
  SyncAnimation animation;
  SyncStepCounter counter;
  const uint8_t threshold = SyncStepThreshold(breathing.effectType, breathing.speedLevel);
  for (int tick = 1; tick <= 3 * 28; ++tick) {
    if (counter.Count(1, threshold) > 0) SyncStep(breathing, animation, {});
    // Integer division gives the expected step: ticks 1 to 27 expect 0, tick 28 expects 1, tick 84
    // expects 3.
    EXPECT_EQ(animation.breathingStep, tick / 28) << tick;
  }
}

TEST(LightingSyncSteps, BlinkingTogglesAfterThresholdTimes200Milliseconds) {
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  struct Case {
    uint8_t speed;
    milliseconds interval;
  };
  // The blink interval is the speed's tick count times 200 ms: 7 × 200 = 1400 at speed 4, 28 × 200
  // = 5600 at speed 0, 18 × 200 = 3600 at speed 2.
  for (const Case& c :
       {Case{4, milliseconds(1400)}, Case{0, milliseconds(5600)}, Case{2, milliseconds(3600)}}) {
    SCOPED_TRACE(int{c.speed});
    const SyncEffect fixed{Effect::kBlinking, 2, c.speed, 0, 0, 10, 20, 30};
    SyncAnimation animation;
    // The first step turns the light on at once, level 2 giving brightness 135, and moves the
    // blink position 14 places, from 0 to 14.
    EXPECT_EQ(SyncStep(fixed, animation, t0), (LedColour{10, 20, 30, 135}));
    EXPECT_EQ(animation.blinkPosition, 14);
    // One millisecond short of the interval the light stays on; exactly the interval turns it off
    // and moves the position to 28, and twice the interval turns it on again.
    EXPECT_EQ(SyncStep(fixed, animation, t0 + c.interval - milliseconds(1)),
              (LedColour{10, 20, 30, 135}));
    EXPECT_EQ(SyncStep(fixed, animation, t0 + c.interval), kLedOff);
    EXPECT_EQ(animation.blinkPosition, 28);
    EXPECT_EQ(SyncStep(fixed, animation, t0 + 2 * c.interval), (LedColour{10, 20, 30, 135}));
  }

  // With several colours the wheel moves 14 places per toggle and starts again past its end.
  SyncEffect multi{Effect::kBlinking, 4, 5, 0, 1, 0, 0, 0};
  SyncAnimation animation;
  // From 182, 14 more places would reach 196, past the wheel's end, so the position goes back to 0
  // and the light shows wheel colour 0 at level 4's full brightness of 255.
  animation.blinkPosition = 182;
  const LedColour on = *SyncStep(multi, animation, t0);
  EXPECT_EQ(animation.blinkPosition, 0);
  const Rgb wheel = ColourWheel[0];
  EXPECT_EQ(on, (LedColour{wheel.red, wheel.green, wheel.blue, 255}));
}

TEST(LightingSyncSteps, EachEffectGivesItsColour) {
  // Spectrum: one wheel place per step, wrapping at 192.
  SyncEffect spectrum{Effect::kSpectrum, 1, 0, 0, 0, 0, 0, 0};
  SyncAnimation animation;
  // One wheel place on from 191 wraps to 0, so the first wheel colour appears at level 1's
  // brightness of 80.
  animation.spectrumPosition = 191;
  const Rgb first = ColourWheel[0];
  EXPECT_EQ(SyncStep(spectrum, animation, {}), (LedColour{first.red, first.green, first.blue, 80}));

  // Breathing: the curve scales the brightness; backwards from 0 stays inside the curve.
  SyncEffect breathing{Effect::kBreathing, 4, 0, 0, 0, 1, 2, 3};
  animation = {};
  // With this effect the step counts down: from 65 the brightness is read at curve entry 64 and
  // scaled as 255 × entry / 256.
  animation.breathingStep = 65;
  EXPECT_EQ(SyncStep(breathing, animation, {}),
            (LedColour{1, 2, 3, static_cast<uint8_t>(255 * BreathCurve[64] / 256)}));
  // Step 0 reads the last entry, 127, instead of going below the curve; the next step gives
  // brightness 0 and leaves the step at 127.
  animation.breathingStep = 0;
  EXPECT_EQ(SyncStep(breathing, animation, {})->brightness, 255 * BreathCurve[127] / 256);
  EXPECT_EQ(SyncStep(breathing, animation, {}), (LedColour{1, 2, 3, 0}));
  EXPECT_EQ(animation.breathingStep, 127);

  // Multi-colour breathing takes the next wheel colour (16 on) as the curve starts again.
  breathing.direction = 1;
  breathing.multiColour = 1;
  animation = {};
  animation.breathingStep = 127;
  animation.breathingColour = 176;
  const LedColour next = *SyncStep(breathing, animation, {});
  EXPECT_EQ(animation.breathingColour, 0);
  EXPECT_EQ(next.red, ColourWheel[0].red);
  // In the middle of the curve, at step 40, the colour index is left where it is.
  animation.breathingStep = 40;
  SyncStep(breathing, animation, {});
  EXPECT_EQ(animation.breathingColour, 0);

  // A static light shows its own colour at 255 even with a brightness level past the table; off
  // gives kLedOff whatever its other fields; an effect value of 5 gives no colour at all.
  const SyncEffect still{Effect::kStatic, 9, 0, 0, 0, 7, 8, 9};  // a level past the table
  EXPECT_EQ(SyncStep(still, animation, {}), (LedColour{7, 8, 9, 255}));
  const SyncEffect off{Effect::kOff, 4, 0, 0, 1, 7, 8, 9};
  EXPECT_EQ(SyncStep(off, animation, {}), kLedOff);
  const SyncEffect unknown{5, 4, 0, 0, 0, 7, 8, 9};
  EXPECT_EQ(SyncStep(unknown, animation, {}), std::nullopt);
}

// ==== same-mode synchronisation over the virtual devices ====

class LightingSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plugs a wired mouse, a wired keyboard and a mouse pad into the virtual bus, starts the
    // window, and waits until all three show as options before handing each to the synchroniser.
    for (Attachment a : {Attachment::MouseWired, Attachment::KeyboardWired, Attachment::MousePad}) {
      rig_.bus.Plug(a);
    }
    ASSERT_TRUE(rig_.Start());
    DeviceManager& devices = rig_.window->Devices();
    ASSERT_TRUE(test::WaitFor([&] { return devices.CountVisibleOptions().second == 3; }));
    for (int item = 0; item < devices.ItemCount(); ++item) {
      // Read back first: reading the configuration lets go of the light.
      ASSERT_TRUE(test::WaitFor([&] {
        return devices.IsConnected(item) && !devices.ItemTimerInterval(item, 1001).has_value();
      }));
      // Every device is registered before any test acts, so a synchronisation can reach all three.
      sync_.AddDevice(devices.KindAt(item), devices.DeviceAt(item));
    }
    mouse_ = devices.FirstDevice(DeviceKind::Mouse);
    keyboard_ = devices.FirstDevice(DeviceKind::Keyboard);
    pad_ = devices.FirstDevice(DeviceKind::MousePad);
    // The asserts end SetUp at once, so a test body never runs with a null device.
    ASSERT_NE(mouse_, nullptr);
    ASSERT_NE(keyboard_, nullptr);
    ASSERT_NE(pad_, nullptr);
  }

  // Gives a device a light record and sends it, as the light panel does.
  void SetMode(CTarvelUSBDevice& device, uint8_t mode, uint8_t light = 4, Rgb colour = {}) {
    // Starts from the device's current record so fields this helper does not set keep their
    // values; multi-colour is switched off so the plain colour fields apply.
    LightInfoRecord record = device.CurrentLight();
    record.SelectItem = mode;
    record.Light = light;
    record.MultiColor = 0;
    record.Red = colour.red;
    record.Green = colour.green;
    record.Blue = colour.blue;
    device.SetLightInfo(record);
    // Save, apply to the model, then write the block; the write must report 1, or the device
    // memory read afterwards would not hold the mode.
    device.SaveProfile();
    device.ApplyProfileToModel();
    ASSERT_EQ(device.WriteProfileBlock({0, 0, 1, 1920, 1080}), 1);
  }

  uint8_t EffectByte(Product product) const {
    // Byte 1 of the configuration block in the virtual device's memory holds the effect mode last
    // written; at() throws if the block is shorter.
    return rig_.bus.ReadMemory(product, Block::Config).at(1);
  }

  test::WindowRig rig_;
  LightingSync sync_;
  CTarvelUSBDevice* mouse_ = nullptr;
  CTarvelUSBDevice* keyboard_ = nullptr;
  CTarvelUSBDevice* pad_ = nullptr;
};

TEST_F(LightingSyncTest, TheShownEffectIsWrittenToEveryDeviceInItsOwnNumbering) {
  // Keyboard 6 and pad 3 come from the table row 6, 3, 3, 3; the mouse's mode 2 then has to
  // replace them with breathing in each kind's own numbering, 5 for the keyboard and 2 for the
  // pad.
  SetMode(*keyboard_, 6);
  SetMode(*pad_, 3);
  SetMode(*mouse_, 2, 3, {40, 50, 60});
  ASSERT_EQ(EffectByte(Product::Keyboard), 6);
  ASSERT_EQ(EffectByte(Product::MousePad), 3);

  // Returns true when the source mode had a shared effect and was written to the devices.
  ASSERT_TRUE(sync_.SyncSameMode(*mouse_, 1920, 1080));
  const SyncEffect effect = sync_.Effect();
  EXPECT_EQ(effect.effectType, Effect::kBreathing);
  EXPECT_EQ(effect.brightnessLevel, 3);
  EXPECT_EQ(effect.multiColour, 0);
  EXPECT_EQ((Rgb{effect.red, effect.green, effect.blue}), (Rgb{40, 50, 60}));
  EXPECT_EQ(EffectByte(Product::Mouse), 2);
  EXPECT_EQ(EffectByte(Product::Keyboard), 5);
  EXPECT_EQ(EffectByte(Product::MousePad), 2);
  // The record travels with it: brightness and colour reach every device.
  for (Product p : {Product::Mouse, Product::Keyboard, Product::MousePad}) {
    // In configuration memory byte 2 holds the brightness level and bytes 6 and 8 red and blue, so
    // every device must read 3, 40 and 60.
    const auto config = rig_.bus.ReadMemory(p, Block::Config);
    EXPECT_EQ(config.at(2), 3) << static_cast<int>(p);
    EXPECT_EQ(config.at(6), 40) << static_cast<int>(p);
    EXPECT_EQ(config.at(8), 60) << static_cast<int>(p);
  }
  for (CTarvelUSBDevice* d : {mouse_, keyboard_, pad_}) {
    // After a synchronisation every device keeps its light held, and the keyboard's own record
    // shows the translated mode 5.
    EXPECT_TRUE(d->commandChannel().lightHold());
  }
  EXPECT_EQ(keyboard_->CurrentLight().SelectItem, 5);
  EXPECT_TRUE(sync_.AnySynchronised());
}

TEST_F(LightingSyncTest, AModeWithoutEquivalentChangesNothing) {
  SetMode(*keyboard_, 10);
  // The frame log is cleared first so only commands sent by the synchronisation would count;
  // keyboard mode 10 has no shared effect, so none may be sent.
  rig_.bus.ClearFrameLog();
  EXPECT_FALSE(sync_.SyncSameMode(*keyboard_, 1920, 1080));
  EXPECT_TRUE(test::SentCommands(rig_.bus).empty());
  for (CTarvelUSBDevice* d : {mouse_, keyboard_, pad_}) {
    EXPECT_FALSE(d->commandChannel().lightHold());
  }
  EXPECT_FALSE(sync_.AnySynchronised());
}

TEST_F(LightingSyncTest, TheThreadPaintsEveryHeldDeviceUntilFewerThanTwoAreVisible) {
  // The painting thread runs before the synchronisation; static at level 2 must reach every LED of
  // every device as 10, 20, 30 at brightness 135.
  sync_.Start();
  SetMode(*mouse_, 3, 2, {10, 20, 30});  // static, brightness level 2
  ASSERT_TRUE(sync_.SyncSameMode(*mouse_, 1920, 1080));
  const LedColour expected{10, 20, 30, 135};
  auto painted = [&](const CTarvelUSBDevice* d) {
    const std::vector<LedColour> leds = d->LedColours();
    // A device counts as painted only when it has LEDs and every one shows the expected colour, so
    // an empty list does not pass.
    return !leds.empty() &&
           std::all_of(leds.begin(), leds.end(), [&](const LedColour& c) { return c == expected; });
  };
  EXPECT_TRUE(
      test::WaitFor([&] { return painted(mouse_) && painted(keyboard_) && painted(pad_); }));

  // Two visible devices keep it; one lets every device go.
  sync_.OnVisibleDevicesChanged(2);
  // With two visible devices the synchronisation stays; at one, every device's hold is released
  // and nothing counts as synchronised.
  EXPECT_TRUE(sync_.AnySynchronised());
  sync_.OnVisibleDevicesChanged(1);
  for (CTarvelUSBDevice* d : {mouse_, keyboard_, pad_}) {
    EXPECT_FALSE(d->commandChannel().lightHold());
  }
  EXPECT_FALSE(sync_.AnySynchronised());

  // A device that is not held is never painted.
  sync_.BroadcastColour(LedColour{1, 2, 3, 4});
  // The broadcast colour must not appear on the released mouse.
  const std::vector<LedColour> leds = mouse_->LedColours();
  EXPECT_FALSE(std::any_of(leds.begin(), leds.end(), [](const LedColour& c) {
    return c == LedColour{1, 2, 3, 4};
  }));
  // Stop ends the thread, and Running reports false afterwards.
  sync_.Stop();
  EXPECT_FALSE(sync_.Running());
}

}  // namespace
}  // namespace skarvel
