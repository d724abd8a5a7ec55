/*
 * Keeps a device's list of profiles and its current profile, with the list file as the shared
 * record. Each change takes the folder lock, reads the list anew, changes it and writes it back.
 * Mirror then copies the result into entries_ and selected_. currentUuid_ names the current
 * profile by identifier, so its position is found again after another program edits the list.
 * Profile files are written before the list that names them, and a damaged list is kept as a copy
 * before it is rewritten.
 */
#include "profiles/ProfileList.h"

#include "platform/FolderLock.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "profiles/ProfileFiles.h"
#include "profiles/ProfileJson.h"

namespace skarvel {

namespace {

// Only ASCII letters are folded; every other byte, including the bytes of non-ASCII text, must
// match exactly.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// `except` skips one position, so a profile may keep its own name or change only its case.
bool NameTaken(const std::vector<ProfileEntry>& entries, std::string_view name, int except = -1) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (static_cast<int>(i) != except && EqualsIgnoringCase(entries[i].name, name)) return true;
  }
  return false;
}

bool IsBlank(std::string_view text) {
  // An empty text counts as blank.
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// The file name of a path without its extension.
std::string BaseName(const std::string& path) {
  // "/p/My set.Json" gives "My set". Only the last extension is removed, so "a.b.c" gives "a.b".
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

ProfileResult Done(int index, bool currentChanged = false) {
  ProfileResult r;
  r.outcome = ProfileOutcome::kDone;
  r.index = index;
  r.currentChanged = currentChanged;
  return r;
}

ProfileResult Failed(ProfileOutcome outcome, std::string_view messageKey, std::string reason) {
  ProfileResult r;
  r.outcome = outcome;
  r.messageKey = std::string(messageKey);
  r.reason = std::move(reason);
  return r;
}

ProfileResult NothingDone(std::string reason) {
  return Failed(ProfileOutcome::kNothingDone, {}, std::move(reason));
}

ProfileResult WriteFailed(const std::string& path) {
  DiagLine("profile file not written: " + path);
  return Failed(ProfileOutcome::kWriteFailed, kMessageWriteFailed, "cannot write " + path);
}

ProfileResult NoFolder() {
  return NothingDone("no profile folder is set");
}

ProfileResult Refused(std::string reason) {
  return Failed(ProfileOutcome::kRefused, kMessageFileRefused, std::move(reason));
}

}  // namespace

// Returns 1 for done, 2 for a blank name and 0 for every other outcome.
int ProfileResult::Code() const {
  if (outcome == ProfileOutcome::kDone) return 1;
  if (outcome == ProfileOutcome::kBlankName) return 2;
  return 0;
}

ProfileList::ProfileList(WallClock clock) : identifiers_(std::move(clock)) {}

void ProfileList::SetPaths(const std::string& folder, const std::string& factoryPath) {
  folder_ = folder;
  // The trailing '/' lets paths be built by plain concatenation.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  factoryPath_ = factoryPath;
}

std::string ProfileList::ListFilePath() const {
  return folder_.empty() ? std::string() : folder_ + std::string(kProfileListFileName);
}

std::string ProfileList::EntryPath(const ProfileEntry& entry) const {
  return ProfileFilePath(folder_, entry.uuid);
}

std::string ProfileList::CurrentProfilePath() const {
  return currentUuid_.empty() ? std::string() : ProfileFilePath(folder_, currentUuid_);
}

ProfileList::ListData ProfileList::ReadList() const {
  ListData data;
  // A missing list reads as no entries and is not damaged.
  const DocumentRead read = ReadDocumentForRewrite(store_, ListFilePath());
  data.damaged = read.damaged;
  const Json::Value& list = json::Member(read.document, "profilelist");
  if (!list.isNull() && !list.isArray()) data.damaged = true;
  std::set<std::string> seen;
  for (Json::ArrayIndex i = 0; i < json::Size(list); ++i) {
    const Json::Value& item = list[i];
    ProfileEntry entry;
    entry.uuid = json::AsString(json::Member(item, "profileUUID"));
    // An entry with an unusable or repeated identifier is dropped and the list is marked damaged,
    // so the next write keeps a copy of the file as it was read.
    if (!IsPlainFileName(entry.uuid) || !seen.insert(entry.uuid).second) {
      data.damaged = true;
      continue;
    }
    entry.name = json::AsString(json::Member(item, "profilename"));
    // An empty or non-string name falls back to the identifier.
    if (entry.name.empty()) entry.name = entry.uuid;
    data.entries.push_back(std::move(entry));
  }
  // The stored selection is not checked here; callers that use it clamp it or reject it.
  data.select = json::AsInt(json::Member(read.document, "profileselect"), 0);
  return data;
}

int ProfileList::WriteList(ListData& data) const {
  const std::string path = ListFilePath();
  if (data.damaged) {
    // The copy is taken at most once per read, because the flag is cleared. The write goes ahead
    // whether or not the copy could be kept.
    KeepDamagedCopy(path);
    data.damaged = false;
  }
  Json::Value root(Json::objectValue);
  Json::Value& list = root["profilelist"] = Json::Value(Json::arrayValue);
  for (const ProfileEntry& entry : data.entries) {
    Json::Value item(Json::objectValue);
    item["profilename"] = entry.name;
    item["profileUUID"] = entry.uuid;
    // The link fields are written with fixed values; ReadList never reads them.
    item["profileislink"] = 0;
    item["profilelinkmame"] = "";
    list.append(item);
  }
  root["profileselect"] = data.select;
  return store_.WriteJson(path, root);
}

std::vector<ProfileEntry> ProfileList::RecoverEntries() const {
  // A list that is gone or damaged must not orphan the profiles it named: every profile file
  // records its own name and identifier.
  std::vector<ProfileEntry> found;
  std::error_code error;
  const std::string extension(kProfileFileExtension);
  // A folder that cannot be read gives no entries. An error during iteration stops it and keeps
  // what was found so far.
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
       it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (file.size() <= extension.size() ||
        file.compare(file.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    const std::string stem = file.substr(0, file.size() - extension.size());
    const Json::Value document = store_.ReadJson(folder_ + file);
    const Json::Value& name = json::Member(document, "profilename");
    // A file counts only when its own identifier matches its file name and its name is a string,
    // so a file renamed on disk is not listed.
    if (json::AsString(json::Member(document, "profileUUID")) != stem || !name.isString()) continue;
    found.push_back({name.asString(), stem});
  }
  // Sorting by identifier makes the order independent of the order of the folder listing.
  std::sort(found.begin(), found.end(),
            [](const ProfileEntry& a, const ProfileEntry& b) { return a.uuid < b.uuid; });
  return found;
}

int ProfileList::SelectedIn(const ListData& data) const {
  // With a current profile, its position is found by identifier, and the result is -1 when the
  // list no longer holds it. The mirrored position applies only when no profile is current.
  if (!currentUuid_.empty()) {
    for (std::size_t i = 0; i < data.entries.size(); ++i) {
      if (data.entries[i].uuid == currentUuid_) return static_cast<int>(i);
    }
    return -1;
  }
  return (selected_ >= 0 && selected_ < static_cast<int>(data.entries.size())) ? selected_ : -1;
}

std::string ProfileList::NewIdentifier(const ListData& data) {
  return identifiers_.Next([&](const std::string& id) {
    for (const ProfileEntry& entry : data.entries) {
      if (entry.uuid == id) return true;
    }
    // A file that exists but is not listed also counts as taken, so it is never overwritten.
    return ::access(ProfileFilePath(folder_, id).c_str(), F_OK) == 0;
  });
}

void ProfileList::Mirror(const ListData& data) {
  entries_ = data.entries;
  // selected_ becomes -1 when the current identifier is not in the list.
  selected_ = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].uuid == currentUuid_) selected_ = static_cast<int>(i);
  }
}

