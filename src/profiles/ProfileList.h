// The user's profiles of one device kind: the list file "ProfileList.ini" (a JSON document) in the
// kind's user data folder, one profile file per entry (folder + identifier + ".Json"), and the
// operations on them: select, add, delete, copy, import, export, rename, reset.
//
// The profile panel of a device page and the command-line tool share this class; it shows
// nothing itself. Every operation reports a ProfileResult: what happened, the language key of the
// message to show (if any), a plain reason for refusals, and whether the current profile changed
// so that the caller must load it into the device and send it.
//
// The list file, not this object, holds the list: it is read again before every change and written
// after it. Entries are checked as they are read: an entry whose identifier is not a plain file
// name, or repeats an earlier one, is left out, so no file is ever read, written or deleted outside
// the folder or shared by two entries. Files are replaced only by complete writes; a file that
// could not be used is kept as name + ".bad" before it is replaced. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

#include "profiles/JsonFileStore.h"
#include "profiles/ProfileIdentifier.h"

namespace skarvel {

struct ProfileEntry {
  std::string name;  // "profilename", shown to the user
  std::string uuid;  // "profileUUID", the profile file's name without extension

  friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

enum class ProfileOutcome {
  kDone,
  kNothingDone,    // the operation's condition did not hold (no selection, last profile, ...)
  kLimitReached,   // adding: the kind already has the most profiles a list may get by adding
  kDuplicateName,  // renaming: another profile has the name
  kBlankName,      // renaming: the name is empty or white space
  kRefused,        // a file was refused (import, export, reset); see the reason
  kWriteFailed,    // a file could not be written; files on disk are as they were before
};

struct ProfileResult {
  ProfileOutcome outcome = ProfileOutcome::kNothingDone;
  std::string messageKey;       // "message_text_N" to show, empty when nothing is shown
  std::string reason;           // why it was not done, for the command-line tool and diagnostics
  bool currentChanged = false;  // another profile is current, or its file changed: load and send
  int index = -1;               // position of the profile concerned

  bool ok() const { return outcome == ProfileOutcome::kDone; }
  // 1 done, 2 blank name, 0 anything else (what renaming answers to the panel).
  int Code() const;
};

inline constexpr int kMaxProfilesByAdding = 50;
inline constexpr int32_t kHeadsetDeviceType = 7;
inline constexpr std::string_view kMessageDuplicateName = "message_text_5";
inline constexpr std::string_view kMessageBlankName = "message_text_25";
// A chosen profile file could not be used (import, export) or the factory profile is unreadable.
inline constexpr std::string_view kMessageFileRefused = "message_text_40";
// A profile file or the profile list could not be written.
inline constexpr std::string_view kMessageWriteFailed = "message_text_41";

class ProfileList {
 public:
  // `clock` makes the identifiers; the system clock when not given.
  explicit ProfileList(WallClock clock = {});

  // The device type number of the catalogue (7 is the headset).
  void SetDeviceType(int32_t type) { deviceType_ = type; }
  int32_t DeviceType() const { return deviceType_; }
  // The kind's user data folder (a '/' is added when missing) and its factory profile file.
  void SetPaths(const std::string& folder, const std::string& factoryPath);
  const std::string& Folder() const { return folder_; }
  std::string ListFilePath() const;

  // Reads the list and selects its stored selection (the first profile when that is outside the
  // list). An empty, missing or unusable list is rebuilt from the profile files in the folder;
  // without any, it gets "profile1", a copy of the factory profile.
  ProfileResult LoadList();
  // Takes the list as another program left it, writing nothing: its entries, and its stored
  // selection as the current profile. A list that is empty or unusable is passed over (LoadList
  // repairs it). True when the entries or the current profile changed.
  bool FollowFile();
  // Makes entry `index` the current profile and stores the choice.
  ProfileResult SelectProfile(int index);

  // The identifier of the current profile; empty before LoadList.
  const std::string& GetCurrentUuid() const { return currentUuid_; }
  // The current profile's file; empty before LoadList.
  std::string CurrentProfilePath() const;
  // Position of the current profile, or -1.
  int SelectedIndex() const { return selected_; }
  // The list as last read or written, in order (what the drop-down list shows).
  const std::vector<ProfileEntry>& Entries() const { return entries_; }

  // Reads the list file again and returns its number of entries; ProfilePath answers from that
  // reading (used to walk every profile of the kind).
  int ProfileCount();
  // The file of entry `index` of the last ProfileCount, or empty when there is no such entry.
  std::string ProfilePath(int index) const;

  // Adds "profile<k>" (the smallest k not taken, ignoring case) as a copy of the factory profile
  // and makes it current. Not done with 50 or more profiles.
  ProfileResult AddProfile();
  // Deletes the current profile and its file; the one before it (or the first) becomes current.
  // Not done with fewer than two profiles.
  ProfileResult DeleteProfile();
  // Adds "<name> copy" (" copy" again while taken) as a copy of the current profile's file.
  ProfileResult CopyProfile();
  // Adds the profile file at `path` under its base name ("(k)" appended while taken) and a new
  // identifier. Refused when the file cannot be read, is not JSON, or is not a profile (an object
  // with "profilename", "profileUUID" and a "Device" list). Nothing of the file decides where
  // anything is written.
  ProfileResult ImportProfile(const std::string& path);
  // Writes the current profile's file unchanged to `path`.
  ProfileResult ExportProfile(const std::string& path);
  // Renames the current profile. Blank names and names of other profiles (ignoring case) are
  // refused with their messages.
  ProfileResult RenameProfile(const std::string& name);
  // Replaces the current profile's file by the factory profile under the same name and identifier.
  // A headset keeps its custom equalisers. Refused when the factory profile cannot be read.
  ProfileResult ResetProfile();

 private:
  struct ListData {
    std::vector<ProfileEntry> entries;
    int select = 0;
    bool damaged = false;  // the file held something that had to be dropped
  };

  ListData ReadList() const;
  int WriteList(ListData& data) const;
  std::vector<ProfileEntry> RecoverEntries() const;
  std::string EntryPath(const ProfileEntry& entry) const;
  int SelectedIn(const ListData& data) const;
  std::string NewIdentifier(const ListData& data);
  ProfileResult SelectIn(ListData& data, int index);
  ProfileResult AddEntry(ListData& data, ProfileEntry entry, Json::Value document);
  void Mirror(const ListData& data);

  int32_t deviceType_ = 0;
  std::string folder_;
  std::string factoryPath_;
  std::string currentUuid_;
  int selected_ = -1;
  std::vector<ProfileEntry> entries_;
  std::vector<ProfileEntry> scratch_;
  JsonFileStore store_;
  IdentifierSource identifiers_;
};

}  // namespace skarvel
