#include "ui/Skin.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"

namespace skarvel::ui {
namespace {

// Layouts the code names by resource name rather than by file.
struct ResourceName {
  std::string_view resource;
  std::string_view file;
};
constexpr ResourceName kResources[] = {
    {"XML_MAIN", "XML/main.ui"},
    {"XML_MSG", "XML/msg.ui"},
};

// Panel placeholders of the device pages and the layout that fills each.
struct Placeholder {
  const char* className;
  std::string_view layout;
};
constexpr Placeholder kPlaceholders[] = {
    {"DeviceProfileUI", "XML\\CustomControlXML\\DeviceProfile.xml"},
    {"LightSetControlUI", "XML\\CustomControlXML\\LightControl.xml"},
    {"Voice6533SetControlUI", "XML\\CustomControlXML\\Voice6533Control.xml"},
    {"MagicSetControlUI", "XML\\CustomControlXML\\MagicControl.xml"},
    {"KeySetControlUI", "XML\\CustomControlXML\\KeySetControl.xml"},
    {"MacroSetControlUI", "XML\\CustomControlXML\\MacroControl.xml"},
    {"ShootKeySetControlUI", "XML\\CustomControlXML\\ShootControl.xml"},
    {"VirtualSetControlUI", "XML\\CustomControlXML\\VirtualSet.xml"},
};

void ReportOnce(const std::string& what) {
  static std::set<std::string> reported;
  if (reported.insert(what).second) DiagLine(what);
}

}  // namespace

QString SkinFolder() {
  return QString::fromStdString(ProgramDataDir()) + QStringLiteral("skin/");
}

QString SkinLayoutPath(std::string_view layoutName) {
  for (const ResourceName& r : kResources) {
    if (r.resource == layoutName)
      return SkinFolder() + QString::fromUtf8(r.file.data(), r.file.size());
  }
  QString name = QString::fromUtf8(layoutName.data(), static_cast<qsizetype>(layoutName.size()));
  name.replace('\\', '/');
  if (name.isEmpty() || name.startsWith('/') || name.split('/').contains(QStringLiteral(".."))) {
    return {};
  }
  if (name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)) {
    name.chop(4);
    name += QStringLiteral(".ui");
  }
  if (!name.startsWith(QStringLiteral("XML/"))) name.prepend(QStringLiteral("XML/"));
  return SkinFolder() + name;
}

ImageDescription ParseImageDescription(const QString& description) {
  ImageDescription d;
  static const QRegularExpression file(QStringLiteral("file='([^']*)'"));
  static const QRegularExpression source(QStringLiteral(
      "source='\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*'"));
  const auto f = file.match(description);
  d.file = f.hasMatch() ? f.captured(1) : description.trimmed();
  const auto s = source.match(description);
  if (s.hasMatch()) {
    const int l = s.captured(1).toInt(), t = s.captured(2).toInt();
    const int r = s.captured(3).toInt(), b = s.captured(4).toInt();
    d.source = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
  }
  return d;
}

namespace {

// Pictures drawn where a widget stretches them (labels, backgrounds) are made this many times
// their size (SetPictureRatio): as many as the window's scale on its screen needs, at most 3.
int g_sharpRatio = 1;

// Only regular files: a FIFO or device named as a picture must not hang the window.
bool IsPictureFile(const QString& path) {
  return !path.isEmpty() && QFileInfo(path).isFile();
}

bool IsVector(const QString& path) {
  return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

// An SVG picture drawn at exactly `pixels`; null when it cannot be read.
QPixmap RenderVector(const QString& path, QSize pixels) {
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  if (pixels.isEmpty()) pixels = renderer.defaultSize();
  if (pixels.isEmpty() || pixels.width() > 8192 || pixels.height() > 8192) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
  painter.end();
  return QPixmap::fromImage(image);
}

// The raster picture with the most pixels up to `ratio` times its size ("a@2x.png", "a@3x.png"
// beside "a.png"), and the ratio it has.
std::pair<QString, int> RasterVariant(const QString& path, double ratio) {
  const int dot = path.lastIndexOf('.');
  for (int n = std::min(3, static_cast<int>(std::ceil(ratio - 0.01))); n >= 2; --n) {
    const QString variant = path.left(dot) + QStringLiteral("@%1x").arg(n) + path.mid(dot);
    if (dot > 0 && IsPictureFile(variant)) return {variant, n};
  }
  return {path, 1};
}

QPixmap Cached(const QString& key, const std::function<QPixmap()>& make) {
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = make();
  if (!pixmap.isNull()) QPixmapCache::insert(key, pixmap);
  return pixmap;
}

}  // namespace

QString SkinPicturePath(const QString& name) {
  if (name.isEmpty()) return {};
  QString path;
  if (QDir::isAbsolutePath(name)) {
    path = name;
  } else {
    if (name.split('/').contains(QStringLiteral(".."))) return {};
    path = SkinFolder() + name;
  }
  // A picture drawn as SVG keeps the name of the PNG it replaces.
  if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
    const QString vector = path.left(path.size() - 4) + QStringLiteral(".svg");
    if (IsPictureFile(vector)) return vector;
  }
  return IsPictureFile(path) ? path : QString();
}

