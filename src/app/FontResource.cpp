/*
 * Reads the program's font files from its data folder into memory and registers them with Qt's
 * font database for this process only. FontResource owns one registration id; it drops that id
 * before each Load and in its destructor. ProgramFonts keeps one FontResource per row of
 * kProgramFontFiles, so fonts_[i] always pairs with row i, which LoadAll, LoadFace and
 * RegisterFaceSubstitutions depend on. Once files are loaded, each face name is mapped onto the
 * family its file really contains. FontTable turns an id into a QFont with the shared face and the
 * screen scale, and SetFontFace makes that table's default font the application font.
 */
#include "app/FontResource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace skarvel::app {
namespace {

// The font database lives in the GUI application; without one there is nothing to register in.
bool HaveGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Font paths are written with either separator; none may climb out of the program folder.
bool ToSafeRelativePath(const QString& relativePath, QString& out) {
  // Backslashes become slashes before any check, so "Font\..\x" is caught as "Font/../x"; empty
  // segments such as those of "Font//a.ttf" are let through.
  out = relativePath;
  out.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (out.isEmpty() || out.startsWith(QLatin1Char('/'))) return false;
  for (const QString& part : out.split(QLatin1Char('/'))) {
    if (part == QLatin1String("..")) return false;
  }
  return true;
}

// The whole of a regular file of 1 to kMaxFontFileSize bytes. O_NONBLOCK keeps a FIFO put in
// the font's place from blocking the start of the program.
bool ReadFontFile(const QString& path, QByteArray& bytes) {
  const QByteArray native = path.toLocal8Bit();
  // O_CLOEXEC keeps the descriptor out of any child process the program starts.
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  // The size is checked before the buffer is resized, so the allocation never goes past
  // kMaxFontFileSize.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            info.st_size <= FontResource::kMaxFontFileSize;
  if (ok) {
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype got = 0;
    // read may return fewer bytes than asked; the loop retries on EINTR, and an early end (0) or
    // an error stops it, which then fails the size check below.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    ok = got == bytes.size();
  }
  ::close(fd);
  // On failure the caller never sees a partly filled buffer.
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace

FontResource::FontResource(QString programDataDir) : folder_(std::move(programDataDir)) {
  // The slash lets folder_ + relative form a path; an empty folder stays empty, so the relative
  // path then resolves against the working directory.
  if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
}

FontResource::~FontResource() {
  Unload();
}

bool FontResource::Load(const QString& relativePath) {
  // Unloading first means a failed Load leaves no font registered, not the previous one.
  Unload();
  QString relative;
  if (!HaveGuiApplication() || !ToSafeRelativePath(relativePath, relative)) return false;
  QByteArray bytes;
  if (!ReadFontFile(folder_ + relative, bytes)) return false;
  fontId_ = QFontDatabase::addApplicationFontFromData(bytes);
  // Qt returns -1 for data it rejects; fontId_ then stays negative and IsLoaded is false.
  if (fontId_ < 0) return false;
  relativePath_ = relative;
  return true;
}

void FontResource::Unload() {
  // Without a GUI application there is no database to remove from, so the id is only forgotten.
  if (fontId_ >= 0 && HaveGuiApplication()) QFontDatabase::removeApplicationFont(fontId_);
  fontId_ = -1;
  relativePath_.clear();
}

QStringList FontResource::Families() const {
  if (fontId_ < 0 || !HaveGuiApplication()) return {};
  return QFontDatabase::applicationFontFamilies(fontId_);
}

ProgramFonts::ProgramFonts(const QString& programDataDir) {
  // One resource per table row, in table order, so the indexes of fonts_ and kProgramFontFiles
  // match.
  for (std::size_t i = 0; i < std::size(kProgramFontFiles); ++i) {
    fonts_.push_back(std::make_unique<FontResource>(programDataDir));
  }
}

ProgramFonts::~ProgramFonts() {
  UnloadAll();
}

int ProgramFonts::LoadAll() {
  int loaded = 0;
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i]->Load(FromView(kProgramFontFiles[i].relativePath))) ++loaded;
  }
  return loaded;
}

