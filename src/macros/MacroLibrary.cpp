/*
 * Keeps the macro list file and the in-memory `entries_` in step. LoadList reads the document into
 * `list_` and builds one entry per array element. Create, rename, delete and import each take the
 * folder lock and reread the list first, so they work on what is on disk. Each builds a new
 * document and a copied entry vector and hands both to CommitList, which adopts them only after
 * the write succeeds. Event files are reached only through EventFilePath, and `selected_` follows
 * its macro across rereads by matching guid and name.
 */
#include "macros/MacroLibrary.h"

#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "profiles/ProfileFiles.h"

namespace skarvel {
namespace {

constexpr const char* kMacroInfo = "MacroInfo";
constexpr const char* kMacroName = "MacroName";
constexpr const char* kGuid = "Guid";

// Only 'A'..'Z' fold, so non-ASCII bytes compare exactly and the result does not depend on the
// locale.
char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names compare as the list always has: ASCII letters without regard to case, everything else
// byte for byte.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // Folding never changes length, so texts of different sizes can never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Empty text passes the loop untouched and counts as blank, so RenameMacro answers kBlank for "".
bool IsBlankText(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
  }
  return true;
}

// Any error while checking, such as a permission failure, counts as the file not existing.
bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

MacroLibrary::MacroLibrary(WallClock clock) : guids_(std::move(clock)) {}

void MacroLibrary::SetFolder(const std::string& path) {
  folder_ = path;
  // An empty path stays empty, so the list and event paths become bare file names relative to the
  // working directory.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

void MacroLibrary::LoadList() {
  const DocumentRead read = ReadDocumentForRewrite(store_, ListFilePath());
  const Json::Value& info = json::Member(read.document, kMacroInfo);
  // A "MacroInfo" member that is present but is not an array also marks the list damaged, so
  // CommitList keeps the file aside before overwriting it.
  listDamaged_ = read.damaged || !(info.isNull() || info.isArray());
  // ListDocument reads `list_`, so the raw document has to be stored before it is normalised on
  // the next line.
  list_ = read.document;
  list_ = ListDocument();
  entries_.clear();
  selected_ = -1;
  const Json::Value& macros = list_[kMacroInfo];
  // Every element yields one entry, object or not, so entry i always matches array position i.
  for (Json::ArrayIndex i = 0; i < macros.size(); ++i) {
    entries_.push_back({json::AsString(json::Member(macros[i], kMacroName)),
                        json::AsString(json::Member(macros[i], kGuid))});
  }
}

Json::Value MacroLibrary::ListDocument() const {
  // Members of the list object that this code does not know are carried into every rewrite; a
  // non-object document starts over as an empty object.
  Json::Value document = list_.isObject() ? list_ : Json::Value(Json::objectValue);
  if (!json::Member(document, kMacroInfo).isArray()) document[kMacroInfo] = Json::arrayValue;
  return document;
}

std::vector<std::string> MacroLibrary::names() const {
  std::vector<std::string> result;
  result.reserve(entries_.size());
  for (const MacroInfoEntry& entry : entries_) result.push_back(entry.name);
  return result;
}

void MacroLibrary::Select(int index) {
  selected_ = IsIndex(index) ? index : -1;
}

int MacroLibrary::Reread(int index) {
  // A match needs both guid and name, so a macro renamed by another program since the last read
  // counts as gone and gives -1.
  const auto positionOf = [this](const MacroInfoEntry& wanted) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].guid == wanted.guid && entries_[i].name == wanted.name) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  const bool hadIndex = IsIndex(index);
  // Both entries are copied now because LoadList replaces `entries_`.
  const MacroInfoEntry wanted = hadIndex ? entries_[static_cast<std::size_t>(index)]
                                         : MacroInfoEntry{};
  const MacroInfoEntry chosen = IsIndex(selected_) ? entries_[static_cast<std::size_t>(selected_)]
                                                   : MacroInfoEntry{};
  const bool hadChoice = IsIndex(selected_);
  // A list that is there but cannot be read as a file says nothing new: the list stays as read.
  std::error_code error;
  const auto type = std::filesystem::status(ListFilePath(), error).type();
  // With the error code set, a failed status reports a type other than regular or not_found, so an
  // unreadable path leaves the list and selection as they were and `index` is returned unchanged.
  if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found) {
    return hadIndex ? index : -1;
  }
  LoadList();
  // The macro chosen before stays chosen where it stands now.
  if (hadChoice) selected_ = positionOf(chosen);
  // For example, if another program deleted entry 0, the macro that stood at 3 is found at 2 and 2
  // is returned.
  return hadIndex ? positionOf(wanted) : -1;
}