ProfileResult ProfileList::SelectIn(ListData& data, int index) {
  // An invalid position changes neither the list nor the current profile.
  if (index < 0 || index >= static_cast<int>(data.entries.size())) {
    Mirror(data);
    return NothingDone("no profile at position " + std::to_string(index));
  }
  data.select = index;
  currentUuid_ = data.entries[static_cast<std::size_t>(index)].uuid;
  Mirror(data);
  // The choice holds for this run even when it cannot be stored.
  ProfileResult result = WriteList(data) == 0 ? Done(index) : WriteFailed(ListFilePath());
  result.index = index;
  result.currentChanged = true;
  return result;
}

ProfileResult ProfileList::LoadList() {
  if (folder_.empty()) return NoFolder();
  // The lock lives until this function returns, covering the read, the recovery and the write.
  const FolderLock lock(FolderLock::InFolder(folder_));
  ListData data = ReadList();
  bool profileWritten = true;
  if (data.entries.empty()) {
    // An empty list is rebuilt from the profile files in the folder before a new profile is made.
    data.entries = RecoverEntries();
    data.select = 0;
    if (data.entries.empty()) {
      ProfileEntry first{"profile1", NewIdentifier(data)};
      if (first.uuid.empty()) return WriteFailed(folder_);
      // An unreadable factory profile reads as null, which MakeObject turns into an empty object,
      // so the new profile still carries its name and identifier.
      Json::Value document = store_.ReadJson(factoryPath_);
      profile_json::MakeObject(document);
      document["profilename"] = first.name;
      document["profileUUID"] = first.uuid;
      const std::string path = EntryPath(first);
      // When the write fails, the entry is still listed and selected, and the failure is reported
      // after SelectIn.
      if (path.empty() || store_.WriteJson(path, document) != 0) profileWritten = false;
      data.entries.push_back(std::move(first));
    }
  }
  // A stored selection of 7 in a list of 3 becomes 0.
  if (data.select < 0 || data.select >= static_cast<int>(data.entries.size())) data.select = 0;
  ProfileResult result = SelectIn(data, data.select);
  if (!profileWritten && result.ok()) {
    ProfileResult failed = WriteFailed(CurrentProfilePath());
    failed.index = result.index;
    failed.currentChanged = true;
    return failed;
  }
  return result;
}

