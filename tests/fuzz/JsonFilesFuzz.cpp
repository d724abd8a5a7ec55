// Every JSON file the program reads, damaged in every way: the fuzz input becomes the file, in a
// scratch home made afresh for every input, and the program's own code reads it the way the
// window and skarvelctl do (the file's class directly, or a skarvelctl command line over the
// virtual devices for the files only a device reads).
//
// Input: one byte choosing the file (kScenarios, by its remainder; the quotient picks a variant
// where a file has several, such as the device kind), then the file's bytes.
//
// What must hold, besides no crash, no undefined behaviour, no leak and no hang: nothing is
// written outside the scratch home (the factory data included); a file the program could not use
// and replaced is kept as its name + ".bad" (CheckDamagedFileKept), except where the program
// says otherwise: the demo state file is never replaced when it could not be loaded, and the
// key-slot map, the program's own record of the device, is replaced by a readable map; what the
// program wrote reads back (CheckWrittenFiles).
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/LanguageSettings.h"
#include "audio/EmulatedAudioConfLib.h"
#include "cli/Cli.h"
#include "devices/KeyTableWriter.h"
#include "lighting/LightLists.h"
#include "macros/MacroLibrary.h"
#include "platform/DataPaths.h"
#include "profiles/Hs6533Profiledata.h"
#include "profiles/KeyboardProfiledata.h"
#include "profiles/MouseProfiledata.h"
#include "profiles/ProfileFiles.h"
#include "profiles/ProfileList.h"
#include "shoot/ShootPatterns.h"
#include "sim/DemoState.h"
#include "sim/StateFile.h"
#include "sim/VirtualBus.h"
#include "update/UpdateSettings.h"

