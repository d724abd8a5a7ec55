// The program's own fonts, made available to this process only, and the font table the windows
// draw their texts with.
//
// FontResource registers one font file of the program data folder with Qt's font database (from
// memory, so that nothing is installed for the user). ProgramFonts holds the four files the
// program ships, loads them in their fixed order and maps the face names the language table asks
// for onto the families those files really contain. FontTable is the set of fonts (an id, a
// size and a style each) that every window shares; all of them use one face.
//
// Fonts are registered in the QGuiApplication: without one, Load fails and Unload only forgets.
// UI thread only.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <string_view>
#include <vector>

#include "app/LanguageSettings.h"

namespace skarvel::app {

class FontResource {
 public:
  // Font files larger than this are refused: none of ours comes near it.
  static constexpr qint64 kMaxFontFileSize = 64 * 1024 * 1024;

  // `programDataDir` is the folder that holds "Font/" (ProgramDataDir()).
  explicit FontResource(QString programDataDir);
  // Unloads the font if it is still registered.
  ~FontResource();
  FontResource(const FontResource&) = delete;
  FontResource& operator=(const FontResource&) = delete;

  // Reads the whole file at `relativePath` under the program data folder and registers it. False
  // when the path would leave that folder, the file is not a regular file, is empty or larger
  // than kMaxFontFileSize, cannot be read, or is not a font Qt accepts. A second Load replaces
  // the first font.
  bool Load(const QString& relativePath);
  // Removes the registered font; harmless when none is registered.
  void Unload();

  bool IsLoaded() const { return fontId_ >= 0; }
  const QString& RelativePath() const { return relativePath_; }
  // The families of the loaded font (several for a font collection); empty when none is loaded.
  QStringList Families() const;

 private:
  QString folder_;
  QString relativePath_;
  int fontId_ = -1;
};

// The four font files of the program, in the order they are loaded, and the face name each
// stands for.
struct ProgramFontFile {
  std::string_view relativePath;
  std::string_view face;
};
inline constexpr ProgramFontFile kProgramFontFiles[] = {
    {"Font/Simplified_Chinese.ttf", kSimplifiedChineseFace},
    {"Font/Corvane-Regular.otf", kLatinFace},
    {"Font/NotoSansThai-Regular.ttf", kThaiFace},
    {"Font/NotoSansCJKtc-Regular.otf", kTraditionalChineseFace},
};

class ProgramFonts {
 public:
  explicit ProgramFonts(const QString& programDataDir);
  // Unloads in reverse order.
  ~ProgramFonts();
  ProgramFonts(const ProgramFonts&) = delete;
  ProgramFonts& operator=(const ProgramFonts&) = delete;

  // Loads every file of kProgramFontFiles in order; a file that cannot be loaded is skipped.
  // Returns how many were loaded.
  int LoadAll();
  // Loads the file of `face` (of kProgramFontFiles) unless it is loaded, and registers the face
  // substitutions again. True when the face's font is loaded.
  bool LoadFace(std::string_view face);
  void UnloadAll();
  const std::vector<std::unique_ptr<FontResource>>& Fonts() const { return fonts_; }

 private:
  std::vector<std::unique_ptr<FontResource>> fonts_;
};

// The family of `families` that best stands for `face`: the longest family that `face` begins
// with (a face "Noto Sans CJK TC Regular" in a collection of CJK families), else the first one.
// Empty when `families` is.
QString FamilyForFace(const QString& face, const QStringList& families);

// Makes each face name of kProgramFontFiles resolve to the family its loaded file contains, so
// that a font asked for by that face shows the font we ship. Faces whose file is not loaded are
// left alone.
void RegisterFaceSubstitutions(const ProgramFonts& fonts);

// The shared fonts of the windows by id: the default font and ids 0 to 11 and 50. Sizes are in
// pixels at 96 dpi and scaled with the screen.
class FontTable {
 public:
  static constexpr int kDefaultFontId = -1;
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 8.0;

  struct Entry {
    int id;
    int size;
    bool bold;
    bool underline;
  };
  static const std::vector<Entry>& Entries();

  // Every font of the table takes `face` from now on.
  void SetFontFace(const QString& face) { face_ = face; }
  const QString& Face() const { return face_; }
  // The screen's dots per inch; sizes are multiplied by dpi / 96, kept within kMinScale and
  // kMaxScale. Values that are not positive and finite keep the scale at 1.
  void SetDpi(double dpi);
  double Scale() const { return scale_; }

  // The font of `id`; the default font for an id the table does not have.
  QFont FontForId(int id) const;

 private:
  QString face_;
  double scale_ = 1.0;
};

// Gives the table `face` and makes its default font the application's default font.
void SetFontFace(FontTable& table, const QString& face);

}  // namespace skarvel::app
