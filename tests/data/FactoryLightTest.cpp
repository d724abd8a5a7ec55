// The factory light files: the mode list of every model, read as a device page reads it, agrees
// with what the devices and the lighting synchronisation do with mode indices and device codes;
// the profiles select and list those modes; the preset and macro name lists have their shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FactoryData.h"
#include "lighting/LightLists.h"
#include "platform/DataPaths.h"
#include "profiles/BasicProfiledata.h"
#include "profiles/JsonFileStore.h"

namespace skarvel::test {
namespace {

struct Model {
  int modelIndex;
  const char* profile;
  std::size_t modes;  // modes the device's effect table and light panel know
  // The mode of each shared effect: breathing, static, blinking, spectrum cycle, off.
  std::vector<int> shared;
  // Modes for which the light panel offers sharing with the other devices.
  std::vector<int> sharable;
};

const std::vector<Model>& Models() {
  static const std::vector<Model> models = {
      {kLightModelKeyboard, "keyboard.Json", 31, {5, 6, 23, 4, 28}, {4, 5, 23, 6, 28}},
      {kLightModelMouse, "mouse.Json", 10, {2, 3, 4, 1, 9}, {1, 2, 4, 6, 3, 9}},
      {kLightModelMousePad, "MousePad.Json", 9, {2, 3, 4, 1, 8}, {1, 2, 4, 3, 8}},
      {kLightModelHeadset, "HD.Json", 9, {2, 3, 4, 1, 8}, {1, 2, 4, 3, 8}},
  };
  return models;
}

DeviceLightLists ReadFactoryLists(int modelIndex) {
  DeviceLightLists lists;
  ReadLightLists({FactoryPath("default_light.json"), "", ""}, modelIndex, lists);
  return lists;
}

TEST(FactoryLight, EveryModelListsEachModeItsDeviceKnowsUnderADistinctCode) {
  for (const Model& model : Models()) {
    SCOPED_TRACE(model.profile);
    const DeviceLightLists lists = ReadFactoryLists(model.modelIndex);
    // A mode beyond the device's table would be sent as something else (the mouse sends mode 0
    // for it); a missing one could not be chosen.
    ASSERT_EQ(lists.modes.size(), model.modes);
    for (std::size_t i = 0; i < lists.modes.size(); ++i) {
      SCOPED_TRACE(i);
      const LightMode& mode = lists.modes[i];
      EXPECT_FALSE(mode.name.empty());
      // Codes travel in one byte and are translated back to the first mode with that code.
      EXPECT_GE(mode.value, 0);
      EXPECT_LE(mode.value, 255);
      EXPECT_EQ(FindModeByCode(lists.modes, mode.value), static_cast<int>(i));
    }
    for (int mode : model.shared) {
      EXPECT_TRUE(lists.modes[mode].visible) << "shared effect mode " << mode << " is hidden";
    }
    for (int mode : model.sharable) {
      EXPECT_TRUE(lists.modes[mode].visible) << "sharable mode " << mode << " is hidden";
    }
    ASSERT_FALSE(lists.areaNames.empty());
    for (const std::string& area : lists.areaNames) EXPECT_FALSE(area.empty());
  }
}

TEST(FactoryLight, KeyboardComputerDrivenModesKeepTheCodesTheKeyboardReplaces) {
  // The keyboard sends 254 in place of the codes 29 (music) and 30 (colour data), and reads 254
  // back as "a computer-driven effect is running": no mode may have 254 as its own code.
  const DeviceLightLists lists = ReadFactoryLists(kLightModelKeyboard);
  ASSERT_EQ(lists.modes.size(), 31u);
  EXPECT_EQ(lists.modes[29].value, 29);
  EXPECT_EQ(lists.modes[30].value, 30);
  EXPECT_EQ(FindModeByCode(lists.modes, 254), -1);
}

TEST(FactoryLight, ProfilesStartInAnOfferedModeAndListEveryMode) {
  for (const Model& model : Models()) {
    SCOPED_TRACE(model.profile);
    const DeviceLightLists lists = ReadFactoryLists(model.modelIndex);
    CBasicProfiledata profile;
    profile.SetDefaultPath(FactoryPath(model.profile));
    profile.LoadSection(profile.GetDefaultPath());

    const LightInfoRecord light = profile.GetLightInfo();
    ASSERT_LT(light.SelectItem, lists.modes.size());
    EXPECT_TRUE(lists.modes[light.SelectItem].visible);

    // The light list runs parallel to the mode list: each entry holds its mode's device code.
    const std::vector<LightListEntry> entries = profile.GetLightList();
    ASSERT_EQ(entries.size(), lists.modes.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].valid) {
        EXPECT_FALSE(lists.modes[i].visible) << "offered mode " << i << " has no light entry";
        continue;
      }
      EXPECT_EQ(entries[i].LEDREGMode, lists.modes[i].value) << i;
    }
  }
}

TEST(FactoryLight, PresetAndMacroNameListsAreReadForEveryModel) {
  const Json::Value presets = ReadFactory("dulvo_light.config");
  ASSERT_TRUE(HasExactMembers(presets, {"LightInfo"}));
  ASSERT_EQ(json::Size(presets["LightInfo"]), Models().size());
  for (const Model& model : Models()) {
    SCOPED_TRACE(model.profile);
    // Names left from before are replaced only when the files hold a list for the model.
    DeviceLightLists lists;
    lists.presetNames = {"stale"};
    lists.macroNames = {"stale"};
    ReadLightLists({"", FactoryPath("dulvo_light.config"), FactoryPath("dulvo_macro.config")},
                   model.modelIndex, lists);
    const Json::Value& entries = presets["LightInfo"][model.modelIndex];
    ASSERT_EQ(lists.presetNames.size(), json::Size(entries));
    EXPECT_EQ(lists.macroNames.size(), json::Size(ReadFactory("dulvo_macro.config")["MacroInfo"]));

    for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
      ASSERT_TRUE(HasExactMembers(entries[i], {"Guid", "LightName"}));
      EXPECT_EQ(lists.presetNames[i], entries[i]["LightName"].asString());
      // A preset names its light effect file, which must be installed beside the list.
      const std::string guid = entries[i]["Guid"].asString();
      ASSERT_TRUE(IsPlainFileName(guid));
      const Json::Value effect = ReadFactory(guid + ".light");
      ASSERT_TRUE(json::Member(effect, "LEDEffectList").isArray()) << guid;
    }
  }
}

}  // namespace
}  // namespace skarvel::test
