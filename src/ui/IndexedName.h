// The skin's name rules: repeated controls are named with "_" and a decimal index
// ("DPI_slider_3"), and names compare without regard to case.
#pragma once

#include <QString>
#include <optional>

namespace skarvel::ui {

struct IndexedName {
  QString prefix;  // up to and including the last '_'
  int number = 0;  // the leading decimal digits after it (with an optional sign); 0 without
};

// None when the name has no '_'.
std::optional<IndexedName> SplitIndexedName(const QString& name);

bool SameName(const QString& a, const char* b);

}  // namespace skarvel::ui
