// CHandImgSelectButtonUI: a button showing part of a picture larger than itself ("handimage");
// the user pans the picture by dragging with the button held. The visible part (the source
// rectangle, the button's size at most) starts at the picture's top left corner and never leaves
// the picture. "cursor" names the pointer shown over the button ("hand", "sizeall", ...).
//
// Threads: UI thread only.
#pragma once

#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>

namespace skarvel::ui {

class CHandImgSelectButtonUI : public QPushButton {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "HandImgSelectButton")
  Q_PROPERTY(QString handimage READ HandImage WRITE SetHandImage)
  // Hides QWidget's own cursor property: the layouts name the pointer by a word.
  Q_PROPERTY(QString cursor READ CursorName WRITE SetCursorName)

 public:
  static constexpr const char* kClassName = "HandImgSelectButton";

  explicit CHandImgSelectButtonUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }

  QString HandImage() const { return handImage_; }
  void SetHandImage(const QString& image);
  QString CursorName() const { return cursorName_; }
  // Unknown names leave the pointer as it is.
  void SetCursorName(const QString& name);

  QSize PictureSize() const { return pictureSize_; }
  // The visible part of the picture (picture coordinates); empty without a picture.
  QRect SourceRect() const { return source_; }
  // How the picture is drawn: "file='<name>'", followed by " source='l,t,r,b'" while the picture
  // is larger than the button.
  QString ImageDescriptionText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool Pans() const;
  void PlaceSource(QPoint topLeft);

  QString handImage_, cursorName_;
  QSize pictureSize_;
  QRect source_;
  bool dragging_ = false;
  QPoint last_;
};

}  // namespace skarvel::ui
