// The background chooser under the caption's background button, driven as a user drives it:
// where it opens, what each choice paints on the window, what "main.ini" records, and a picture
// of the user's own that cannot be shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <optional>

#include "platform/DataPaths.h"
#include "tests/app/WindowTestSupport.h"
#include "ui/Language.h"
#include "ui/Skin.h"

namespace skarvel {
namespace {

using test::Click;
using test::WaitFor;

class SkinWindowTest : public ::testing::Test {
 protected:
  // Each test starts with a running rig, a shown window and its "root" control, which later checks
  // paint and read.
  void SetUp() override {
    ASSERT_TRUE(rig_.Start());
    rig_.window->show();
    root_ = rig_.Control("root");
    ASSERT_NE(root_, nullptr);
  }

  // Opens the chooser as a click on "skinbtn" would; it uses EXPECT because a function that
  // returns a value cannot ASSERT, so callers may get null.
  ui::CSkinFrame* Open() {
    Click(rig_.Control<QAbstractButton>("skinbtn"));
    ui::CSkinFrame* frame = rig_.window->SkinWindow();
    EXPECT_NE(frame, nullptr);
    EXPECT_TRUE(frame != nullptr && frame->isVisible());
    return frame;
  }
  // The `n`th button of that name in the open frame.
  static QAbstractButton* Nth(ui::CSkinFrame* frame, const char* name, int n) {
    // Counts matching buttons in findChildren order and gives null when there are fewer than n +
    // 1.
    int seen = 0;
    for (auto* button : frame->findChildren<QAbstractButton*>(QString::fromLatin1(name))) {
      if (seen++ == n) return button;
    }
    return nullptr;
  }
  // Whether the window shows `colour` anywhere (where no control covers its background).
  bool Shows(const QColor& colour) const {
    // Samples every fourth pixel across and down, so a colour patch narrower than four pixels can
    // be missed; rgb() ignores alpha in the comparison.
    const QImage shot = root_->grab().toImage();
    for (int y = 0; y < shot.height(); y += 4) {
      for (int x = 0; x < shot.width(); x += 4) {
        if (shot.pixelColor(x, y).rgb() == colour.rgb()) return true;
      }
    }
    return false;
  }
  // Reads SKINIMAGE/<key> from main.ini in the user data root; a missing key reads as an empty
  // string.
  QString Record(const char* key) const {
    QSettings record(QString::fromStdString(UserDataRoot()) + QStringLiteral("main.ini"),
                     QSettings::IniFormat);
    return record.value(QStringLiteral("SKINIMAGE/") + QLatin1String(key)).toString();
  }

  test::WindowRig rig_;
  QWidget* root_ = nullptr;
};

TEST_F(SkinWindowTest, OpensUnderTheButtonAndPaintsColoursAndPictures) {
  ui::CSkinFrame* frame = Open();
  auto* anchor = rig_.Control<QAbstractButton>("skinbtn");
  const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
  // QRect::right() is left plus width minus one, hence the +1: the frame's top-right corner sits
  // at the button's bottom-right corner.
  EXPECT_EQ(frame->geometry().right() + 1, corner.x());
  EXPECT_EQ(frame->geometry().top(), corner.y());

  // A colour replaces the picture, and is not recorded.
  Click(Nth(frame, "skin_color", 0));
  // The colour choice switches the "skin_tab" stack to page 1.
  EXPECT_EQ(ui::FindControlAs<QStackedWidget>(frame, u"skin_tab")->currentIndex(), 1);
  QAbstractButton* swatch = Nth(frame, "skin_color_btn", 2);
  ASSERT_NE(swatch, nullptr);
  Click(swatch);
  // Each swatch holds its colour as a string property, while the root stores it as an rgba number,
  // so both are compared as rgba.
  const QColor colour = QColor::fromString(swatch->property("bkcolor").toString());
  EXPECT_EQ(root_->property("bkcolor").toUInt(), colour.rgba());
  EXPECT_TRUE(root_->property("bkimage").toString().isEmpty());
  EXPECT_TRUE(Shows(colour));
  EXPECT_TRUE(Record("FLAGS").isEmpty());

  // A preset picture is painted and recorded; the default is recorded as a reset.
  Click(Nth(frame, "skin_image", 0));
  QAbstractButton* thumb = Nth(frame, "skin_image_btn", 2);
  ASSERT_NE(thumb, nullptr);
  Click(thumb);
  const QString picture = thumb->property("bkimage").toString();
  EXPECT_EQ(root_->property("bkimage").toString(), picture);
  // A preset records flag "1" and its picture; the reset records flag "0" and the default
  // background.
  EXPECT_EQ(Record("FLAGS"), QStringLiteral("1"));
  EXPECT_EQ(Record("IMAGE"), picture);
  Click(Nth(frame, "skin_reset", 0));
  EXPECT_EQ(root_->property("bkimage").toString(), QStringLiteral("common/background.png"));
  EXPECT_EQ(Record("FLAGS"), QStringLiteral("0"));
  EXPECT_EQ(Record("IMAGE"), QStringLiteral("common/background.png"));
}

TEST_F(SkinWindowTest, APictureOfTheUsersOwnIsShownOrTheWindowSaysWhyNot) {
  QTemporaryDir files;
  const QString good = files.filePath(QStringLiteral("mine.png"));
  QImage image(64, 40, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  ASSERT_TRUE(image.save(good));
  const QString broken = files.filePath(QStringLiteral("broken.png"));
  QFile text(broken);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();

  std::optional<QString> answer;
  // The asker returns answer by reference, so setting answer before each click decides what that
  // click receives; nullopt stands for a cancelled dialog.
  rig_.window->SetFileAsker([&answer](bool, const QString&) { return answer; });
  struct Case {
    std::optional<QString> chosen;
    QString shown;  // the window's background afterwards
    bool notice;
  };
  const QString before = root_->property("bkimage").toString();
  // The order matters: a cancel keeps the earlier background, and the broken file keeps the good
  // picture from the case before, with a notice.
  const Case cases[] = {{std::nullopt, before, false}, {good, good, false}, {broken, good, true}};
  for (const Case& c : cases) {
    answer = c.chosen;
    // The chooser is opened fresh for every case.
    Click(Nth(Open(), "skin_Custom", 0));
    EXPECT_EQ(root_->property("bkimage").toString(), c.shown) << c.shown.toStdString();
    QLabel* notice = rig_.window->Notice();
    EXPECT_EQ(notice != nullptr && notice->isVisible() &&
                  notice->text() ==
                      rig_.window->Texts().Text(QStringLiteral("notice_skin_picture_failed_text")),
              c.notice);
  }
  // The good picture was filled solid green, so finding that colour proves it is really painted.
  EXPECT_TRUE(Shows(QColor(10, 200, 30)));
  EXPECT_TRUE(Record("FLAGS").isEmpty()) << "a picture of the user's own is not recorded";
  // Finally the chooser must be gone, within WaitFor's wait.
  EXPECT_TRUE(WaitFor([this] { return rig_.window->SkinWindow() == nullptr; }));
}

}  // namespace
}  // namespace skarvel