bool ProfileList::FollowFile() {
  if (folder_.empty()) return false;
  const ListData data = ReadList();
  // This takes no lock and only reads. A damaged list or an out-of-range selection is not
  // followed.
  if (data.damaged || data.select < 0 || data.select >= static_cast<int>(data.entries.size())) {
    return false;
  }
  const std::string& current = data.entries[static_cast<std::size_t>(data.select)].uuid;
  // Returns true only when the current profile or the entries differ from what is held.
  if (current == currentUuid_ && data.entries == entries_) return false;
  currentUuid_ = current;
  Mirror(data);
  return true;
}

ProfileResult ProfileList::SelectProfile(int index) {
  if (folder_.empty()) return NoFolder();
  const FolderLock lock(FolderLock::InFolder(folder_));
  ListData data = ReadList();
  return SelectIn(data, index);
}

int ProfileList::ProfileCount() {
  scratch_.clear();
  // This snapshot is what ProfilePath indexes, so ProfilePath positions refer to the list as read
  // by the last ProfileCount.
  if (!folder_.empty()) scratch_ = ReadList().entries;
  return static_cast<int>(scratch_.size());
}

std::string ProfileList::ProfilePath(int index) const {
  if (index < 0 || index >= static_cast<int>(scratch_.size())) return {};
  return EntryPath(scratch_[static_cast<std::size_t>(index)]);
}

ProfileResult ProfileList::AddEntry(ListData& data, ProfileEntry entry, Json::Value document) {
  const std::string path = EntryPath(entry);
  if (path.empty()) return WriteFailed(folder_);
  profile_json::MakeObject(document);
  document["profilename"] = entry.name;
  document["profileUUID"] = entry.uuid;
  // The profile file first: a list entry must never name a file that is not there.
  if (store_.WriteJson(path, document) != 0) {
    Mirror(data);
    return WriteFailed(path);
  }
  data.entries.push_back(std::move(entry));
  // A failed list write removes the profile file and the entry again, so neither refers to the
  // other.
  if (WriteList(data) != 0) {
    ::unlink(path.c_str());
    data.entries.pop_back();
    Mirror(data);
    return WriteFailed(ListFilePath());
  }
  Mirror(data);
  return Done(static_cast<int>(data.entries.size()) - 1);
}

