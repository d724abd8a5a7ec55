// The dispatcher's name rules, shared by the window and its tests.
#pragma once

#include <QString>
#include <optional>

namespace skarvel::app {

struct IndexedName {
  QString prefix;  // up to and including the last '_'
  int number = 0;  // the leading decimal digits after it (with an optional sign); 0 without
};

// Repeated controls are named with "_" and a decimal index ("DPI_slider_3"). None when the name
// has no '_'.
std::optional<IndexedName> SplitIndexedName(const QString& name);

// Control names are compared without regard to case.
bool SameName(const QString& a, const char* b);

}  // namespace skarvel::app
