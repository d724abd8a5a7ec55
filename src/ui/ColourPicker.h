// CColorSelectWnd: the colour picker dialog, built from the skin layout "PalletDialog.xml". The
// user picks one colour from the palette ("Pallet"), from the 20 preset colours
// ("color_option_" + n), from 20 slots of collected colours that the user fills
// ("collect_color_option_" + n), or by typing its components ("color_edit_r", "_g", "_b"). The last
// preset chosen and the collected colours are kept in the colour file "color_option_info.config"
// of the user's data folder (replaced from the factory copy when it is missing or unusable).
//
// Use: construct it, SetDpi, SetColour (the starting colour) and SetMultiColourAllowed, show it
// (modally with exec; the first showing reads the colour file), and when it ends with 1 read
// PickedColour. Results: 1 confirmed, 0 cancelled, 2 confirmed with a skin that has no palette.
// PickColourWithDialog does all of it for the main window.
//
// Threads: UI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QAbstractButton;
class QLineEdit;

namespace skarvel::ui {

class CColorPaletteUI;
class Language;

class CColorSelectWnd : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPresetCount = 20;
  static constexpr int kCollectCount = 20;
  // The picture "color_show_btn" shows while the multi-colour option is on.
  static constexpr const char* kMultiColourPicture = "common/base1.png";

  // `language` belongs to the caller and must outlive the dialog (it may be null).
  CColorSelectWnd(QWidget* owner, const Language* language);

  // 48, 72, 96, 120, 144, 168 or 192; any other value is reported and 96 is used. The dialog's
  // size follows it.
  void SetDpi(int dpi);
  int Dpi() const { return dpi_; }
  // The colour being picked (0xAARRGGBB): shown on "color_show_btn", the palette and the edits.
  void SetColour(uint32_t argb);
  // Whether the multi-colour option "7color" may be used at all.
  void SetMultiColourAllowed(bool allowed);
  uint32_t PickedColour() const { return currentColour_; }
  bool MultiColourOn() const { return multiColourOn_; }
  int PresetIndex() const { return presetIndex_; }
  int CollectIndex() const { return collectIndex_; }

  // Shows every text again in the language's current texts.
  void Retranslate();

  // The user's colour file and its factory copy.
  static std::string ColourFilePath();
  static std::string FactoryColourFilePath();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void WindowInit();
  void OnNotify(const QString& type, QWidget* sender, const QString& name);
  void Confirm();
  void OnPreset(int n);
  void OnCollectSlot(int n);
  void OnEditsLeft();
  void ColourChanged();
  void SetMultiColour(bool on);
  void ShowComponents();
  void ShowMultiColourPicture(bool on);
  void LoadPresetColours();
  void SavePresetColours();
  void LoadCollectedColours();
  void SaveCollectedColours();
  void ShowCaptionButtons();

  const Language* language_;
  bool initialised_ = false;
  uint32_t currentColour_ = 0xFFFF0000u;
  int presetIndex_ = 4;
  int collectIndex_ = -1;
  bool multiColourOn_ = false;
  int dpi_ = 96;

  QPointer<CColorPaletteUI> palette_;
  QPointer<QWidget> showButton_;
  std::array<QPointer<QLineEdit>, 3> edits_;
  std::array<QPointer<QAbstractButton>, kPresetCount> presets_;
  std::array<QPointer<QAbstractButton>, kCollectCount> slots_;
  QPointer<QAbstractButton> multiColour_;
  QPointer<QWidget> multiColourLayout_;
};

// The colour picker as the main window uses it: the dialog with `initialArgb`, `dpi` and the
// multi-colour choice, shown modally and centred over `owner`. The picked colour when the user
// confirmed (result 1), none otherwise.
std::optional<uint32_t> PickColourWithDialog(QWidget* owner, uint32_t initialArgb,
                                             bool multiColourAllowed, int dpi,
                                             const Language* language);

}  // namespace skarvel::ui