ProfileResult ProfileList::AddProfile() {
  if (folder_.empty()) return NoFolder();
  const FolderLock lock(FolderLock::InFolder(folder_));
  ListData data = ReadList();
  // Only adding checks this limit; ImportProfile and CopyProfile do not.
  if (static_cast<int>(data.entries.size()) >= kMaxProfilesByAdding) {
    Mirror(data);
    return Failed(ProfileOutcome::kLimitReached, {},
                  "a device keeps at most " + std::to_string(kMaxProfilesByAdding) + " profiles");
  }
  std::string name;
  // Takes the lowest free number, compared without case: with profile1 and Profile3 listed,
  // profile2 is chosen.
  for (int k = 1;; ++k) {
    name = "profile" + std::to_string(k);
    if (!NameTaken(data.entries, name)) break;
  }
  const int position = static_cast<int>(data.entries.size());
  // The stored selection moves to the new profile, so it becomes the current one here too.
  data.select = position;
  ProfileResult result = AddEntry(data, {name, NewIdentifier(data)}, store_.ReadJson(factoryPath_));
  if (result.ok()) {
    // The current profile changes only when both the file and the list were written.
    currentUuid_ = data.entries.back().uuid;
    Mirror(data);
    result.currentChanged = true;
  }
  return result;
}

ProfileResult ProfileList::DeleteProfile() {
  if (folder_.empty()) return NoFolder();
  const FolderLock lock(FolderLock::InFolder(folder_));
  ListData data = ReadList();
  const int selected = SelectedIn(data);
  // A single remaining profile is never deleted.
  if (selected < 0 || data.entries.size() < 2) {
    Mirror(data);
    return NothingDone(selected < 0 ? "no profile is selected" : "the last profile stays");
  }
  const ProfileEntry removed = data.entries[static_cast<std::size_t>(selected)];
  // Removing position 2 selects position 1; removing position 0 selects the entry that moves into
  // position 0.
  const int next = selected == 0 ? 0 : selected - 1;
  data.entries.erase(data.entries.begin() + selected);
  data.select = next;
  // The list is written before the file is removed, so a failed write leaves both the entry and
  // its file in place.
  if (WriteList(data) != 0) return WriteFailed(ListFilePath());
  // Identifiers are unique within a list, so no other entry shares this file.
  ::unlink(EntryPath(removed).c_str());
  currentUuid_ = data.entries[static_cast<std::size_t>(next)].uuid;
  Mirror(data);
  return Done(next, true);
}

ProfileResult ProfileList::CopyProfile() {
  if (folder_.empty()) return NoFolder();
  const FolderLock lock(FolderLock::InFolder(folder_));
  ListData data = ReadList();
  const int selected = SelectedIn(data);
  if (selected < 0) {
    Mirror(data);
    return NothingDone("no profile is selected");
  }
  const ProfileEntry& source = data.entries[static_cast<std::size_t>(selected)];
  // "A" becomes "A copy", and then "A copy copy" while that name is taken.
  std::string name = source.name + " copy";
  while (NameTaken(data.entries, name)) name += " copy";
  // An unreadable source gives a copy that holds only its name and identifier. The stored
  // selection and the current profile stay on the source.
  Json::Value document = store_.ReadJson(EntryPath(source));
  return AddEntry(data, {name, NewIdentifier(data)}, std::move(document));
}

ProfileResult ProfileList::ImportProfile(const std::string& path) {
  if (folder_.empty()) return NoFolder();
  const FolderLock lock(FolderLock::InFolder(folder_));
  const std::string text = store_.ReadText(path);
  // The checks run from reading, to parsing, to the profile's shape; each refusal adds nothing.
  if (text.empty()) return Refused(path + " cannot be read or is empty");
  Json::Value document = JsonFileStore::ParseJson(text);
  if (document.isNull()) return Refused(path + " is not a JSON document");
  if (!document.isObject() || !document.isMember("profilename") ||
      !document.isMember("profileUUID")) {
    return Refused(path + " is not a profile: it has no \"profilename\" and \"profileUUID\"");
  }
  if (!json::Member(document, "Device").isArray()) {
    return Refused(path + " is not a profile: it has no \"Device\" list");
  }

  // The list is read only after the file has been accepted, still under the lock.
  ListData data = ReadList();
  std::string name = BaseName(path);
  if (IsBlank(name)) name = "profile";
  // Suffixes add up: if "A" is taken it becomes "A(1)", and if that is taken too it becomes
  // "A(1)(2)".
  for (int k = 1; NameTaken(data.entries, name); ++k) name += "(" + std::to_string(k) + ")";
  // AddEntry replaces the imported file's own name and identifier with the new ones, so it cannot
  // collide with a listed profile.
  return AddEntry(data, {name, NewIdentifier(data)}, std::move(document));
}