QPixmap SkinImage(const QString& name) {
  const QString path = SkinPicturePath(name);
  if (path.isEmpty()) return {};
  return Cached(path, [&path] {
    if (IsVector(path)) return RenderVector(path, QSize());
    QPixmap pixmap;
    pixmap.load(path);
    return pixmap;
  });
}

QPixmap SkinImageAt(const QString& name, QSize pixels) {
  const QString path = SkinPicturePath(name);
  if (path.isEmpty() || pixels.isEmpty()) return {};
  const QString key = QStringLiteral("%1@%2x%3").arg(path).arg(pixels.width()).arg(pixels.height());
  return Cached(key, [&] {
    if (IsVector(path)) return RenderVector(path, pixels);
    QPixmap natural;
    if (!natural.load(path) || natural.isNull()) return QPixmap();
    const double ratio = std::max(pixels.width() / double(natural.width()),
                                  pixels.height() / double(natural.height()));
    QPixmap source;
    if (!source.load(RasterVariant(path, ratio).first)) source = natural;
    // Qt reads "@2x" in a file name as a pixel ratio; these pixels are plain device pixels.
    QPixmap scaled = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1.0);
    return scaled;
  });
}

void SetPictureRatio(double ratio) {
  g_sharpRatio = std::clamp(static_cast<int>(std::ceil(ratio - 0.01)), 1, 3);
}

QPixmap SkinImageSharp(const QString& name) {
  const QString path = SkinPicturePath(name);
  if (path.isEmpty()) return {};
  const int sharp = g_sharpRatio;
  return Cached(path + QStringLiteral("@sharp%1").arg(sharp), [&path, sharp] {
    QPixmap pixmap;
    if (IsVector(path)) {
      const QSize natural = QSvgRenderer(path).defaultSize();
      pixmap = RenderVector(path, natural * sharp);
      pixmap.setDevicePixelRatio(sharp);
    } else {
      const auto [file, ratio] = RasterVariant(path, sharp);
      if (pixmap.load(file)) pixmap.setDevicePixelRatio(ratio);
    }
    return pixmap;
  });
}

QIcon SkinIcon(const QString& name) {
  const QString path = SkinPicturePath(name);
  return path.isEmpty() ? QIcon() : QIcon(path);
}

void AddSkinIcon(QIcon& icon, const QString& name, QIcon::Mode mode, QIcon::State state) {
  const QString path = SkinPicturePath(name);
  if (!path.isEmpty()) icon.addFile(path, QSize(), mode, state);
}