namespace skarvel::fuzz {
namespace {

struct Kind {
  const char* folder;  // the user data folder's name, also the factory profile's
  const char* word;    // skarvelctl's name of the kind
};
constexpr std::array<Kind, 4> kKinds = {{
    {"mouse", "mouse"},
    {"keyboard", "keyboard"},
    {"MousePad", "mousepad"},
    {"HD", "headset"},
}};

// A fixed creation time: identifiers and guids do not depend on when the input runs.
WallClock FixedClock() {
  return [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
}

struct Input {
  unsigned variant = 0;
  std::string bytes;
};

void CheckUnchanged(const std::string& path, const std::string& original) {
  std::string now;
  SKARVEL_FUZZ_CHECK(ReadFile(path, now) && now == original, path + " was changed by a reader");
}

// A command line over freshly plugged virtual devices.
void RunCli(const std::vector<std::string>& line) {
  sim::VirtualBus bus;
  bus.PlugAll();
  const WatchedRun watched;
  std::ostringstream out, err;
  const int code = cli::RunCliOnBus(bus, line, out, err);
  ShowRun(line, code, out.str(), err.str());
  SKARVEL_FUZZ_CHECK(code >= cli::ExitCode::kOk && code <= cli::ExitCode::kNotConnected,
                     "skarvelctl ended with exit code " + std::to_string(code));
}

// A profile list naming one profile, "fuzz", whose file the input becomes.
std::string PlantProfile(const Kind& kind, const std::string& bytes) {
  const std::string folder = UserDataFolder(kind.folder);
  WriteFile(folder + std::string(kProfileListFileName),
            "{ \"profilelist\" : [ { \"profilename\" : \"fuzz\", \"profileUUID\" : \"fuzz\" } ],"
            " \"profileselect\" : 0 }\n");
  const std::string path = ProfileFilePath(folder, "fuzz");
  WriteFile(path, bytes);
  return path;
}

// ---- the files ----

void ProfileListFile(const Input& in) {
  const Kind& kind = kKinds[in.variant % kKinds.size()];
  const std::string folder = UserDataFolder(kind.folder);
  const std::string path = folder + std::string(kProfileListFileName);
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    ProfileList list(FixedClock());
    list.SetPaths(folder, FactoryProfilePath(kind.folder));
    list.LoadList();
    list.ProfileCount();
    list.CopyProfile();
    list.RenameProfile("renamed");
    list.DeleteProfile();
  }
  CheckDamagedFileKept(path, in.bytes);
}

void ReadProfile(CBasicProfiledata& profile) {
  profile.GetKeyList();
  profile.GetLightInfo();
  profile.GetAudioLightInfo();
  profile.GetLightList();
  profile.LoadLightConfig(profile.GetLightConfigPath());
  profile.GetLedEffects();
  profile.GetLightPresets();
  profile.GetScratchKeyList();
}

void ProfileFile(const Input& in) {
  const Kind& kind = kKinds[in.variant % kKinds.size()];
  const std::string path = PlantProfile(kind, in.bytes);
  {
    const WatchedRun watched;
    CMouseProfiledata mouse;
    CKeyboardProfiledata keyboard;
    CHs6533Profiledata headset;
    CBasicProfiledata basic;
    CBasicProfiledata* profile = &basic;
    if (kind.word == std::string("mouse")) profile = &mouse;
    if (kind.word == std::string("keyboard")) profile = &keyboard;
    if (kind.word == std::string("headset")) profile = &headset;
    profile->SetDefaultPath(FactoryProfilePath(kind.folder));
    profile->SetProfilePath(path);
    profile->SetLightConfigPath(LightPresetListPath(kind.folder));
    profile->LoadSection(path);
    ReadProfile(*profile);
    mouse.GetDpiStages();
    mouse.GetMouseSystemStages();
    mouse.GetCorrectInfo();
    keyboard.GetSystemStages();
    keyboard.GetCustomColours(keyboard.GetCustomGroup(), 126);
    headset.GetSystemSetStages();
    headset.GetEqBands(0);
    headset.GetCustomEqBands(0);
    headset.GetCustomEqNames();
    profile->LoadScratchSection(path);
    profile->SetKeyList(profile->GetKeyList());
    profile->Save();
    // The same bytes as a file the user imports into another kind's list, which is then
    // exported again.
    const Kind& other = kKinds[(in.variant + 1) % kKinds.size()];
    ProfileList list(FixedClock());
    list.SetPaths(UserDataFolder(other.folder), FactoryProfilePath(other.folder));
    list.LoadList();
    list.ImportProfile(path);
    list.ExportProfile(HomeFolder() + "exported.Json");
  }
  CheckDamagedFileKept(path, in.bytes);
}

void MacroListFile(const Input& in) {
  const Kind& kind = kKinds[in.variant % 2];
  const std::string folder = UserDataFolder(kind.folder);
  MacroLibrary library(FixedClock());
  library.SetFolder(folder);
  const std::string path = library.ListFilePath();
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    library.LoadList();
    library.names();
    for (int i = 0; i < static_cast<int>(library.size()) && i < 8; ++i) library.LoadEvents(i);
    library.CreateMacro();
    library.Reread(0);
    library.RenameMacro(0, "renamed");
  }
  CheckDamagedFileKept(path, in.bytes);
}

void MacroEventFile(const Input& in) {
  const Kind& kind = kKinds[in.variant % 2];
  const std::string folder = UserDataFolder(kind.folder);
  WriteFile(folder + "macro.config",
            "{ \"MacroInfo\" : [ { \"MacroName\" : \"fuzz\", \"Guid\" : \"fuzz\" } ] }\n");
  const std::string path = folder + "fuzz.mac";
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    MacroLibrary library(FixedClock());
    library.SetFolder(folder);
    library.LoadList();
    library.LoadEvents(0);
    KeyTableWriter::ReadEventFile(path);
    library.ExportMacro(0, folder + "exported.mac");
    library.ImportMacro(path);
  }
  CheckUnchanged(path, in.bytes);
}

void RecoilPatternFile(const Input& in) {
  const int gun = static_cast<int>(in.variant % kShootGunCount);
  const std::string folder = UserDataFolder("mouse");
  ShootPatternFiles files;
  files.SetUserFolder(folder);
  files.SetFactoryFolder(FactoryDataFolder());
  const std::string path = files.UserPatternPath(gun);
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    files.InitPatterns();
    files.SelectGun(gun);
    files.SelectBullet(static_cast<int>(in.variant / kShootGunCount));
    const Bullet bullet = files.ShowBullet();
    files.SaveBullet(bullet);
    files.ImportPattern(path);
    KeyTableWriter::ReadEventFile(path);
  }
  CheckDamagedFileKept(path, in.bytes);
}

