#include "ui/IndexedName.h"

#include <cstdint>

namespace skarvel::ui {

std::optional<IndexedName> SplitIndexedName(const QString& name) {
  const qsizetype cut = name.lastIndexOf('_');
  if (cut < 0) return std::nullopt;
  IndexedName out;
  out.prefix = name.left(cut + 1);
  const QString rest = name.mid(cut + 1);
  qsizetype end = 0;
  if (end < rest.size() && (rest[end] == '-' || rest[end] == '+')) ++end;
  const qsizetype digits = end;
  while (end < rest.size() && rest[end].isDigit() && rest[end].unicode() < 128) ++end;
  if (end > digits) {
    bool ok = false;
    // Too many digits for an int is not a control of ours: treat it as index 0.
    const long long v = rest.left(end).toLongLong(&ok);
    out.number = ok && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : 0;
  }
  return out;
}

bool SameName(const QString& a, const char* b) {
  return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

}  // namespace skarvel::ui
