/*
 * Holds one device's JSON section and moves it between disk, section_ and typed records. Loading
 * copies "Device"[sectionIndex_] of a file into section_, falling back to the factory file, and
 * records that copy in sectionAsRead_ with its path. Setters edit section_ only. Save takes the
 * folder lock, merges the edits against what the file holds now and rewrites the file through
 * WriteSection. Getters parse from section_ or lightConfig_ and cache their result in a member;
 * GetLedEffects reads lightInfo_ and lightConfig_, so a LightInfo getter or setter and
 * LoadLightConfig must run before it.
 */
#include "profiles/BasicProfiledata.h"

#include <algorithm>
#include <limits>

#include "platform/DataPaths.h"
#include "platform/FolderLock.h"
#include "profiles/ProfileFiles.h"
#include "profiles/ProfileJson.h"

namespace skarvel {

using namespace profile_json;

namespace {

// A list longer than this cannot be indexed by a 16-bit key index.
constexpr Json::ArrayIndex kMaxKeyListSize = std::numeric_limits<uint16_t>::max() + 1u;

}  // namespace

int CBasicProfiledata::Save() {
  if (!MayWrite(profilePath_) || !SectionIndexValid()) return -1;
  // Another program may have changed the file since the section was read: under the folder's
  // lock, only what changed here is applied to what the file holds now.
  FolderLock lock(FolderLock::InFolder(FolderOfPath(profilePath_)));
  // The merge needs a base, so it runs only when the section was read from this same path and that
  // read gave an object; after a path change the edited section is written as it stands.
  if (sectionReadFrom_ == profilePath_ && sectionAsRead_.isObject()) {
    const Json::Value document = store_.ReadJson(profilePath_);
    const Json::Value& current = SectionOf(document);
    // When the file's section is gone or is not an object, there is nothing to merge into and
    // section_ is written unchanged.
    if (current.isObject()) section_ = MergeChanges(sectionAsRead_, section_, current);
  }
  const int result = WriteSection(section_, profilePath_);
  if (result == 0) {
    // A successful write makes the written section the new base, so the next Save treats only
    // later edits as changes.
    sectionAsRead_ = section_;
    sectionReadFrom_ = profilePath_;
  }
  return result;
}

bool CBasicProfiledata::SectionChangedOnDisk() const {
  // There is no base to compare with when nothing was loaded yet or the profile path changed since
  // the load.
  if (sectionReadFrom_.empty() || sectionReadFrom_ != profilePath_) return false;
  const Json::Value document = store_.ReadJson(profilePath_);
  const Json::Value& current = SectionOf(document);
  // A missing or non-object section on disk counts as unchanged.
  return current.isObject() && current != sectionAsRead_;
}

int CBasicProfiledata::WriteSection(const Json::Value& section, const std::string& path) {
  if (!MayWrite(path) || !SectionIndexValid()) return -1;
  FolderLock lock(FolderLock::InFolder(FolderOfPath(path)));
  DocumentRead read = ReadDocumentForRewrite(store_, path);
  const Json::Value& devices = json::Member(read.document, "Device");
  // A document that could not be used, or whose "Device" is something other than an array, is
  // copied aside before it is overwritten below.
  if (read.damaged || (!devices.isNull() && !devices.isArray())) KeepDamagedCopy(path);
  Json::Value& document = MakeObject(read.document);
  // Assigning past the end of a jsoncpp array fills the gap with nulls: with sectionIndex_ 3 and
  // an empty "Device", the array becomes [null, null, null, section]. SectionIndexValid caps this
  // at kMaxIndex.
  ArrayMember(document, "Device")[static_cast<Json::ArrayIndex>(sectionIndex_)] = section;
  return store_.WriteJson(path, document);
}

int CBasicProfiledata::SaveScratch(const std::string& path) {
  // No merge here, because the scratch section has no recorded base; the file's section is
  // overwritten.
  return WriteSection(scratchSection_, path);
}

int CBasicProfiledata::WriteDocument(const Json::Value& document, const std::string& path) {
  if (!MayWrite(path)) return -1;
  return store_.WriteJson(path, document);
}

// An empty path is refused as well, so a profile whose path was never set is never written.
bool CBasicProfiledata::MayWrite(const std::string& path) const {
  // The factory profile is installation data: loading it for a reset must never rewrite it.
  return !path.empty() && path != defaultPath_;
}

void CBasicProfiledata::SetProfilePath(const std::string& path) {
  if (!path.empty()) profilePath_ = path;
}

void CBasicProfiledata::SetDefaultPath(const std::string& path) {
  if (!path.empty()) defaultPath_ = path;
}

const Json::Value& CBasicProfiledata::SectionOf(const Json::Value& document) const {
  // The static null gives every branch something to return by reference that outlives the call.
  static const Json::Value null;
  if (!SectionIndexValid()) return null;
  return json::Element(json::Member(document, "Device"),
                       static_cast<Json::ArrayIndex>(sectionIndex_));
}

Json::Value CBasicProfiledata::LoadInto(Json::Value& target, const std::string& path) {
  const Json::Value document = store_.ReadJson(path);
  const Json::Value& found = SectionOf(document);
  if (found.isObject()) {
    target = found;
    return target;
  }
  // A section that is there but is not an object is as unusable as a missing one; the file is
  // kept before the factory section replaces it.
  if (!found.isNull() && MayWrite(path)) KeepDamagedCopy(path);
  // The factory section is taken at the same index; when the factory file or its section is
  // missing, target becomes null.
  target = SectionOf(store_.ReadJson(defaultPath_));
  if (!target.isObject()) target = Json::Value();
  // Written even when the factory file gave nothing: the next load then tries it again.
  WriteSection(target, path);
  return target;
}

Json::Value CBasicProfiledata::LoadSection(const std::string& path) {
  LoadInto(section_, path);
  // This is the base that Save merges against and that SectionChangedOnDisk compares with.
  sectionAsRead_ = section_;
  sectionReadFrom_ = path;
  return section_;
}

Json::Value CBasicProfiledata::LoadScratchSection(const std::string& path) {
  return LoadInto(scratchSection_, path);
}

Json::Value CBasicProfiledata::LoadLightConfig(const std::string& path) {
  // The cache is replaced even when the read fails, and a null lightConfig_ makes GetLedEffects
  // return nothing.
  lightConfig_ = store_.ReadJson(path);
  return lightConfig_;
}

Json::Value& CBasicProfiledata::WritableSection() {
  return MakeObject(section_);
}

LightInfoRecord CBasicProfiledata::GetLightInfo() {
  const Json::Value& info = json::Member(section_, "LightInfo");
  // A missing "LightInfo" resets the cache to the zero default record; a present one is read field
  // by field.
  if (info.isNull()) {
    lightInfo_ = kDefaultLightInfo;
    return lightInfo_;
  }
  LightInfoRecord r;
  r.SelectItem = Byte(json::Member(info, "SelectItem"));
  r.Light = Byte(json::Member(info, "Light"));
  r.Speed = Byte(json::Member(info, "Speed"));
  r.Fx = Byte(json::Member(info, "Fx"));
  r.MultiColor = Flag(json::Member(info, "MultiColor"));
  r.Red = Byte(json::Member(info, "Red"));
  r.Green = Byte(json::Member(info, "Green"));
  r.Blue = Byte(json::Member(info, "Blue"));
  r.ZZCCLedMode = Byte(json::Member(info, "ZZCCLedMode"));
  r.CustomGroup = Byte(json::Member(info, "CustomGroup"));
  r.OldLedmode = Byte(json::Member(info, "OldLedmode"));
  lightInfo_ = r;
  return r;
}

void CBasicProfiledata::SetLightInfo(const LightInfoRecord& r) {
  lightInfo_ = r;
  // The object is built new and assigned whole, so any other key the old "LightInfo" held is
  // dropped.
  Json::Value info(Json::objectValue);
  info["SelectItem"] = r.SelectItem;
  info["Light"] = r.Light;
  info["Speed"] = r.Speed;
  info["Fx"] = r.Fx;
  info["MultiColor"] = r.MultiColor;
  info["Red"] = r.Red;
  info["Green"] = r.Green;
  info["Blue"] = r.Blue;
  info["ZZCCLedMode"] = r.ZZCCLedMode;
  info["CustomGroup"] = r.CustomGroup;
  info["OldLedmode"] = r.OldLedmode;
  WritableSection()["LightInfo"] = info;
}

AudioLightInfoRecord CBasicProfiledata::GetAudioLightInfo() {
  const Json::Value& info = json::Member(section_, "AudioLightInfo");
  AudioLightInfoRecord r;
  if (!info.isNull()) {
    r.AudioMode = Byte(json::Member(info, "AudioMode"));
    r.BkColorR = Byte(json::Member(info, "BkColorR"));
    r.BkColorG = Byte(json::Member(info, "BkColorG"));
    r.BkColorB = Byte(json::Member(info, "BkColorB"));
    r.FgColorR = Byte(json::Member(info, "FgColorR"));
    r.FgColorG = Byte(json::Member(info, "FgColorG"));
    r.FgColorB = Byte(json::Member(info, "FgColorB"));
    // The JSON key is "7ColorFlags", not the field's name; SetAudioLightInfo writes it back under
    // that key.
    r.SevenColorFlags = Flag(json::Member(info, "7ColorFlags"));
    r.ColorTypeFlags = Flag(json::Member(info, "ColorTypeFlags"));
  }
  audioLightInfo_ = r;
  return r;
}

void CBasicProfiledata::SetAudioLightInfo(const AudioLightInfoRecord& r) {
  audioLightInfo_ = r;
  Json::Value info(Json::objectValue);
  info["AudioMode"] = r.AudioMode;
  info["BkColorR"] = r.BkColorR;
  info["BkColorG"] = r.BkColorG;
  info["BkColorB"] = r.BkColorB;
  info["FgColorR"] = r.FgColorR;
  info["FgColorG"] = r.FgColorG;
  info["FgColorB"] = r.FgColorB;
  info["7ColorFlags"] = r.SevenColorFlags;
  info["ColorTypeFlags"] = r.ColorTypeFlags;
  WritableSection()["AudioLightInfo"] = info;
}

std::vector<LightListEntry> CBasicProfiledata::GetLightList() {
  const Json::Value& list = json::Member(section_, "LightList");
  std::vector<LightListEntry> result;
  result.reserve(json::Size(list));
  for (Json::ArrayIndex i = 0; i < json::Size(list); ++i) {
    const Json::Value& e = list[i];
    LightListEntry entry;
    // A non-object element still takes its place, with valid left default, so positions match the
    // JSON array: [obj, 5, obj] gives three entries and the middle one is not marked valid.
    if (e.isObject()) {
      entry.LEDREGMode = Byte(json::Member(e, "LEDREGMode"));
      entry.LEDBrightness = Byte(json::Member(e, "LEDBrightness"));
      entry.LEDSpeed = Byte(json::Member(e, "LEDSpeed"));
      entry.LEDDirection = Flag(json::Member(e, "LEDDirection"));
      entry.LEDMultiColor = Flag(json::Member(e, "LEDMultiColor"));
      entry.red = Byte(json::Member(e, "red"));
      entry.green = Byte(json::Member(e, "green"));
      entry.blue = Byte(json::Member(e, "blue"));
      entry.valid = 1;
    }
    result.push_back(entry);
  }
  lightList_ = result;
  return result;
}

std::vector<LightPreset> CBasicProfiledata::GetLightPresets() const {
  std::vector<LightPreset> presets;
  if (!SectionIndexValid()) return presets;
  // The preset list is indexed by the same section index as the profile:
  // "LightInfo"[sectionIndex_] of lightConfig_ is itself an array of presets.
  const Json::Value& entries = json::Element(json::Member(lightConfig_, "LightInfo"),
                                             static_cast<Json::ArrayIndex>(sectionIndex_));
  for (Json::ArrayIndex i = 0; i < json::Size(entries); ++i) {
    presets.push_back({json::AsString(json::Member(entries[i], "Guid")),
                       json::AsString(json::Member(entries[i], "LightName"))});
  }
  return presets;
}

std::vector<LedEffectStep> CBasicProfiledata::GetLedEffects() {
  // The list is cleared first so that every early return yields an empty list and not the previous
  // effects.
  ledEffects_.clear();
  // Refuses a SelectItem that would give a negative offset. With lightBase_ at 0, SelectItem 2
  // selects preset element 2.
  if (lightConfig_.isNull() || lightInfo_.SelectItem < lightBase_ || !SectionIndexValid()) {
    return ledEffects_;
  }
  const Json::Value& entry =
      json::Element(json::Element(json::Member(lightConfig_, "LightInfo"),
                                  static_cast<Json::ArrayIndex>(sectionIndex_)),
                    static_cast<Json::ArrayIndex>(lightInfo_.SelectItem - lightBase_));
  const std::string guid = json::AsString(json::Member(entry, "Guid"));
  // The preset list is read from a file: its names may only ever name a file beside it.
  std::string folder = FolderOfPath(lightConfigPath_);
  if (folder.empty()) folder = FolderOfPath(profilePath_);
  // An empty folder is refused too, since the name alone would then resolve against the working
  // directory.
  if (!IsPlainFileName(guid) || folder.empty()) return ledEffects_;

  const Json::Value effects =
      store_.ReadJson(folder + guid + std::string(kLightEffectFileExtension));
  const Json::Value& steps = json::Member(effects, "LEDEffectList");
  for (Json::ArrayIndex i = 0; i < json::Size(steps); ++i) {
    const Json::Value& s = steps[i];
    LedEffectStep step;
    step.LEDREGMode = Byte(json::Member(s, "LEDREGMode"));
    step.LEDBrightness = Byte(json::Member(s, "LEDBrightness"));
    step.LEDSpeed = Byte(json::Member(s, "LEDSpeed"));
    // Direction and multi-colour are read with Byte here, while GetLightList reads them with Flag.
    step.LEDDirection = Byte(json::Member(s, "LEDDirection"));
    step.LEDMultiColor = Byte(json::Member(s, "LEDMultiColor"));
    step.red = Byte(json::Member(s, "red"));
    step.green = Byte(json::Member(s, "green"));
    step.blue = Byte(json::Member(s, "blue"));
    step.Time = Int32(json::Member(s, "Time"));
    step.Cyle = Int32(json::Member(s, "Cyle"));
    ledEffects_.push_back(step);
  }
  return ledEffects_;
}

std::vector<KeyAssignmentEntry> CBasicProfiledata::ReadKeyList(const Json::Value& section) {
  const Json::Value& keys = json::Member(section, "KeyList");
  // The count is capped at 65536, so i is at most 65535 and the uint16_t key index never wraps;
  // elements beyond the cap are ignored.
  const Json::ArrayIndex count = std::min(json::Size(keys), kMaxKeyListSize);
  std::vector<KeyAssignmentEntry> list;
  list.reserve(count);
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    KeyAssignmentEntry entry;
    entry.keyIndex = static_cast<uint16_t>(i);
    entry.current = KeyAssignment::Decode(IntegerOf(json::Member(keys[i], "Assignment")));
    entry.defaultAssignment =
        KeyAssignment::Decode(IntegerOf(json::Member(keys[i], "DefaultAssignment")));
    list.push_back(entry);
  }
  return list;
}

