// The device classes skarvelctl builds, one per kind, as the window's control factory would.
#include "cli/CliSession.h"
#include "cli/Verbs.h"

namespace skarvel::cli {

DeviceManager::DeviceFactory MakeDeviceFactory(Session& session) {
  return [&session](DeviceKind kind, hid::HidBackend& backend,
                    DeviceView* view) -> std::unique_ptr<CTarvelUSBDevice> {
    return PartsOf(kind).make(session, backend, view);
  };
}

}  // namespace skarvel::cli
