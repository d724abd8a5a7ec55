// The skin: layout files, pictures and the system's own control classes.
//
// Layouts are Qt Designer .ui files under the program data folder's "skin/". A layout is named as
// the window code names it: a resource name ("XML_MAIN", "XML_MSG") or a file name
// ("AboutWnd.xml", "XML\\CustomControlXML\\DeviceOption.xml"); SkinLayoutPath maps it to its file.
// The system's own control classes (CDeviceKeyButtonUI, CSelectPanelUI, ...) are made by the
// loader from their class name in the .ui file; panel placeholders ("DeviceProfileUI",
// "LightSetControlUI", ...) are filled with the controls of their panel's layout file.
//
// Pictures are named relative to the skin folder ("power/powered.png"), or as a full path (a
// picture file the user chose); some controls take the skin's image descriptions
// ("file='power/powered.png' source='0,0,10,10'").
//
// Threads: UI thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QRect>
#include <QString>
#include <QUiLoader>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace skarvel::ui {

// The skin folder, ending with '/'.
QString SkinFolder();

// The .ui file of a layout name (see above). Empty when the name could leave the skin folder.
QString SkinLayoutPath(std::string_view layoutName);

// Pictures of the skin are named by their PNG name (or a full path); a picture drawn as SVG sits
// beside that name as "<name>.svg" and is taken instead. Raster pictures may have "@2x" and
// "@3x" copies for larger sizes. Relative names with ".." are refused; pictures are cached.
//
// The file a picture name stands for; empty when there is none.
QString SkinPicturePath(const QString& name);
// The picture at its own size (one pixel for each of its units); null when it cannot be loaded.
QPixmap SkinImage(const QString& name);
// The picture drawn at exactly `pixels` device pixels.
QPixmap SkinImageAt(const QString& name, QSize pixels);
// Paints the parts of `picture` (a copy at the widget's pixel size, with its device pixel ratio)
// that lie in `areas`, each dirty rectangle on its own: a repaint of many small areas (the keys
// of a preview) then blends only those, and never one span large enough to wake Qt's painting
// threads.
void PaintAreas(QPainter& painter, const QPixmap& picture, const QRegion& areas);
// The picture at its own size in device-independent pixels but with as many more pixels as the
// window's scale needs (SetPictureRatio: its scale times the screen's pixel ratio, at most 3),
// for widgets that stretch it (labels, backgrounds).
QPixmap SkinImageSharp(const QString& name);
void SetPictureRatio(double ratio);
// An icon sharp at any size (an SVG is drawn for the size asked).
QIcon SkinIcon(const QString& name);
void AddSkinIcon(QIcon& icon, const QString& name, QIcon::Mode mode, QIcon::State state);

// A skin image description: "file='a.png' source='l,t,r,b'" or a bare name.
struct ImageDescription {
  QString file;
  std::optional<QRect> source;
};
ImageDescription ParseImageDescription(const QString& description);

// Shows the pictures a layout names in its dynamic properties: "iconimage" and
// "iconimage_selected" (a button's icon, normal and checked), "image" (a label's picture) and
// "bkimage" (a container's or button's background; the system's own controls that declare the
// property paint it themselves). SkinLoader::Load does it for every layout it builds.
void ApplySkinPictures(QWidget* root);

// Gives a widget a background picture (a skin picture or a full path) stretched to its size, or
// none (an empty name). A picture that cannot be loaded changes nothing: false then.
bool SetBackgroundPicture(QWidget* widget, const QString& picture);
// Gives a widget a plain background colour in place of any picture.
void SetBackgroundColour(QWidget* widget, QColor colour);

// Finds a control by name (case-insensitive) in `root` and its children, `root` included.
QWidget* FindControl(const QWidget* root, QStringView name);
template <typename T>
T* FindControlAs(const QWidget* root, QStringView name) {
  return qobject_cast<T*>(FindControl(root, name));
}

class SkinLoader : public QUiLoader {
 public:
  using Factory = std::function<QWidget*(QWidget* parent)>;

  SkinLoader();

  // Registers a class the .ui files name (the system's own controls; the window's page classes).
  void RegisterClass(const QString& className, Factory factory);

  // Builds a layout. The result belongs to `parent` (when given); nullptr when the file is missing
  // or not a layout. A failure is written to the diagnostics once per layout.
  QWidget* Load(std::string_view layoutName, QWidget* parent = nullptr);

 protected:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;

 private:
  std::map<QString, Factory> factories_;
};

// Registers the system's own controls (CDeviceKeyButtonUI, CSelectPanelUI, CCircleProgressUI,
// CDeviceOptionUI, CMpDevicePowerUI, CHandImgButtonUI, CHandImgSelectButtonUI, CRedioMacroButtonUI,
// CAudioRecordUI) with a loader. Defined with the controls.
void RegisterCustomControls(SkinLoader& loader);

}  // namespace skarvel::ui
