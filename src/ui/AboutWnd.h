// CAboutWnd: the about window, built from the skin layout "AboutWnd.xml". It shows the program's
// version after the language's "software_rev_text" in "software_ver_label" and has the caption
// buttons of the window ("closebtn", "minbtn", "maxbtn" and "restorebtn", of which the last two
// take turns as the window is maximised and restored).
//
// The main window opens it with the version text and its language, keeps a QPointer to it and
// calls Retranslate after a language change. The window deletes itself when it is closed; closing
// it (by its button or by the window manager) closes only this window.
//
// Threads: UI thread only.
#pragma once

#include <QString>
#include <QWidget>

namespace skarvel::ui {

class Language;

class CAboutWnd : public QWidget {
  Q_OBJECT

 public:
  // `language` belongs to the caller and must outlive the window (it may be null).
  CAboutWnd(QWidget* owner, const QString& version, const Language* language);

  // Shows every text again in the language's current texts.
  void Retranslate();
  QString Version() const { return version_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void ShowVersion();
  void ShowCaptionButtons();

  QString version_;
  const Language* language_;
};

}  // namespace skarvel::ui
