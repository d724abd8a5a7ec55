// Texts of the window in the user's language.
//
// A language file (skin/lang/<file>, named by DefaultData/Language.config) is one JSON object that
// maps language keys to texts. Controls are written in the skin with keys as their texts and
// tooltips; Translate remembers each control's keys (the properties "textKey" and "toolTipKey")
// and shows the current language's texts, so that a later language change can translate them
// again. A key the file does not have is shown as it is. Edits' placeholder texts and the items a
// layout gives a combo box are keys too (kept in "placeholderKey" and "itemKeys"); code that
// refills a combo box clears "itemKeys" (or sets its own) so that old keys do not rename its items.
//
// Threads: UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <string>

namespace skarvel::ui {

class Language {
 public:
  // Loads a language file of the skin's "lang/" folder (a plain file name). False, and the texts
  // kept as they were, when the file is missing or not a JSON object of texts.
  bool Load(const std::string& fileName);
  // Loads texts from a JSON document already read (tests, fall-backs).
  bool LoadFromJson(const std::string& json);

  // The text of `key`; the key itself when the language has none.
  QString Text(const QString& key) const;
  bool Has(const QString& key) const;

  // Takes the texts and tooltips of `root`'s tree as keys (the first time a control is seen) and
  // shows them in the current language.
  void Translate(QWidget* root) const;

  // Gives one control a key as its text (or tooltip) and shows it translated.
  void SetTextKey(QWidget* control, const QString& key) const;
  void SetToolTipKey(QWidget* control, const QString& key) const;
  // A literal text: shown as it is and never translated again.
  static void SetLiteralText(QWidget* control, const QString& text);

  // The text a control shows, for any of the text-bearing widget classes.
  static QString ControlText(const QWidget* control);

 private:
  static void ShowText(QWidget* control, const QString& text);

  std::map<QString, QString> texts_;
};

}  // namespace skarvel::ui
