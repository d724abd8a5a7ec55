// Where the program's files live on Linux.
//
// User data: $XDG_DATA_HOME (default ~/.local/share) + "Skarvel QX400-RGB" + a kind folder
// ("mouse", "keyboard", "MousePad", "HD"). Settings: $XDG_CONFIG_HOME (default ~/.config) + the
// same product folder. Program data (the "DefaultData", "skin" and "Font" folders):
// $SKARVEL_DATA_DIR when set, else beside the executable (the build tree), else ../share/skarvel
// from it (an installation). Every folder path returned here ends with '/'. Folders are created
// when asked for.
#pragma once

#include <string>
#include <string_view>

namespace skarvel {

inline constexpr std::string_view kProductFolder = "Skarvel QX400-RGB";

// $XDG_DATA_HOME/Skarvel QX400-RGB/, created when missing.
std::string UserDataRoot();

// The user data folder of one kind, created (with every level above it) on every call. A kind
// name that is empty or could leave the data root ("/", "..") yields the data root itself.
std::string UserDataFolder(std::string_view kindName);

// $XDG_CONFIG_HOME/Skarvel QX400-RGB/, created when missing.
std::string ConfigFolder();

// $XDG_CACHE_HOME/Skarvel QX400-RGB/UpdateData/, where update files are downloaded (created by
// the download).
std::string UpdateDownloadFolder();

// The program's settings: one JSON object whose members belong to the parts that use them
// (the language choice, the update service address).
inline constexpr std::string_view kSettingsFileName = "settings.json";
// ConfigFolder() + kSettingsFileName.
std::string SettingsFilePath();

// The user's runtime folder, ending with '/': $XDG_RUNTIME_DIR when it is an absolute path to a
// folder of this user, else /tmp/skarvel-<uid>/ (created, and used only when it is a private
// folder of this user). Empty when neither can be used.
std::string RuntimeFolder();

// The folder that holds "DefaultData", "skin" and "Font".
std::string ProgramDataDir();

// ProgramDataDir() + "DefaultData/".
std::string FactoryDataFolder();

// True when `name` is a plain file name: not empty, no '/', no NUL, not "." or "..". Names that
// come from files or users are checked with this before they are joined to a folder.
bool IsPlainFileName(std::string_view name);

}  // namespace skarvel
