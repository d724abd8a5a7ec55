/*
 * Shows a window onto the handimage picture at its natural size and lets a left drag move that
 * window, which PlaceSource keeps inside the picture. SetHandImage measures the picture and resets
 * the window to its top-left corner, resizing re-clamps it, and mouse moves shift it by the
 * pointer's travel. paintEvent loads the picture again on each paint and draws the window at the
 * button's top left.
 */
#include "ui/controls/HandImgSelectButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/Skin.h"

namespace skarvel::ui {
namespace {

struct NamedCursor {
  const char* name;
  Qt::CursorShape shape;
};
// "icon" has no shape of its own here and maps to the arrow.
constexpr NamedCursor kCursors[] = {
    {"arrow", Qt::ArrowCursor},        {"ibeam", Qt::IBeamCursor},
    {"wait", Qt::WaitCursor},          {"cross", Qt::CrossCursor},
    {"uparrow", Qt::UpArrowCursor},    {"size", Qt::SizeAllCursor},
    {"icon", Qt::ArrowCursor},         {"sizenwse", Qt::SizeFDiagCursor},
    {"sizenesw", Qt::SizeBDiagCursor}, {"sizewe", Qt::SizeHorCursor},
    {"sizens", Qt::SizeVerCursor},     {"sizeall", Qt::SizeAllCursor},
    {"no", Qt::ForbiddenCursor},       {"hand", Qt::PointingHandCursor},
};

}  // namespace

CHandImgSelectButtonUI::CHandImgSelectButtonUI(QWidget* parent) : QPushButton(parent) {}

void CHandImgSelectButtonUI::SetHandImage(const QString& image) {
  handImage_ = image;
  const QPixmap picture = SkinImage(ParseImageDescription(image).file);
  // A missing picture leaves an empty size, which makes PlaceSource clear the source.
  pictureSize_ = picture.isNull() ? QSize() : picture.size();
  PlaceSource(QPoint(0, 0));
  update();
}

void CHandImgSelectButtonUI::SetCursorName(const QString& name) {
  for (const NamedCursor& c : kCursors) {
    // Matched without regard to case and stored lower-cased; an unknown name leaves both the
    // stored name and the pointer unchanged.
    if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
      cursorName_ = name.toLower();
      setCursor(c.shape);
      return;
    }
  }
}

bool CHandImgSelectButtonUI::Pans() const {
  return pictureSize_.width() > width() || pictureSize_.height() > height();
}

void CHandImgSelectButtonUI::PlaceSource(QPoint topLeft) {
  if (pictureSize_.isEmpty()) {
    source_ = QRect();
    return;
  }
  // Example: picture 400x300, button 100x100: the window is 100x100 and its left edge may run
  // 0..300, so (350,-5) becomes (300,0). A picture smaller than the button is shown whole at
  // (0,0); a zero-sized button still gets a one-pixel window.
  const QSize visible = pictureSize_.boundedTo(size().expandedTo(QSize(1, 1)));
  const int left = std::clamp(topLeft.x(), 0, pictureSize_.width() - visible.width());
  const int top = std::clamp(topLeft.y(), 0, pictureSize_.height() - visible.height());
  source_ = QRect(QPoint(left, top), visible);
}

QString CHandImgSelectButtonUI::ImageDescriptionText() const {
  const QString file = ParseImageDescription(handImage_).file;
  QString text = QStringLiteral("file='%1'").arg(file);
  // Right and bottom are written as exclusive edges: source at (300,0) of size 100x100 gives
  // "300,0,400,100".
  if (Pans() && !source_.isEmpty()) {
    text += QStringLiteral(" source='%1,%2,%3,%4'")
                .arg(source_.left())
                .arg(source_.top())
                .arg(source_.left() + source_.width())
                .arg(source_.top() + source_.height());
  }
  return text;
}

void CHandImgSelectButtonUI::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (source_.isEmpty()) return;
  const QPixmap picture = SkinImage(ParseImageDescription(handImage_).file);
  if (picture.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Target and source have the same size, so the picture is drawn unscaled.
  painter.drawPixmap(QRect(QPoint(0, 0), source_.size()), picture, source_);
}

void CHandImgSelectButtonUI::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  // Keeps the top-left but re-clamps it, so a button that grows near the picture's edge pulls the
  // window back inside.
  PlaceSource(source_.topLeft());
}

void CHandImgSelectButtonUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = true;
    last_ = event->position().toPoint();
  }
  // The base class still receives the press, so clicks behave as usual.
  QPushButton::mousePressEvent(event);
}

void CHandImgSelectButtonUI::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    const QPoint now = event->position().toPoint();
    // Dragging right by 10 pixels moves the window 10 pixels right, so the picture slides left
    // under the pointer.
    PlaceSource(source_.topLeft() + (now - last_));
    last_ = now;
    update();
  }
  QPushButton::mouseMoveEvent(event);
}

void CHandImgSelectButtonUI::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  QPushButton::mouseReleaseEvent(event);
}

}  // namespace skarvel::ui
