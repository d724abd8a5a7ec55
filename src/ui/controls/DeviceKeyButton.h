// CDeviceKeyButtonUI: a key or LED of a device picture.
//
// Painted in layers: the button's own look, then (while the light overlay is on) the picture
// "lightimage" tinted with the overlay colour at the overlay alpha, so that the key looks lit
// in the colour the device shows, then the key-cap legend "keylegend", then "keysetimage" while
// `changedMark` is 0 (the key has an assignment of its own). A selected button (chosen with the
// selection panel's rubber band) carries an accent frame. A double click on an enabled button
// raises "dbclick".
//
// The overlay is set from the UI thread only (the device page hands colours over from the
// lighting thread). The tinted picture is made once per colour, size and picture, so a frame of
// lighting costs a blit per key.
//
// Threads: UI thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <cstdint>

namespace skarvel::ui {

class CDeviceKeyButtonUI : public QPushButton {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "DeviceKeyButton")
  Q_PROPERTY(QString lightimage READ LightImage WRITE SetLightImage)
  Q_PROPERTY(QString keysetimage READ KeySetImage WRITE SetKeySetImage)
  Q_PROPERTY(QString keyunsetimage READ KeyUnsetImage WRITE SetKeyUnsetImage)
  Q_PROPERTY(QString gmnametextcolor READ GmNameTextColor WRITE SetGmNameTextColor)
  Q_PROPERTY(QString keylegend READ KeyLegend WRITE SetKeyLegend)

 public:
  static constexpr const char* kClassName = "DeviceKeyButton";
  // The overlay colour is a picture colour: red + green * 256 + blue * 65536.
  static constexpr uint32_t kDefaultOverlayColour = 255;
  static constexpr int kDefaultOverlayAlpha = 200;

  explicit CDeviceKeyButtonUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }

  QString LightImage() const { return lightImage_; }
  void SetLightImage(const QString& image);
  QString KeySetImage() const { return keySetImage_; }
  void SetKeySetImage(const QString& image);
  // Accepted for the layouts' sake; they change nothing.
  QString KeyUnsetImage() const { return keyUnsetImage_; }
  void SetKeyUnsetImage(const QString& image) { keyUnsetImage_ = image; }
  QString GmNameTextColor() const { return gmNameTextColor_; }
  void SetGmNameTextColor(const QString& colour) { gmNameTextColor_ = colour; }
  QString KeyLegend() const { return keyLegend_; }
  void SetKeyLegend(const QString& legend);
  // What the key does now, shown in place of its legend (bold, underlined) while the key
  // page is open and the key does something else than its own function; empty: the legend.
  QString AssignedLegend() const { return assignedLegend_; }
  void SetAssignedLegend(const QString& text);
  // The colour the legend is drawn in: dark on a brightly lit key, light otherwise.
  QColor LegendColour() const;

  // `colour` as a picture colour, `alpha` 0..255 (values outside are clamped).
  void SetLightOverlay(uint32_t colour, int alpha, bool on);
  bool LightOverlayOn() const { return overlayOn_; }
  uint32_t OverlayColour() const { return overlayColour_; }
  int OverlayAlpha() const { return overlayAlpha_; }

  void SetChangedMark(int value);
  int ChangedMark() const { return changedMark_; }
  void SetKeyMark(int value);
  int KeyMark() const { return keyMark_; }
  void SetSelected(bool selected);
  bool IsSelected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The button's own look (its style sheet), drawn once per size and state: the light overlay
  // changes with every lighting step, the button underneath does not.
  void PaintButton(QPainter& painter);

  struct ScaledPicture {
    QString name;
    uint32_t colour = 0;
    QSize size;
    QPixmap pixmap;
  };
  const QPixmap& TintedLight(const QSize& pixels);
  const QPixmap& KeySetPicture(const QSize& pixels);

  QString lightImage_, keySetImage_, keyUnsetImage_, gmNameTextColor_, keyLegend_;
  QString assignedLegend_;
  bool overlayOn_ = false;
  uint32_t overlayColour_ = kDefaultOverlayColour;
  int overlayAlpha_ = kDefaultOverlayAlpha;
  int changedMark_ = 1;
  int keyMark_ = 0;
  bool selected_ = false;
  ScaledPicture tinted_, keySet_;
  QString maskName_;
  QPixmap button_;
  QSize buttonSize_;
  int buttonState_ = -1;
  QString buttonText_;
  QPixmap scaledMask_;  // "lightimage" at the button's size
};

// A picture colour (red + green * 256 + blue * 65536) as a QColor.
QColor PictureColourToQColor(uint32_t colour);

}  // namespace skarvel::ui
