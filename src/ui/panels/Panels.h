// The panels each device page carries, by device kind.
#pragma once

#include "devices/catalogue/Catalogue.h"

namespace skarvel::ui {

class DevicePage;
class PanelHost;

// Builds the panels of a page of `kind` over the page's controls and adds them to the page.
void AddPanels(DevicePage& page, DeviceKind kind, PanelHost& host);

}  // namespace skarvel::ui