bool MacroLibrary::NameTaken(const std::string& name) const {
  for (const MacroInfoEntry& entry : entries_) {
    if (SameNameIgnoringCase(entry.name, name)) return true;
  }
  return false;
}

bool MacroLibrary::GuidTaken(const std::string& guid) const {
  for (const MacroInfoEntry& entry : entries_) {
    if (entry.guid == guid) return true;
  }
  // An existing event file also blocks a guid, so a leftover ".mac" is never taken over by a new
  // macro.
  return FileExists(folder_ + guid + ".mac");
}

std::string MacroLibrary::NewGuid() {
  // GuidTaken is the test that decides whether a candidate guid is free.
  return guids_.Next([this](const std::string& guid) { return GuidTaken(guid); });
}

bool MacroLibrary::CommitList(const Json::Value& document, std::vector<MacroInfoEntry> entries) {
  // What could not be read is kept aside before the first write replaces it.
  if (listDamaged_) {
    // The damaged copy is kept once; the flag is cleared even when the following write fails.
    KeepDamagedCopy(ListFilePath());
    listDamaged_ = false;
  }
  // On failure nothing below runs, so `list_` and `entries_` keep their earlier values.
  if (store_.WriteJson(ListFilePath(), document) != 0) {
    DiagLine("macro list not written: " + ListFilePath());
    return false;
  }
  list_ = document;
  entries_ = std::move(entries);
  return true;
}

bool MacroLibrary::AppendEntry(const MacroInfoEntry& entry) {
  Json::Value document = ListDocument();
  Json::Value element(Json::objectValue);
  element[kMacroName] = entry.name;
  element[kGuid] = entry.guid;
  document[kMacroInfo].append(element);
  // Working on a copy leaves `entries_` unchanged if the write fails.
  std::vector<MacroInfoEntry> entries = entries_;
  entries.push_back(entry);
  if (!CommitList(document, std::move(entries))) return false;
  selected_ = static_cast<int>(entries_.size()) - 1;
  return true;
}

std::string MacroLibrary::CreateMacro() {
  // Another program may have changed the list since it was read: it is read again under the
  // folder's lock, and the new macro goes onto that list.
  const FolderLock lock(FolderLock::InFolder(folder_));
  Reread(-1);
  // The limit is checked against the list as it is on disk after the reread.
  if (entries_.size() >= kMaxMacros) return {};
  std::string name;
  // For example, with "macro_1" and "MACRO_2" in the list, n=1 and n=2 are taken (ignoring case),
  // so the name is "macro_3".
  for (int n = 1; name.empty() || NameTaken(name); ++n) name = "macro_" + std::to_string(n);

  const MacroInfoEntry entry{name, NewGuid()};
  // An empty guid means none was free.
  if (entry.guid.empty() || !AppendEntry(entry)) return {};
  return name;
}

RenameOutcome MacroLibrary::RenameMacro(int index, const std::string& text) {
  // `index` is checked against the list as last read; Reread then maps it to its position in the
  // list on disk.
  if (!IsIndex(index)) return RenameOutcome::kFailed;
  if (IsBlankText(text)) return RenameOutcome::kBlank;
  const FolderLock lock(FolderLock::InFolder(folder_));
  index = Reread(index);
  if (index < 0) return RenameOutcome::kFailed;
  // The check includes the macro being renamed, so renaming it to its own name in any case gives
  // kDuplicate.
  if (NameTaken(text)) return RenameOutcome::kDuplicate;

  Json::Value document = ListDocument();
  // The index is valid here because the reread built one entry per element of this same array.
  Json::Value& element = document[kMacroInfo][static_cast<Json::ArrayIndex>(index)];
  // An element that was not an object cannot take a name; it becomes an entry of its own.
  if (!element.isObject()) element = Json::Value(Json::objectValue);
  element[kMacroName] = text;
  std::vector<MacroInfoEntry> entries = entries_;
  entries[static_cast<std::size_t>(index)].name = text;
  return CommitList(document, std::move(entries)) ? RenameOutcome::kRenamed
                                                  : RenameOutcome::kFailed;
}