void CBasicProfiledata::WriteKeyList(Json::Value& section,
                                     const std::vector<KeyAssignmentEntry>& list) {
  // An empty list leaves "KeyList" as it is and does not clear it.
  if (list.empty()) return;
  Json::Value& keys = ArrayMember(section, "KeyList");
  // The same cap as ReadKeyList, so no element is written that could not be read back.
  for (std::size_t i = 0; i < list.size() && i < kMaxKeyListSize; ++i) {
    ObjectElement(keys, static_cast<Json::ArrayIndex>(i))["Assignment"] = list[i].current.Encode();
  }
}

std::vector<KeyAssignmentEntry> CBasicProfiledata::GetKeyList() {
  keyList_ = ReadKeyList(section_);
  return keyList_;
}

void CBasicProfiledata::SetKeyList(const std::vector<KeyAssignmentEntry>& list) {
  keyList_ = list;
  WriteKeyList(section_, keyList_);
}

std::vector<KeyAssignmentEntry> CBasicProfiledata::GetScratchKeyList() {
  scratchKeyList_ = ReadKeyList(scratchSection_);
  return scratchKeyList_;
}

void CBasicProfiledata::SetScratchKeyList(const std::vector<KeyAssignmentEntry>& list) {
  scratchKeyList_ = list;
  WriteKeyList(scratchSection_, scratchKeyList_);
}

}  // namespace skarvel