QWidget* FindControl(const QWidget* root, QStringView name) {
  if (root == nullptr || name.isEmpty()) return nullptr;
  if (root->objectName().compare(name, Qt::CaseInsensitive) == 0) {
    return const_cast<QWidget*>(root);
  }
  // Exact match first (the common case, and cheap); then without regard to case.
  const QString wanted = name.toString();
  if (auto* exact = root->findChild<QWidget*>(wanted)) return exact;
  for (QWidget* child : root->findChildren<QWidget*>()) {
    if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

SkinLoader::SkinLoader() {
  setWorkingDirectory(QDir(SkinFolder()));
  for (const Placeholder& p : kPlaceholders) {
    const std::string_view layout = p.layout;
    factories_[QString::fromLatin1(p.className)] = [this, layout](QWidget* parent) {
      auto* holder = new QWidget(parent);
      auto* box = new QVBoxLayout(holder);
      box->setContentsMargins(0, 0, 0, 0);
      // A loader is busy with one form at a time: the panel's file gets a loader of its own.
      SkinLoader nested;
      nested.factories_ = factories_;
      if (QWidget* panel = nested.Load(layout, holder)) box->addWidget(panel);
      return holder;
    };
  }
}

void SkinLoader::RegisterClass(const QString& className, Factory factory) {
  factories_[className] = std::move(factory);
}

namespace {

// Paints a widget's background picture, stretched to the widget, from a copy scaled once per
// size: the window repaints small parts of itself many times a second (the device previews),
// and scaling the picture for each of them would cost more than everything else it paints.
class BackgroundPainter : public QObject {
 public:
  static constexpr const char* kName = "_backgroundPainter";
  BackgroundPainter(QWidget* widget, QPixmap picture)
      : QObject(widget), picture_(std::move(picture)) {
    setObjectName(QLatin1String(kName));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (scaled_.size() != widget->size() * widget->devicePixelRatioF()) {
      scaled_ = picture_.scaled(widget->size() * widget->devicePixelRatioF(), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
      scaled_.setDevicePixelRatio(widget->devicePixelRatioF());
    }
    // Only the part being repainted: the previews repaint small areas, and blending the whole
    // picture for each of them keeps Qt's painting threads busy.
    // Only the parts being repainted: the previews repaint small areas.
    QPainter painter(widget);
    PaintAreas(painter, scaled_, static_cast<QPaintEvent*>(event)->region());
    return false;  // the widget's own painting (its style sheet's border and frame) follows
  }

 private:
  QPixmap picture_;
  QPixmap scaled_;
};

}  // namespace

namespace {

// Paints `pixmap` stretched over the widget's background from now on; a null one leaves the
// widget its style sheet's background.
void ReplaceBackground(QWidget* widget, const QPixmap& pixmap) {
  for (QObject* old : widget->findChildren<QObject*>(QLatin1String(BackgroundPainter::kName),
                                                     Qt::FindDirectChildrenOnly)) {
    widget->removeEventFilter(old);
    delete old;
  }
  if (!pixmap.isNull()) {
    widget->setAttribute(Qt::WA_StyledBackground, false);
    widget->installEventFilter(new BackgroundPainter(widget, pixmap));
  }
  widget->update();
}

}  // namespace

void PaintAreas(QPainter& painter, const QPixmap& picture, const QRegion& areas) {
  const qreal ratio = picture.devicePixelRatio();
  for (const QRect& area : areas) {
    painter.drawPixmap(area, picture,
                       QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio,
                              area.height() * ratio));
  }
}

bool SetBackgroundPicture(QWidget* widget, const QString& picture) {
  if (widget == nullptr) return false;
  if (picture.isEmpty()) {
    ReplaceBackground(widget, QPixmap());
    return true;
  }
  const QPixmap pixmap = SkinImageSharp(picture);
  if (pixmap.isNull()) return false;  // a picture that cannot be loaded leaves the background
  ReplaceBackground(widget, pixmap);
  return true;
}

void SetBackgroundColour(QWidget* widget, QColor colour) {
  if (widget == nullptr) return;
  QPixmap fill(1, 1);
  fill.fill(colour);
  ReplaceBackground(widget, fill);
}

void ApplySkinPictures(QWidget* root) {
  if (root == nullptr) return;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    const QString icon = w->property("iconimage").toString();
    if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && !icon.isEmpty()) {
      QIcon set;
      AddSkinIcon(set, icon, QIcon::Normal, QIcon::Off);
      const QString selected = w->property("iconimage_selected").toString();
      AddSkinIcon(set, selected.isEmpty() ? icon : selected, QIcon::Normal, QIcon::On);
      button->setIcon(set);
    }
    const QString image = w->property("image").toString();
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !image.isEmpty()) {
      label->setPixmap(SkinImageSharp(image));
      label->setScaledContents(true);
    }
    // A background picture of a plain container or button; the device pictures paint their own.
    const QString background = w->property("bkimage").toString();
    if (!background.isEmpty() && w->metaObject()->indexOfProperty("bkimage") < 0) {
      SetBackgroundPicture(w, background);
    }
  }
}

QWidget* SkinLoader::Load(std::string_view layoutName, QWidget* parent) {
  const QString path = SkinLayoutPath(layoutName);
  QFile file(path);
  if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    ReportOnce("skin: layout missing: " + std::string(layoutName));
    return nullptr;
  }
  QWidget* widget = load(&file, parent);
  ApplySkinPictures(widget);
  if (widget == nullptr) {
    ReportOnce("skin: layout not loadable: " + std::string(layoutName) + ": " +
               errorString().toStdString());
  }
  return widget;
}

QWidget* SkinLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
  const auto it = factories_.find(className);
  if (it == factories_.end()) return QUiLoader::createWidget(className, parent, name);
  QWidget* widget = it->second(parent);
  if (widget != nullptr) widget->setObjectName(name);
  return widget;
}

}  // namespace skarvel::ui