bool MacroLibrary::DeleteMacro(int index) {
  if (!IsIndex(index)) return false;
  const FolderLock lock(FolderLock::InFolder(folder_));
  // Keys are repaired by position: the macro must still stand where it stood.
  if (Reread(index) != index) return false;
  // The event path and guid are taken before the entry is erased below.
  const std::string eventFile = EventFilePath(index);
  const std::string guid = entries_[static_cast<std::size_t>(index)].guid;

  const Json::Value document = ListDocument();
  Json::Value rewritten = document;
  rewritten[kMacroInfo] = Json::arrayValue;
  const Json::Value& info = document[kMacroInfo];
  for (Json::ArrayIndex i = 0; i < info.size(); ++i) {
    // The remaining elements keep their order, so every macro after `index` moves down by one;
    // this is the shift that MacroKeyRepair renumbers.
    if (i != static_cast<Json::ArrayIndex>(index)) rewritten[kMacroInfo].append(info[i]);
  }
  std::vector<MacroInfoEntry> entries = entries_;
  entries.erase(entries.begin() + index);
  // The list goes first: a list that still names the macro must keep its events.
  if (!CommitList(rewritten, std::move(entries))) return false;
  selected_ = -1;

  // A hand-edited list can give two entries one guid; the survivor keeps the file.
  bool shared = false;
  for (const MacroInfoEntry& entry : entries_) shared = shared || entry.guid == guid;
  // The result of unlink is ignored; a file left behind still blocks its guid through GuidTaken.
  if (!eventFile.empty() && !shared) ::unlink(eventFile.c_str());
  return true;
}

std::string MacroLibrary::EventFilePath(int index) const {
  if (!IsIndex(index)) return {};
  const std::string& guid = entries_[static_cast<std::size_t>(index)].guid;
  const std::string fileName = guid + ".mac";
  // A guid read from the list becomes a path only when it is a plain file name.
  if (guid.empty() || !IsPlainFileName(fileName)) return {};
  return folder_ + fileName;
}

std::vector<MacroEvent> MacroLibrary::LoadEvents(int index) const {
  const std::string path = EventFilePath(index);
  if (path.empty()) return {};
  // At most kMaxEvents events are taken from the document.
  return EventsFromDocument(store_.ReadJson(path), kMaxEvents);
}

bool MacroLibrary::SaveEvents(int index, const std::vector<MacroEvent>& events) {
  const std::string path = EventFilePath(index);
  // Lists longer than kMaxEvents are refused, so every file written can be read back whole.
  if (path.empty() || events.size() > kMaxEvents) return false;
  const MacroInfoEntry& entry = entries_[static_cast<std::size_t>(index)];
  Json::Value document(Json::objectValue);
  document[kMacroName] = entry.name;
  document[kGuid] = entry.guid;
  Json::Value& list = document["Events"] = Json::arrayValue;
  for (const MacroEvent& event : events) list.append(EventToJson(event));
  document["Version"] = kMacroFileVersion;
  return store_.WriteJson(path, document) == 0;
}

std::string MacroLibrary::ImportMacro(const std::string& path) {
  const FolderLock lock(FolderLock::InFolder(folder_));
  Reread(-1);
  if (entries_.size() >= kMaxMacros) return {};
  std::string bytes;
  if (!JsonFileStore::ReadFileBytes(path, bytes)) {
    DiagLine("macro import: cannot read " + path);
    return {};
  }
  // For example, "/a/b/jump.mac" gives "jump"; the suffix accumulates, so when "jump" and "jump_1"
  // are both taken the name becomes "jump_1_2".
  std::string name = std::filesystem::path(path).stem().string();
  for (int n = 1; NameTaken(name); ++n) name += "_" + std::to_string(n);

  const MacroInfoEntry entry{name, NewGuid()};
  if (entry.guid.empty()) return {};
  const std::string eventFile = folder_ + entry.guid + ".mac";
  // The event file is written before the list entry, so the list never names a macro whose
  // imported bytes are missing.
  if (!JsonFileStore::ReplaceFileBytes(eventFile, bytes)) return {};

  // If the list cannot be written, the new event file is removed again.
  if (!AppendEntry(entry)) {
    ::unlink(eventFile.c_str());
    return {};
  }
  return name;
}

bool MacroLibrary::ExportMacro(int index, const std::string& path) const {
  const std::string eventFile = EventFilePath(index);
  if (eventFile.empty() || path.empty()) return false;
  std::string bytes;
  if (!JsonFileStore::ReadFileBytes(eventFile, bytes)) return false;
  // The bytes are copied unchanged, so an exported file can be imported as it is.
  return JsonFileStore::ReplaceFileBytes(path, bytes);
}

}  // namespace skarvel
