// CAudioRecordUI: a level trace. Over its background colour, each stored level (at most 500, one
// every 2 pixels from the left) is a 1-pixel black line from height * (1 - level / 8192) down to
// the bottom. Until levels are handed in it shows the ramp 0, 1, ..., 255.
//
// Threads: UI thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <span>
#include <vector>

namespace skarvel::ui {

class CAudioRecordUI : public QLabel {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "AudioRecord")
  Q_PROPERTY(QColor bkcolor READ BkColor WRITE SetBkColor)

 public:
  static constexpr const char* kClassName = "AudioRecord";
  static constexpr std::size_t kMaxLevels = 500;
  static constexpr int kFullScale = 8192;

  explicit CAudioRecordUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }

  QColor BkColor() const { return bkColor_; }
  void SetBkColor(const QColor& colour);

  // Keeps the first kMaxLevels levels.
  void SetLevels(std::span<const int> levels);
  const std::vector<int>& Levels() const { return levels_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor bkColor_{0x1a, 0x1d, 0x22};
  std::vector<int> levels_;
};

}  // namespace skarvel::ui