bool ProgramFonts::LoadFace(std::string_view face) {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (kProgramFontFiles[i].face != face) continue;
    // An already loaded face is neither reloaded nor registered again.
    if (fonts_[i]->IsLoaded()) return true;
    if (!fonts_[i]->Load(FromView(kProgramFontFiles[i].relativePath))) return false;
    // Substitutions are made again for every loaded face, not only the new one.
    RegisterFaceSubstitutions(*this);
    return true;
  }
  return false;
}

void ProgramFonts::UnloadAll() {
  for (auto it = fonts_.rbegin(); it != fonts_.rend(); ++it) (*it)->Unload();
}

QString FamilyForFace(const QString& face, const QStringList& families) {
  QString best;
  for (const QString& family : families) {
    // Of families "Noto Sans" and "Noto Sans CJK TC", face "Noto Sans CJK TC Regular" starts with
    // both; the longer one wins.
    if (face.startsWith(family, Qt::CaseInsensitive) && family.size() > best.size()) {
      best = family;
    }
  }
  if (best.isEmpty() && !families.isEmpty()) best = families.front();
  return best;
}

void RegisterFaceSubstitutions(const ProgramFonts& fonts) {
  for (std::size_t i = 0; i < fonts.Fonts().size(); ++i) {
    const FontResource& font = *fonts.Fonts()[i];
    if (!font.IsLoaded()) continue;
    const QString face = FromView(kProgramFontFiles[i].face);
    const QString family = FamilyForFace(face, font.Families());
    // A file whose family already carries the face's name needs no substitute.
    if (family.isEmpty() || family.compare(face, Qt::CaseInsensitive) == 0) continue;
    // Removing first keeps repeated calls from piling up several substitutes for one face.
    QFont::removeSubstitutions(face);
    QFont::insertSubstitution(face, family);
  }
}

const std::vector<FontTable::Entry>& FontTable::Entries() {
  static const std::vector<Entry> kEntries = {
      {kDefaultFontId, 11, false, false},
      {0, 15, false, false},
      {1, 14, false, true},
      {2, 18, false, false},
      {3, 30, false, false},
      {4, 16, false, false},
      {5, 20, false, false},
      {6, 22, false, false},
      {7, 14, false, false},
      {8, 12, false, false},
      {9, 10, false, false},
      {10, 10, false, false},
      {11, 28, false, false},
      {50, 18, true, false},
  };
  return kEntries;
}

void FontTable::SetDpi(double dpi) {
  // A dpi of 144 gives 1.5; 1000 gives 10.4, clamped to 8; 0, a negative value or NaN gives 1.
  scale_ = (std::isfinite(dpi) && dpi > 0.0) ? std::clamp(dpi / 96.0, kMinScale, kMaxScale) : 1.0;
}

QFont FontTable::FontForId(int id) const {
  const std::vector<Entry>& entries = Entries();
  // An id missing from the table keeps the first entry, the default font; table ids are distinct,
  // so at most one entry matches.
  const Entry* chosen = &entries.front();
  for (const Entry& entry : entries) {
    if (entry.id == id) chosen = &entry;
  }
  QFont font;
  if (!face_.isEmpty()) font.setFamily(face_);
  // Id 3 (30 px) at scale 1.5 gives 45 px; the floor of 1 keeps a tiny scale from giving a zero
  // size.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(chosen->size * scale_))));
  font.setBold(chosen->bold);
  font.setUnderline(chosen->underline);
  return font;
}

void SetFontFace(FontTable& table, const QString& face) {
  table.SetFontFace(face);
  // Without a GUI application only the table takes the face.
  if (HaveGuiApplication()) {
    QGuiApplication::setFont(table.FontForId(FontTable::kDefaultFontId));
  }
}

}  // namespace skarvel::app
