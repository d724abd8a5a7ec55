// The profile of one device: its settings as a JSON section ("Device"[sectionIndex] of a profile
// file), read from and written to disk, and converted to and from the records the device code
// encodes. The factory profile of the kind fills in a user file that lacks the section.
//
// A device object owns one profile. Loading is: set the paths, LoadSection(GetProfilePath()),
// GetKeyList, the light getters, LoadLightConfig(GetLightConfigPath()), GetLedEffects, then the
// kind's own getters. Setters change only the section in memory; Save stores it. Getters return a
// copy and keep their own copy of what they returned. Nothing here throws or shows a message: a
// missing or damaged file reads as empty and every getter then gives its zero default.
//
// Not thread-safe: the owning device serialises all calls.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "profiles/JsonFileStore.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

class CBasicProfiledata {
 public:
  // Section indices, group numbers and custom equaliser numbers above this are refused: no file of
  // ours uses more than a handful, and a larger index would only grow the file with nulls.
  static constexpr int32_t kMaxIndex = 255;

  CBasicProfiledata() = default;
  virtual ~CBasicProfiledata() = default;

  // Stores the section into the current profile file. Only what was changed since the section
  // was loaded or last saved is applied to what the file holds now, so that a change another
  // program made meanwhile to other fields is kept. 0 on success, -1 when nothing was written.
  virtual int Save();
  // Reads the document at `path` (missing or unusable counts as empty; an unusable file is kept
  // as path + ".bad"), sets its "Device"[sectionIndex] to `section`, keeps every other member, and
  // writes the document back. 0 on success, -1 when nothing was written (the file is then as it
  // was). The factory profile is never written.
  virtual int WriteSection(const Json::Value& section, const std::string& path);
  // WriteSection(scratch section, path).
  virtual int SaveScratch(const std::string& path);
  // Writes `document` as the whole file at `path`; 0 or -1 as above.
  virtual int WriteDocument(const Json::Value& document, const std::string& path);

  // Paths. An empty profile or default path is ignored; an empty light config path is stored.
  void SetProfilePath(const std::string& path);
  const std::string& GetProfilePath() const { return profilePath_; }
  void SetDefaultPath(const std::string& path);
  const std::string& GetDefaultPath() const { return defaultPath_; }
  void SetLightConfigPath(const std::string& path) { lightConfigPath_ = path; }
  const std::string& GetLightConfigPath() const { return lightConfigPath_; }
  void SetSectionIndex(int32_t index) { sectionIndex_ = index; }
  int32_t GetSectionIndex() const { return sectionIndex_; }

  // Makes "Device"[sectionIndex] of the file at `path` the current section and returns a copy.
  // When the file lacks it, the factory profile's section is taken and written into the file at
  // `path` (the rest of that file kept), so that the user's file is complete from then on.
  Json::Value LoadSection(const std::string& path);
  // The same into the scratch section, which edits another profile without making it current.
  Json::Value LoadScratchSection(const std::string& path);
  // Reads the light preset list (null when missing or unreadable) and returns a copy.
  Json::Value LoadLightConfig(const std::string& path);

  // Whether the current profile file now holds another section than the one last loaded or
  // saved from it: another program changed it. False when there is nothing to compare.
  bool SectionChangedOnDisk() const;

  const Json::Value& Section() const { return section_; }
  const Json::Value& ScratchSection() const { return scratchSection_; }

  LightInfoRecord GetLightInfo();
  void SetLightInfo(const LightInfoRecord& record);
  AudioLightInfoRecord GetAudioLightInfo();
  void SetAudioLightInfo(const AudioLightInfoRecord& record);
  std::vector<LightListEntry> GetLightList();
  // The steps of the light effect file of the preset selected by the last read or written
  // "LightInfo" (its SelectItem counts the lighting entries before the preset list). The file is
  // "Guid" + ".light" in the folder of the light preset list; a "Guid" that is not a plain file
  // name is refused. Empty when anything is missing.
  std::vector<LedEffectStep> GetLedEffects();
  // The presets of the light preset list for this section index.
  std::vector<LightPreset> GetLightPresets() const;

  std::vector<KeyAssignmentEntry> GetKeyList();
  // Writes "KeyList"[i]["Assignment"] of element i for every element; "DefaultAssignment" stays.
  void SetKeyList(const std::vector<KeyAssignmentEntry>& list);
  std::vector<KeyAssignmentEntry> GetScratchKeyList();
  void SetScratchKeyList(const std::vector<KeyAssignmentEntry>& list);

 protected:
  // The section for writing: made an object first when it is not one.
  Json::Value& WritableSection();
  // "Device"[sectionIndex] of a document, or null.
  const Json::Value& SectionOf(const Json::Value& document) const;
  bool SectionIndexValid() const { return sectionIndex_ >= 0 && sectionIndex_ <= kMaxIndex; }

  Json::Value section_;
  JsonFileStore store_;

 private:
  Json::Value LoadInto(Json::Value& target, const std::string& path);
  bool MayWrite(const std::string& path) const;
  static std::vector<KeyAssignmentEntry> ReadKeyList(const Json::Value& section);
  static void WriteKeyList(Json::Value& section, const std::vector<KeyAssignmentEntry>& list);

  std::string profilePath_;
  std::string defaultPath_;
  // Lighting entries that precede the preset list in the light mode list; always 0 here.
  int32_t lightBase_ = 0;
  LightInfoRecord lightInfo_;
  static constexpr LightInfoRecord kDefaultLightInfo{};
  AudioLightInfoRecord audioLightInfo_;
  std::vector<LightListEntry> lightList_;
  Json::Value scratchSection_;
  // The current section as last read from or written to sectionReadFrom_.
  Json::Value sectionAsRead_;
  std::string sectionReadFrom_;
  std::string lightConfigPath_;
  std::vector<LedEffectStep> ledEffects_;
  Json::Value lightConfig_;
  std::vector<KeyAssignmentEntry> keyList_;
  std::vector<KeyAssignmentEntry> scratchKeyList_;
  int32_t sectionIndex_ = 0;
};

}  // namespace skarvel
