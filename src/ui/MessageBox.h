// The message box of every user message, and the window behind it.
//
// ShowMessageBox builds CMsgWnd from the skin layout "XML_MSG" ("MessageTitle", "MessageText",
// "confirm_btn", "cancel_btn" and the caption buttons), shows it modally over its owner and
// returns 1 when the user confirmed, 0 otherwise. When the skin lacks the layout the box is
// built with the same controls by the code, so that no message is lost and the box can always
// be answered.
//
// Threads: UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

namespace skarvel::ui {

class Language;

// Buttons of the box.
inline constexpr int kMessageConfirm = 0;        // "confirm_btn" only
inline constexpr int kMessageConfirmCancel = 1;  // "cancel_btn" and "confirm_btn"

class CMsgWnd : public QDialog {
  Q_OBJECT

 public:
  // `dpi`: 48 to 192 in steps of 24; anything else is reported and 96 is used. `textIsKey`:
  // `text` is a language key. `language` may be null (texts are shown as they are).
  CMsgWnd(QWidget* owner, const QString& title, const QString& text, int dpi, bool textIsKey,
          int buttons, const Language* language);

  static bool IsValidDpi(int dpi);
  int Dpi() const { return dpi_; }
  // False when the skin had no usable "XML_MSG" and the built-in layout is shown.
  bool FromSkin() const { return fromSkin_; }

 private:
  void BuildFallback();
  void Connect(const char* name, const std::function<void()>& action);

  int dpi_ = 96;
  bool fromSkin_ = false;
};

int ShowMessageBox(QWidget* owner, const QString& title, const QString& text, int dpi,
                   bool textIsKey, int buttons, const Language* language);

// Test seam. While an answer is set, ShowMessageBox builds the box as usual but returns the
// answer instead of waiting for a user; LastMessageBoxText is the text (or key) of the last box
// either way. Tests of the windows use it; the program never sets it.
void SetMessageBoxAutoAnswer(std::optional<int> answer);
QString LastMessageBoxText();

}  // namespace skarvel::ui
