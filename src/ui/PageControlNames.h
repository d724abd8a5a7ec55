// The skin's names of the controls the device objects reach through their view
// (devices/PageControls.h). This is the one table that ties the device layer's controls to the
// layouts; the skin's CONTROLS.md lists the same names.
#pragma once

#include <string>

#include "devices/PageControls.h"

namespace skarvel::ui {

// The name of the control, with its index behind the prefix for indexed controls
// ("DPI_slider_" + 2 is "DPI_slider_2").
std::string ControlName(ControlRef control);

}  // namespace skarvel::ui