void DemoStateFileScenario(const Input& in) {
  const std::string path = HomeFolder() + "demo-state.json";
  WriteFile(path, in.bytes);
  bool loaded = false;
  {
    const WatchedRun watched;
    sim::VirtualBus bus;
    sim::MemorySet memory;
    sim::LoadStateFile(path, memory);
    sim::DemoStateFile state(path);
    loaded = state.Load(bus);
    audio::EmulatedAudioConfLib library;
    state.RestoreAudio(library);
    state.Save(bus, &library);
  }
  if (!loaded) CheckUnchanged(path, in.bytes);
}

void DemoStateThroughCli(const Input& in) {
  const std::string path = HomeFolder() + "demo-state.json";
  WriteFile(path, in.bytes);
  const Kind& kind = kKinds[in.variant % kKinds.size()];
  RunCli({"--demo=" + path, kind.word, "light", "mode=1"});
  std::string now;
  if (!ReadFile(path, now) || now == in.bytes) return;
  // Replaced: only a state that loads may be replaced, and by one that loads.
  sim::VirtualBus bus;
  SKARVEL_FUZZ_CHECK(bus.LoadState(path),
                     "the demo state file was replaced by one that does not load");
  const std::string original = HomeFolder() + "original-state.json";
  WriteFile(original, in.bytes);
  SKARVEL_FUZZ_CHECK(bus.LoadState(original),
                     "a demo state file that could not be loaded was replaced");
}

void SettingsFile(const Input& in) {
  const std::string path = SettingsFilePath();
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    update::UpdateServiceUrl();
    const std::string languages = FactoryDataFolder() + "Language.config";
    app::ReadLanguageIndex(languages, "de_DE");
    app::StoreLanguageId(app::kDefaultLanguageId);
  }
  CheckDamagedFileKept(path, in.bytes);
}

void LanguageListFile(const Input& in) {
  const std::string path = FactoryDataFolder() + "Language.config";
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    app::ReadLanguageList(path);
    app::ReadLanguageIndex(path, in.variant % 2 ? "zh_CN" : "C");
  }
  CheckUnchanged(path, in.bytes);
  RestoreFactoryFile("Language.config");
}

void LightListFiles(const Input& in) {
  const Kind& kind = kKinds[in.variant % kKinds.size()];
  // The variant's second choice: the factory mode list, the user's presets or the macro list.
  const unsigned which = (in.variant / kKinds.size()) % 3;
  LightFilePaths paths;
  paths.defaultLight = FactoryDataFolder() + std::string(kDefaultLightFileName);
  paths.presetList = LightPresetListPath(kind.folder);
  paths.macroList = UserDataFolder(kind.folder) + "macro.config";
  const std::string path =
      which == 0 ? paths.defaultLight : which == 1 ? paths.presetList : paths.macroList;
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    for (int model = 0; model < 4; ++model) {
      DeviceLightLists lists;
      ReadLightLists(paths, model, lists);
    }
    CBasicProfiledata profile;
    profile.SetLightConfigPath(paths.presetList);
    profile.LoadLightConfig(paths.presetList);
    profile.GetLightPresets();
  }
  CheckUnchanged(path, in.bytes);
  if (which == 0) RestoreFactoryFile(std::string(kDefaultLightFileName));
}

void FactoryProfileFile(const Input& in) {
  const Kind& kind = kKinds[in.variant % kKinds.size()];
  const std::string name = std::string(kind.folder) + std::string(kProfileFileExtension);
  const std::string path = FactoryDataFolder() + name;
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    ProfileList list(FixedClock());
    list.SetPaths(UserDataFolder(kind.folder), path);
    list.LoadList();
    list.AddProfile();
    list.ResetProfile();
    CBasicProfiledata profile;
    profile.SetDefaultPath(path);
    profile.LoadSection(list.CurrentProfilePath());
    ReadProfile(profile);
  }
  CheckUnchanged(path, in.bytes);
  RestoreFactoryFile(name);
}