ProfileResult ProfileList::ExportProfile(const std::string& path) {
  if (folder_.empty()) return NoFolder();
  if (path.empty()) return NothingDone("no file to export to");
  // Exporting takes no lock and writes no list; it only refreshes the mirrored state.
  ListData data = ReadList();
  Mirror(data);
  const int selected = SelectedIn(data);
  if (selected < 0) return NothingDone("no profile is selected");
  const std::string source = EntryPath(data.entries[static_cast<std::size_t>(selected)]);
  const Json::Value document = store_.ReadJson(source);
  // Exporting nothing over the user's chosen file would only destroy that file.
  if (document.isNull()) return Refused(source + " cannot be read");
  // WriteJson replaces the target atomically, so a failed export leaves the chosen file as it was.
  if (store_.WriteJson(path, document) != 0) return WriteFailed(path);
  return Done(selected);
}

ProfileResult ProfileList::RenameProfile(const std::string& name) {
  if (folder_.empty()) return NoFolder();
  const FolderLock lock(FolderLock::InFolder(folder_));
  // A blank name is refused before the list is read, and it leaves the mirrored state untouched.
  if (IsBlank(name)) {
    return Failed(ProfileOutcome::kBlankName, kMessageBlankName, "the name is blank");
  }
  ListData data = ReadList();
  Mirror(data);
  const int selected = SelectedIn(data);
  if (selected < 0) return NothingDone("no profile is selected");
  // The selected position is skipped, so changing only the case of its own name is allowed.
  if (NameTaken(data.entries, name, selected)) {
    return Failed(ProfileOutcome::kDuplicateName, kMessageDuplicateName,
                  "another profile is named " + name);
  }
  ProfileEntry& entry = data.entries[static_cast<std::size_t>(selected)];
  const std::string path = EntryPath(entry);
  // The file's own copy of the name is updated only when the file is readable; a damaged file is
  // left for the next load to deal with rather than replaced by a bare name.
  Json::Value document = store_.ReadJson(path);
  if (document.isObject()) {
    document["profilename"] = name;
    if (store_.WriteJson(path, document) != 0) return WriteFailed(path);
  }
  entry.name = name;
  // The profile file is written before the list, so if the list write fails the file already
  // carries the new name.
  if (WriteList(data) != 0) return WriteFailed(ListFilePath());
  Mirror(data);
  return Done(selected);
}

ProfileResult ProfileList::ResetProfile() {
  if (folder_.empty()) return NoFolder();
  const FolderLock lock(FolderLock::InFolder(folder_));
  ListData data = ReadList();
  Mirror(data);
  const int selected = SelectedIn(data);
  if (selected < 0) return NothingDone("no profile is selected");
  Json::Value factory = store_.ReadJson(factoryPath_);
  // Without the factory profile there is nothing to reset to: the user's file stays.
  if (!factory.isObject()) return Refused(factoryPath_ + " cannot be read");
  const ProfileEntry& entry = data.entries[static_cast<std::size_t>(selected)];
  const std::string path = EntryPath(entry);
  // The reset keeps the entry's name and identifier, so the list does not change.
  factory["profilename"] = entry.name;
  factory["profileUUID"] = entry.uuid;
  // For a headset, the custom EQ members of the first Device section survive the reset. Only
  // members present in the current file are copied, and the Device list and its first section are
  // created in the factory copy if missing.
  if (deviceType_ == kHeadsetDeviceType) {
    const Json::Value current = store_.ReadJson(path);
    const Json::Value& section = json::Element(json::Member(current, "Device"), 0);
    for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
      const Json::Value& kept = json::Member(section, key);
      if (kept.isNull()) continue;
      profile_json::ObjectElement(profile_json::ArrayMember(factory, "Device"), 0)[key] = kept;
    }
  }
  if (store_.WriteJson(path, factory) != 0) return WriteFailed(path);
  // currentChanged tells the caller that the contents of the current profile were replaced.
  return Done(selected, true);
}

}  // namespace skarvel
