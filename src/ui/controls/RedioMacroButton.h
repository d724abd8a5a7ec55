// CRedioMacroButtonUI: a plain button of the macro panel that carries the picture name
// "redioimage" for the panel to read.
//
// Threads: UI thread only.
#pragma once

#include <QPushButton>
#include <QString>

namespace skarvel::ui {

class CRedioMacroButtonUI : public QPushButton {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "RedioMacroButton")
  Q_PROPERTY(QString redioimage READ RedioImage WRITE SetRedioImage)

 public:
  static constexpr const char* kClassName = "RedioMacroButton";

  explicit CRedioMacroButtonUI(QWidget* parent = nullptr) : QPushButton(parent) {}

  QString ClassText() const { return QString::fromLatin1(kClassName); }
  QString RedioImage() const { return redioImage_; }
  void SetRedioImage(const QString& image) { redioImage_ = image; }

 private:
  QString redioImage_;
};

}  // namespace skarvel::ui
