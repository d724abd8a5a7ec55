// CTarvelLightBlockDevice: the lighting side that the mouse pad and the headset share. Both keep
// their lighting in one 21-byte block of the device's configuration memory (LightImage.h) and
// preview it with the same modes (LightPreview.h); the headset adds its audio side and its LED
// reports on top (devices/headset/).
//
// What it does for its classes:
//   - the profile: loading the current file (the factory file, saving and the load guard are
//     the base's), applying it to the model (a class that keeps more of the profile overrides
//     TakeModelFromSection and calls this one first), the mode codes and lists of
//     "default_light.json" (LoadLightPresets);
//   - the block: ReadProfileBlock (and ReadConfigFromDevice with message 0x0D00),
//     WriteProfileBlock, and ApplyLight, the store-and-send of a new light record;
//   - the lighting thread's effect and pace over the image.
// The class is used like its base (TarvelUSBDevice.h): the same owner sequence, the same
// threads. Everything not marked otherwise runs on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/TarvelUSBDevice.h"
#include "devices/mousepad/LightImage.h"
#include "devices/mousepad/LightPreview.h"
#include "lighting/LightLists.h"
#include "profiles/BasicProfiledata.h"

namespace skarvel {

// The macro list file these kinds read macro names from.
inline constexpr std::string_view kPadMacroListFileName = "dulvo_macro.config";

class CTarvelLightBlockDevice : public CTarvelUSBDevice, public LightBlock {
 public:
  // `kind` is the class's type code (3 mouse pad, 7 headset); the kind's row of the catalogue
  // gives the defaults of the identity (kind name, model index, LED count, light file base),
  // which the owner may set again.
  CTarvelLightBlockDevice(hid::HidBackend& backend, DeviceView* view, uint16_t kind,
                          std::unique_ptr<CBasicProfiledata> profile);
  ~CTarvelLightBlockDevice() override;
  DeviceCapabilities Offers() override { return {.lightBlock = this, .directLighting = this}; }

  // ---- overrides ----

  // The profile's light record into currentLight and the image, its light effect file steps
  // into the preview, and the record onto the light panel.
  void ApplyProfileToModel() override;
  // Reads the block back and tells the window the device's profile number (message 0x0D00,
  // sent and waited for), also when nothing could be read. Returns ReadProfileBlock's result.
  int ReadConfigFromDevice() override;
  // The current profile file (user data folder + profileFileName + ".Json", created from the
  // factory profile when it lacks the section) into the model. 1 loaded from the user's file;
  // 0 when there is no usable file name (the factory settings are then the model, and nothing
  // is saved until a profile file is loaded).
  int LoadProfile() override;
  // The light panel and the mode lists.
  void RefreshPanels() override;
  // Sends the block (the image with its effect code and inverted speed) to configuration
  // memory at args.profile x 64: BeginConfig, WriteConfig of 21 bytes, EndConfig; nothing while
  // the channel is closed. Returns 1 whatever the device answered (LastBlockWriteResult tells).
  int WriteProfileBlock(const ProfileBlockArgs& args) override;
  // Mode codes and names from "default_light.json" for the model index, the user's light
  // presets and the macro names of "dulvo_macro.config"; shown on the light panel.
  void LoadLightPresets() override;
  // The "profilename" of the current profile file (empty when it has none), also before the
  // profile is loaded.
  std::string ProfileName() override;
  // The mode codes are read again for the new model.
  void SelectModelIndex(int index) override;
  // Stores the record as currentLight and into the profile (not yet saved).
  void SetLightInfo(const LightInfoRecord& record) override;
  // Binds the light panel: the mode lists.
  void BuildPage() override;

  // ---- lighting block ----

  // Reads the block back into the image: the light-hold flag is cleared; when the channel is
  // open, configuration byte 0 gives the profile number p and 26 bytes at p x 25 the block,
  // whose effect code and speed are translated back. The profile is not changed. 1 read; 0 with
  // the channel closed; a failing read's code otherwise. Unless it returns 1 the image is as it
  // was.
  int ReadProfileBlock();

  // Store-and-send of a light record (the light panel's edits, the command-line tool's light
  // settings): loads the current profile if it never was, clears the light-hold flag, stores the
  // record (SetLightInfo), saves the profile, applies it to the model and sends the block of
  // profile 0.
  //   1  stored, saved and taken by the device;
  //   0  nothing sent: the channel is closed (the record is stored and saved), or the record is
  //      out of range (mode beyond the mode list, brightness or speed above 4, direction or
  //      multi-colour above 1; nothing stored);
  //   negative: the command layer's code of the failing command (the record is stored and
  //      saved), or -1 when the profile file could not be written.
  int ApplyLight(const LightInfoRecord& record);
  // The same as a store-and-send result: `sent` carries the negative results.
  SettingResult ApplyLightRecord(const LightInfoRecord& record) override;
  int LightModeCount() override { return static_cast<int>(ModeCodes().size()); }

  // What the last block write's commands came to: 1 taken, 0 not sent (channel closed),
  // negative the first failing command's code.
  int LastBlockWriteResult() const { return lastBlockWrite_.load(); }

  // ---- state ----

  LightImage Image() const;
  // The device codes of the model's modes (read from "default_light.json" on first use; empty
  // when the file has no list for the model).
  std::vector<int32_t> ModeCodes();
  CBasicProfiledata& Profile() { return *profile_; }
  // The steps of the selected light effect file, as the preview plays them.
  std::vector<LedEffectStep> LedEffects();

 protected:
  // Runs the lighting block's commands for the image (the model's, when none is given); the
  // result as LastBlockWriteResult.
  int SendLightBlock(int profile, std::optional<LightImage> image = std::nullopt);
  // The block of the model's image with `record` as its lighting.
  int SendLightRecord(const LightInfoRecord& record, const ProfileBlockArgs& args) override;
  // Hook for the class: called when the panels are refreshed.
  virtual void RefreshKindPanels() {}

  int LightingInterval() override;
  void LightingStep() override;
  CBasicProfiledata* ProfileData() override { return profile_.get(); }
  // A class that keeps more of the profile calls this first, then takes its part.
  void TakeModelFromSection() override { ApplyProfileToModel(); }

  // Reads the mode list when it has not been read yet (the block needs the codes).
  void EnsureModeCodes();

 private:
  void SetImage(const LightImage& image);
  // Reads the model's mode list (and with `withUserLists` the user's light presets and macro
  // names) and keeps its codes.
  DeviceLightLists ReadModeLists(bool withUserLists);

  std::unique_ptr<CBasicProfiledata> profile_;

  mutable std::mutex imageMutex_;  // image_, modeCodes_
  LightImage image_{};
  std::vector<int32_t> modeCodes_;
  bool modeCodesRead_ = false;

  std::atomic<int> lastBlockWrite_{0};

  // The lighting thread's state (under AnimationLock) and the effect file (under EffectLock).
  LightPreviewState preview_;
  std::vector<LedColour> frame_;
  PreviewFilePlayer effectFile_;
  std::vector<LedEffectStep> ledEffects_;
};

}  // namespace skarvel
