// What the mouse page shows of the mouse, beyond the controls' identities (devices/PageControls.h).
#pragma once

#include <cstdint>

#include "profiles/ProfileRecords.h"

namespace skarvel::MouseControl {

// The most settings pages the page's tab layout may have.
inline constexpr int kMaxSettingsPages = 8;

// A stage's colour as the colour button shows it: opaque 0xFFRRGGBB.
constexpr uint32_t StageArgb(const DpiStage& stage) {
  return 0xFF000000u | (uint32_t{stage.StageColorR} << 16) | (uint32_t{stage.StageColorG} << 8) |
         uint32_t{stage.StageColorB};
}

}  // namespace skarvel::MouseControl
