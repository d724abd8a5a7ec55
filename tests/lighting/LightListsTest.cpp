/*
 * Checks ReadLightLists, which fills a DeviceLightLists from three files. Modes and area names
 * come from the elements of DefaultLightName and AreaLightName at the model index, preset names
 * from LightInfo at that index, and macro names from MacroInfo. A missing or malformed source
 * leaves its lists as they were, which the pre-filled fixture lists make visible.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lighting/LightLists.h"
#include "support/TempDir.h"

namespace skarvel {
namespace {

class LightListsTest : public ::testing::Test {
 protected:
  // Binary mode keeps the text byte for byte; the returned path goes into a LightFilePaths field.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Lists already filled, so that "left as it was" can be told from "emptied".
  static DeviceLightLists Filled() {
    DeviceLightLists lists;
    lists.modes = {{"old_mode", true, 42}};
    lists.areaNames = {"old_area"};
    lists.presetNames = {"old_preset"};
    lists.macroNames = {"old_macro"};
    return lists;
  }

  test::TempDir dir_;
};

// Keyboard (model 0) and mouse (model 1) entries, with a comment and an invisible mode.
constexpr const char* kDefaultLight = R"({
  // factory light modes
  "DefaultLightName": [
    [ {"LightName": "kb_wave", "visible": true, "value": 1} ],
    [
      {"LightName": "ms_wave", "visible": true, "value": 0},
      {"LightName": "ms_hidden", "visible": false, "value": 17},
      {"LightName": "ms_breath", "visible": 1, "value": "5"}
    ]
  ],
  "AreaLightName": [ [ {"LightName": "kb_all"} ], [ {"LightName": "logo"}, {"LightName": "wheel"} ] ]
})";

TEST_F(LightListsTest, ReadsTheModelsModesAreasPresetsAndMacroNames) {
  LightFilePaths paths{Write("default_light.json", kDefaultLight),
                       Write("dulvo_light.config", R"({"LightInfo": [[],
                           [{"LightName": "Calm", "Guid": "g1"}, {"LightName": "Party", "Guid": "g2"}]]})"),
                       Write("macro.config", R"({"MacroInfo": [{"MacroName": "Reload", "Guid": "a"},
                           {"MacroName": "Burst", "Guid": "b"}]})")};
  DeviceLightLists lists = Filled();
  // The mouse model reads the second element of each array; "visible": 1 counts as true and the
  // text "5" as code 5.
  ReadLightLists(paths, kLightModelMouse, lists);

  const std::vector<LightMode> modes{
      {"ms_wave", true, 0}, {"ms_hidden", false, 17}, {"ms_breath", true, 5}};
  EXPECT_EQ(lists.modes, modes) << "an invisible mode keeps its place in the list";
  EXPECT_EQ(lists.areaNames, (std::vector<std::string>{"logo", "wheel"}));
  EXPECT_EQ(lists.presetNames, (std::vector<std::string>{"Calm", "Party"}));
  EXPECT_EQ(lists.macroNames, (std::vector<std::string>{"Reload", "Burst"}));
  // Returns the position of the mode with that code, 1 for code 17, or -1 when none matches.
  EXPECT_EQ(FindModeByCode(lists.modes, 17), 1);
  EXPECT_EQ(FindModeByCode(lists.modes, 99), -1);

  // The keyboard reads its own element; an empty preset list empties the preset names.
  lists = Filled();
  // LightInfo's first element is an empty array, which is valid, so it empties the preset names
  // instead of keeping them.
  ReadLightLists(paths, kLightModelKeyboard, lists);
  EXPECT_EQ(lists.modes, (std::vector<LightMode>{{"kb_wave", true, 1}}));
  EXPECT_EQ(lists.areaNames, (std::vector<std::string>{"kb_all"}));
  EXPECT_TRUE(lists.presetNames.empty());
}

TEST_F(LightListsTest, BrokenFilesLeaveTheListsAsTheyWere) {
  const struct {
    const char* name;
    const char* text;  // nullptr: no file
    int model;
  } cases[] = {
      {"missing file", nullptr, 1},
      {"empty file", "", 1},
      {"not JSON", "{\"DefaultLightName\": [", 1},
      {"top level is an array", "[[{\"LightName\": \"x\"}]]", 1},
      {"member is not an array", R"({"DefaultLightName": 5, "AreaLightName": "x"})", 1},
      {"no element for the model", R"({"DefaultLightName": [[]], "AreaLightName": [[]]})", 2},
      {"element is not an array",
       R"({"DefaultLightName": [[], {"a": 1}], "AreaLightName": [[], 7]})", 1},
      {"element is null", R"({"DefaultLightName": [[], null], "AreaLightName": [[], null]})", 1},
      {"negative model", R"({"DefaultLightName": [[]], "AreaLightName": [[]]})", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer difference is the case's position in the array, giving each case its own file
    // names.
    const std::string base = std::string("case_") + std::to_string(&c - cases);
    LightFilePaths paths;
    paths.defaultLight =
        c.text != nullptr ? Write(base + ".json", c.text) : (dir_ / "none.json").string();
    paths.presetList =
        c.text != nullptr ? Write(base + ".config", c.text) : (dir_ / "none.config").string();
    // The macro file never exists here, so the macro names must stay filled too.
    paths.macroList = (dir_ / "none_macro.config").string();
    DeviceLightLists lists = Filled();
    ReadLightLists(paths, c.model, lists);
    const DeviceLightLists before = Filled();
    EXPECT_EQ(lists.modes, before.modes);
    EXPECT_EQ(lists.areaNames, before.areaNames);
    EXPECT_EQ(lists.presetNames, before.presetNames);
    EXPECT_EQ(lists.macroNames, before.macroNames);
  }
}

// A non-object entry, or one with mistyped fields, still takes a slot with an empty name, false
// visibility and code 0. A value of 1e300 also gives 0 rather than a clamped code, and "visible":
// "yes" counts as false.
TEST_F(LightListsTest, EntriesOfTheWrongShapeKeepTheirPlace) {
  LightFilePaths paths;
  paths.defaultLight = Write("default_light.json", R"({"DefaultLightName": [[
      7,
      {"LightName": {"x": 1}, "visible": "yes", "value": "abc"},
      {"LightName": "ok", "visible": true, "value": 1e300},
      {"LightName": "last", "visible": true, "value": 3}
  ]]})");
  paths.macroList = Write("macro.config", R"({"MacroInfo": [null, {"MacroName": "b"}]})");
  DeviceLightLists lists;
  ReadLightLists(paths, kLightModelKeyboard, lists);
  const std::vector<LightMode> modes{
      {"", false, 0}, {"", false, 0}, {"ok", true, 0}, {"last", true, 3}};
  EXPECT_EQ(lists.modes, modes);
  // A null macro entry becomes an empty name, so later names keep their positions.
  EXPECT_EQ(lists.macroNames, (std::vector<std::string>{"", "b"}));
}

}  // namespace
}  // namespace skarvel
