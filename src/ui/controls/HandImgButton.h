// CHandImgButtonUI: a button that draws the picture "handimage" over its own look and raises
// "msenter" and "msleave" as the pointer comes and goes (the macro panel shows its delete
// pictures "deletenormalimage" and "deletehotimage" on those).
//
// Threads: UI thread only.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace skarvel::ui {

class CHandImgButtonUI : public QPushButton {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "HandImgButton")
  Q_PROPERTY(QString handimage READ HandImage WRITE SetHandImage)
  Q_PROPERTY(QString deletenormalimage READ DeleteNormalImage WRITE SetDeleteNormalImage)
  Q_PROPERTY(QString deletehotimage READ DeleteHotImage WRITE SetDeleteHotImage)

 public:
  static constexpr const char* kClassName = "HandImgButton";

  explicit CHandImgButtonUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }

  QString HandImage() const { return handImage_; }
  void SetHandImage(const QString& image);
  QString DeleteNormalImage() const { return deleteNormalImage_; }
  void SetDeleteNormalImage(const QString& image) { deleteNormalImage_ = image; }
  QString DeleteHotImage() const { return deleteHotImage_; }
  void SetDeleteHotImage(const QString& image) { deleteHotImage_ = image; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString handImage_, deleteNormalImage_, deleteHotImage_;
  QPixmap scaled_;
};

}  // namespace skarvel::ui
