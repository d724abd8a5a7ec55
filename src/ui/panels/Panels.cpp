#include "ui/panels/Panels.h"

#include <memory>

#include "ui/DevicePage.h"

namespace skarvel::ui {

void AddPanels(DevicePage& page, DeviceKind kind, PanelHost& host) {
  (void)page;
  (void)kind;
  (void)host;
}

}  // namespace skarvel::ui