// Files only a connected device reads: through skarvelctl.
void KeySlotMapFile(const Input& in) {
  const Kind& kind = kKinds[in.variant % 2];
  const std::string path =
      UserDataFolder(kind.folder) + std::string(KeyTableWriter::kSlotMapFileName);
  WriteFile(path, in.bytes);
  RunCli({kind.word, "apply"});
  std::string now;
  if (!ReadFile(path, now) || now == in.bytes) return;
  SKARVEL_FUZZ_CHECK(JsonFileStore::ParseJson(now).isObject(),
                     "the key-slot map was replaced by something unreadable");
}

void DeviceProfileFile(const Input& in) {
  const Kind& kind = kKinds[in.variant % kKinds.size()];
  const std::string path = PlantProfile(kind, in.bytes);
  RunCli({kind.word, "light", "mode=1"});
  CheckDamagedFileKept(path, in.bytes);
}

void DeviceUserFile(const Input& in) {
  // The variant chooses the kind and the file: the profile list or the light presets (read),
  // the macro list (macros sent), a recoil pattern (patterns sent).
  const unsigned which = (in.variant / kKinds.size()) % 4;
  const std::size_t kinds = which < 2 ? kKinds.size() : which == 2 ? 2 : 1;
  const Kind& kind = kKinds[in.variant % kinds];
  const std::string folder = UserDataFolder(kind.folder);
  std::string path;
  std::vector<std::string> line;
  switch (which) {
    case 0:
      path = folder + std::string(kProfileListFileName);
      line = {kind.word, "read"};
      break;
    case 1:
      path = LightPresetListPath(kind.folder);
      line = {kind.word, "read"};
      break;
    case 2:
      path = folder + "macro.config";
      line = {kind.word, "macro", "write"};
      break;
    default:
      path = folder + ShootPatternFileName(static_cast<int>(in.variant % kShootGunCount));
      line = {"mouse", "recoil", "write"};
      break;
  }
  WriteFile(path, in.bytes);
  RunCli(line);
  if (which == 1) {
    CheckUnchanged(path, in.bytes);
  } else {
    CheckDamagedFileKept(path, in.bytes);
  }
}

// A light effect file, named by the "Guid" of the chosen preset of the light preset list.
void LightEffectFile(const Input& in) {
  const Kind& kind = kKinds[in.variant % kKinds.size()];
  const std::string presets = LightPresetListPath(kind.folder);
  const std::string preset = "[ { \"Guid\" : \"fuzz\", \"LightName\" : \"fuzz\" } ]";
  WriteFile(presets, "{ \"LightInfo\" : [ " + preset + ", " + preset + ", " + preset + ", " +
                         preset + " ] }\n");
  const std::string path = FolderOfPath(presets) + "fuzz" + std::string(kLightEffectFileExtension);
  WriteFile(path, in.bytes);
  {
    const WatchedRun watched;
    CBasicProfiledata profile;
    profile.SetLightConfigPath(presets);
    profile.LoadLightConfig(presets);
    profile.SetLightInfo(LightInfoRecord{});
    profile.GetLedEffects();
  }
  CheckUnchanged(path, in.bytes);
}

using Scenario = void (*)(const Input&);
constexpr Scenario kScenarios[] = {
    ProfileListFile,   ProfileFile,        MacroListFile,     MacroEventFile,
    RecoilPatternFile, DemoStateFileScenario, SettingsFile,   LanguageListFile,
    LightListFiles,    FactoryProfileFile, KeySlotMapFile,    DeviceProfileFile,
    DemoStateThroughCli, DeviceUserFile,  LightEffectFile,
};
constexpr unsigned kScenarioCount = sizeof kScenarios / sizeof kScenarios[0];

}  // namespace
}  // namespace skarvel::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skarvel::fuzz::Setup(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace skarvel::fuzz;
  if (size == 0) return 0;
  Input in;
  in.variant = data[0] / kScenarioCount;
  in.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  ResetHome();
  kScenarios[data[0] % kScenarioCount](in);
  CheckWrittenFiles(in.bytes);
  return 0;
}
