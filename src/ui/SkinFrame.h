// CSkinFrame: the small window under the background button of the main window's caption, with
// the background pictures and colours to choose from, the default background and a picture of
// the user's own.
//
// It is a popup: it closes when the user clicks elsewhere or it loses the keyboard, and deletes
// itself when closed. A choice is handed to the window that opened it (Publish), which paints it;
// a preset picture and the default are also recorded in "main.ini" of the user's data folder
// (section "SKINIMAGE", keys "FLAGS" and "IMAGE"), which nothing reads back: the window starts
// with the skin's default background.
//
// Threads: UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

namespace skarvel::ui {

class Language;

// A background: a plain colour, or a picture (a skin picture's name or a full file path).
struct SkinChangedParam {
  bool useColour = false;
  uint32_t colour = 0;  // 0xAARRGGBB
  QString image;

  friend bool operator==(const SkinChangedParam&, const SkinChangedParam&) = default;
};

inline constexpr const char* kDefaultBackground = "common/background.png";

// The record of the chosen picture: FLAGS "1" with the picture, "0" with the default. False when
// the file could not be written.
bool WriteSkinRecord(const QString& iniPath, bool chosen, const QString& image);

class CSkinFrame final : public QWidget {
 public:
  struct Hooks {
    std::function<void(const SkinChangedParam&)> publish;
    // The picture file of the user's own (none when the user cancelled).
    std::function<std::optional<QString>()> askPicture;
    QString recordPath;  // "main.ini"
  };

  CSkinFrame(QWidget* owner, const Language* language, double scale, Hooks hooks);

  // Shows the frame with its right edge at the anchor's right edge and its top at its bottom.
  void ShowUnder(const QWidget* anchor);

 private:
  void OnClick(QWidget* control);

  Hooks hooks_;
};

}  // namespace skarvel::ui
