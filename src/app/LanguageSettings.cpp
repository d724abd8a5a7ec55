#include "app/LanguageSettings.h"

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "profiles/JsonFileStore.h"
#include "profiles/SettingsFile.h"

namespace skarvel::app {
namespace {

// An integer read from a file. json::AsInt64 gives its fallback for anything that is not an
// integer; two different fallbacks tell a real value from a fallback.
std::optional<int64_t> IntegerValue(const Json::Value& value) {
  const int64_t a = json::AsInt64(value, 0);
  const int64_t b = json::AsInt64(value, 1);
  if (a != b) return std::nullopt;
  return a;
}

// Languages with a face of their own, by language index.
struct LanguageFace {
  int index;
  std::string_view face;
};
constexpr LanguageFace kLanguageFaces[] = {
    {0, kSimplifiedChineseFace},
    {2, kTraditionalChineseFace},
    {15, kThaiFace},
};

const std::string_view* OwnFace(int index) {
  for (const LanguageFace& entry : kLanguageFaces) {
    if (entry.index == index) return &entry.face;
  }
  return nullptr;
}

}  // namespace

int ReadLanguageIndex(const std::string& languageConfigPath, std::string_view systemLocale) {
  const JsonFileStore store;
  const Json::Value settings = store.ReadJson(SettingsFilePath());
  // A value that is not an integer is as good as none.
  const std::optional<int64_t> stored = IntegerValue(json::Member(settings, kLanguageMember));
  const int64_t id = stored.value_or(kDefaultLanguageId);

  const Json::Value list = json::Member(store.ReadJson(languageConfigPath), "Language");
  const Json::ArrayIndex count = json::Size(list);
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const auto elementId = IntegerValue(json::Member(json::Element(list, i), "Language_ID"));
    if (elementId && *elementId == id) return static_cast<int>(i);
  }
  // Nothing chosen yet and no default in the list: the desktop's language if the list has it
  // ("zh_CN" exactly, else the same language), so that a first start speaks the user's language.
  if (!stored && !systemLocale.empty()) {
    const std::string_view language = systemLocale.substr(0, systemLocale.find('_'));
    int sameLanguage = -1;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
      const std::string name =
          json::AsString(json::Member(json::Element(list, i), "Language_name"));
      if (name == systemLocale) return static_cast<int>(i);
      if (sameLanguage < 0 && name.substr(0, name.find('_')) == language) {
        sameLanguage = static_cast<int>(i);
      }
    }
    if (sameLanguage >= 0) return sameLanguage;
    // A desktop in a language the list lacks, or in none at all (the C and POSIX locales of a
    // bare session): English, which more people read than the list's first language.
    for (Json::ArrayIndex i = 0; i < count; ++i) {
      const std::string name =
          json::AsString(json::Member(json::Element(list, i), "Language_name"));
      if (name.substr(0, name.find('_')) == "en") return static_cast<int>(i);
    }
  }
  return 0;
}

bool StoreLanguageId(int64_t id) {
  if (!StoreSettingsMember(kLanguageMember, Json::Value(static_cast<Json::Int64>(id)))) return false;
  DiagLine("写成功！");
  return true;
}

std::vector<LanguageEntry> ReadLanguageList(const std::string& languageConfigPath) {
  const JsonFileStore store;
  const Json::Value list = json::Member(store.ReadJson(languageConfigPath), "Language");
  std::vector<LanguageEntry> entries;
  const Json::ArrayIndex count = json::Size(list);
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const Json::Value& element = json::Element(list, i);
    if (!element.isObject()) continue;
    const auto id = IntegerValue(json::Member(element, "Language_ID"));
    std::string file = json::AsString(json::Member(element, "Language_file"));
    if (!id || !IsPlainFileName(file)) continue;
    entries.push_back(LanguageEntry{
        static_cast<int>(i), *id, json::AsString(json::Member(element, "Language_name")),
        std::move(file), json::AsString(json::Member(element, "Language_text"))});
  }
  return entries;
}

std::string FontFaceForLanguage(int index) {
  const std::string_view* face = OwnFace(index);
  return std::string(face != nullptr ? *face : kLatinFace);
}

std::optional<std::string> FontFaceChange(int previousIndex, int newIndex) {
  if (previousIndex == newIndex) return std::nullopt;
  if (OwnFace(newIndex) != nullptr) return FontFaceForLanguage(newIndex);
  if (previousIndex == -1 || OwnFace(previousIndex) != nullptr) return std::string(kLatinFace);
  return std::nullopt;
}

}  // namespace skarvel::app
