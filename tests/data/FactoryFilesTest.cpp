// The factory files as documents: each is one the program can read and would write back unchanged,
// and the small files that no other reader covers have the members their readers look for.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "FactoryData.h"
#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"

namespace skarvel::test {
namespace {

TEST(FactoryFiles, AreDocumentsInTheProgramsOwnWriting) {
  // A file in the writer's own form survives being loaded and saved by the program byte for byte,
  // so a user copy made from it differs from the factory copy only where the user changed it.
  for (const std::string& name : FactoryFileNames()) {
    SCOPED_TRACE(name);
    const std::string text = JsonFileStore().ReadText(FactoryPath(name));
    ASSERT_FALSE(text.empty());
    const Json::Value document = JsonFileStore::ParseJson(text);
    ASSERT_TRUE(document.isObject());
    EXPECT_EQ(JsonFileStore::StyledText(document), text);
  }
}

// A colour as the colour picker writes it: eight upper-case hexadecimal digits of ARGB; the picker
// only offers opaque colours.
bool IsOpaqueColourText(const Json::Value& v) {
  if (!v.isString()) return false;
  const std::string text = v.asString();
  return text.size() == 8 && text.compare(0, 2, "FF") == 0 &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

TEST(FactoryFiles, ColourPresetsHaveTwentyPresetsAndTwentyEmptySlots) {
  const Json::Value info = json::Member(ReadFactory("color_option_info.config"), "coloroptioninfo");
  ASSERT_TRUE(HasExactMembers(
      info, {"palletDialogcoloroption", "palletDialogcoloroption_selectitem",
             "palletDialogcollectcoloroption", "palletDialogcollectcoloroption_selectitem"}));

  const Json::Value& presets = info["palletDialogcoloroption"];
  ASSERT_TRUE(presets.isArray());
  ASSERT_EQ(presets.size(), 20u);
  std::set<std::string> distinct;
  for (const Json::Value& preset : presets) {
    ASSERT_TRUE(HasExactMembers(preset, {"color"}));
    EXPECT_TRUE(IsOpaqueColourText(preset["color"])) << preset["color"];
    distinct.insert(preset["color"].asString());
  }
  EXPECT_EQ(distinct.size(), presets.size()) << "a preset colour is offered twice";
  EXPECT_TRUE(IsIntIn(info["palletDialogcoloroption_selectitem"], 0, 19));
  // Written while no slot was selected.
  EXPECT_TRUE(IsIntIn(info["palletDialogcollectcoloroption_selectitem"], -1, -1));

  // A new installation has collected nothing: no slot is marked as holding a colour.
  const Json::Value& slots = info["palletDialogcollectcoloroption"];
  ASSERT_TRUE(slots.isArray());
  ASSERT_EQ(slots.size(), 20u);
  for (const Json::Value& slot : slots) {
    ASSERT_TRUE(HasExactMembers(slot, {"color", "UserData"}));
    EXPECT_TRUE(IsOpaqueColourText(slot["color"])) << slot["color"];
    ASSERT_TRUE(slot["UserData"].isString());
    EXPECT_NE(slot["UserData"].asString(), "1");
  }
}

TEST(FactoryFiles, AudioStylesNameAndColourAllFourStyles) {
  const Json::Value styles =
      json::Member(json::Member(ReadFactory("AudioFile.json"), "Device"), "AudioLightInfo");
  ASSERT_TRUE(HasExactMembers(
      styles, {"nAudioStyle", "nStyleName1", "nStyleName2", "nStyleName3", "nStyleName4",
               "nStyleR0", "nStyleG0", "nStyleB0", "nStyleR1", "nStyleG1", "nStyleB1", "nStyleR2",
               "nStyleG2", "nStyleB2", "nStyleR3", "nStyleG3", "nStyleB3"}));
  EXPECT_TRUE(IsIntIn(styles["nAudioStyle"], 0, 3));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Json::Value& name = styles["nStyleName" + std::to_string(i + 1)];
    ASSERT_TRUE(name.isString());
    EXPECT_FALSE(name.asString().empty());
    for (const char* c : {"nStyleR", "nStyleG", "nStyleB"}) {
      EXPECT_TRUE(IsIntIn(styles[c + std::to_string(i)], 0, 255)) << c;
    }
  }
}

TEST(FactoryFiles, LanguageListOffersSimplifiedChineseFirstAndEnglish) {
  const Json::Value list = ReadFactory("Language.config");
  ASSERT_TRUE(HasExactMembers(list, {"Language"}));
  const Json::Value& languages = list["Language"];
  ASSERT_TRUE(languages.isArray());
  std::set<int> ids;
  std::set<std::string> names;
  for (const Json::Value& language : languages) {
    ASSERT_TRUE(HasExactMembers(
        language, {"Language_ID", "Language_name", "Language_file", "Language_text"}));
    ASSERT_TRUE(IsJsonInteger(language["Language_ID"]));
    EXPECT_TRUE(ids.insert(language["Language_ID"].asInt()).second)
        << "the stored identity repeats";
    for (const char* key : {"Language_name", "Language_file", "Language_text"}) {
      ASSERT_TRUE(language[key].isString()) << key;
      EXPECT_FALSE(language[key].asString().empty()) << key;
    }
    // The file is looked up in the skin folder by this name alone.
    EXPECT_TRUE(IsPlainFileName(language["Language_file"].asString()));
    names.insert(language["Language_name"].asString());
  }
  EXPECT_EQ(names.size(), languages.size());
  EXPECT_EQ(names.count("en_US"), 1u);
  EXPECT_EQ(names.count("zh_CN"), 1u);
  // Index 0 is the language the program sets the Simplified Chinese font face for, and the one a
  // new installation starts in.
  EXPECT_EQ(languages[0]["Language_name"].asString(), "zh_CN");
}

TEST(FactoryFiles, MacroNameListOfMousePadAndHeadsetIsAList) {
  const Json::Value list = ReadFactory("dulvo_macro.config");
  ASSERT_TRUE(HasExactMembers(list, {"MacroInfo"}));
  ASSERT_TRUE(list["MacroInfo"].isArray());
  for (const Json::Value& macro : list["MacroInfo"]) {
    ASSERT_TRUE(macro["MacroName"].isString());
    if (macro.isMember("Guid")) {
      EXPECT_TRUE(IsPlainFileName(macro["Guid"].asString()));
    }
  }
}

}  // namespace
}  // namespace skarvel::test
