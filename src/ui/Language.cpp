/*
 * Keeps a map from language keys to texts and applies it to widget trees. Translate records each
 * control's original text, tooltip, placeholder and combo items as keys in dynamic properties the
 * first time it sees them. Later calls reuse those properties, so switching languages and calling
 * Translate again retranslates everything. SetTextKey, SetToolTipKey and SetLiteralText change one
 * control's recorded key or mark its text as literal. ShowText and ControlText cover the
 * text-bearing widget classes.
 */
#include "ui/Language.h"

#include <json/json.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVariant>

#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"
#include "ui/Skin.h"

namespace skarvel::ui {
namespace {

// Names of the dynamic properties stored on each widget; Translate and the setters must agree on
// them.
constexpr const char* kTextKey = "textKey";
constexpr const char* kToolTipKey = "toolTipKey";
constexpr const char* kLiteral = "_literalText";
constexpr const char* kPlaceholderKey = "placeholderKey";
constexpr const char* kItemKeys = "itemKeys";

// Members whose values are not strings are skipped. The texts are replaced as a whole, not merged,
// and only when at least one string was found. A failed or empty load therefore leaves the
// previous language in place.
bool LoadTexts(const Json::Value& root, std::map<QString, QString>& texts) {
  if (!root.isObject()) return false;
  std::map<QString, QString> loaded;
  for (const std::string& key : root.getMemberNames()) {
    const Json::Value& v = root[key];
    if (!v.isString()) continue;
    loaded[QString::fromStdString(key)] = QString::fromStdString(v.asString());
  }
  if (loaded.empty()) return false;
  texts = std::move(loaded);
  return true;
}

// Edits hold what the user typed, not keys.
bool TakesKeyText(const QWidget* w) {
  // Combo boxes are left out here because their items are keyed separately below.
  return qobject_cast<const QAbstractButton*>(w) != nullptr ||
         qobject_cast<const QLabel*>(w) != nullptr || qobject_cast<const QGroupBox*>(w) != nullptr;
}

}  // namespace

// A name rejected by IsPlainFileName returns false before any file is read.
bool Language::Load(const std::string& fileName) {
  if (!IsPlainFileName(fileName)) return false;
  const std::string path = SkinFolder().toStdString() + "lang/" + fileName;
  return LoadTexts(JsonFileStore().ReadJson(path), texts_);
}

bool Language::LoadFromJson(const std::string& json) {
  return LoadTexts(JsonFileStore::ParseJson(json), texts_);
}

// A missing key shows itself, so a key such as "ok_text" with no entry is displayed as "ok_text".
QString Language::Text(const QString& key) const {
  const auto it = texts_.find(key);
  return it == texts_.end() ? key : it->second;
}

bool Language::Has(const QString& key) const {
  return texts_.count(key) != 0;
}

QString Language::ControlText(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  return {};
}

// There is no combo-box branch, so a combo's text cannot be set here. Widgets of other classes are
// left unchanged.
void Language::ShowText(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
  } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
    t->setPlainText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(text);
  }
}

// Walks the root first and then all of its descendants. Controls marked literal skip only their
// text; their placeholder, combo items and tooltip are still translated.
void Language::Translate(QWidget* root) const {
  if (root == nullptr) return;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (!w->property(kLiteral).toBool()) {
      QVariant key = w->property(kTextKey);
      // Empty text is not recorded, so a control that is blank now gets a key at a later Translate
      // once it has text.
      if (!key.isValid() && TakesKeyText(w)) {
        const QString text = ControlText(w);
        if (!text.isEmpty()) {
          w->setProperty(kTextKey, text);
          key = text;
        }
      }
      if (key.isValid()) ShowText(w, Text(key.toString()));
    }
    // Every edit's placeholder (line, text and plain-text edits alike) is a key.
    if (const QVariant shown = w->property("placeholderText"); shown.isValid()) {
      QVariant placeholder = w->property(kPlaceholderKey);
      if (!placeholder.isValid() && !shown.toString().isEmpty()) {
        placeholder = shown;
        w->setProperty(kPlaceholderKey, placeholder);
      }
      if (placeholder.isValid()) w->setProperty("placeholderText", Text(placeholder.toString()));
    }
    // The items a layout gives a list are keys too; items the program adds later are its own.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      QVariant keys = w->property(kItemKeys);
      if (!keys.isValid()) {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        keys = list;
        w->setProperty(kItemKeys, keys);
      }
      const QStringList list = keys.toStringList();
      for (int i = 0; i < combo->count() && i < list.size(); ++i) {
        combo->setItemText(i, Text(list[i]));
      }
    }
    QVariant tip = w->property(kToolTipKey);
    if (!tip.isValid() && !w->toolTip().isEmpty()) {
      w->setProperty(kToolTipKey, w->toolTip());
      tip = w->toolTip();
    }
    if (tip.isValid()) w->setToolTip(Text(tip.toString()));
  }
}

// Clearing the literal flag lets later Translate calls retranslate this control with the new key.
void Language::SetTextKey(QWidget* control, const QString& key) const {
  if (control == nullptr) return;
  control->setProperty(kLiteral, QVariant());
  control->setProperty(kTextKey, key);
  ShowText(control, Text(key));
}

void Language::SetToolTipKey(QWidget* control, const QString& key) const {
  if (control == nullptr) return;
  control->setProperty(kToolTipKey, key);
  control->setToolTip(Text(key));
}

// The text key is cleared and the literal flag set, so Translate never overwrites this text; the
// control's tooltip is still translated.
void Language::SetLiteralText(QWidget* control, const QString& text) {
  if (control == nullptr) return;
  control->setProperty(kTextKey, QVariant());
  control->setProperty(kLiteral, true);
  ShowText(control, text);
}

}  // namespace skarvel::ui
