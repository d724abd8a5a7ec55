// The dispatcher's name rules, shared by the window and its tests.
#pragma once

#include "ui/IndexedName.h"

namespace skarvel::app {

using ui::IndexedName;
using ui::SameName;
using ui::SplitIndexedName;

}  // namespace skarvel::app
