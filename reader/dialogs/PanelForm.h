// The common frame of the reader's secondary panels: a child of the main
// window that the dialog presenter places, prepares and shows. Enter and
// Esc reach the panel's accept and cancel (a panel with nothing to accept
// takes Esc only); other keys stop at the panel, so typing into it never
// turns a page behind it. A panel that moves the book
// remembers where it started: accepting (or a hide by the main window)
// keeps the new place and records the old one on the back stack,
// cancelling returns there.
#pragma once

#include <QFrame>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace lm {

class EngineBinding;
class TMainActivity_LMVIEW;

class PanelForm : public QFrame {
  Q_OBJECT

 public:
  PanelForm(TMainActivity_LMVIEW& form, const QString& name);

  // Hides the panel and tells the main window that no panel is active.
  void closePanel();

 protected:
  virtual void accept();
  virtual void cancel();
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void rememberStartPosition() { startPosition_ = pageStartNow(); }
  // True for Enter or Esc, after running accept or cancel.
  bool acceptOrCancel(const QKeyEvent* event);
  // Tool bars and viewers: Esc closes, Enter does nothing.
  void closeOnEscapeOnly() { escapeOnly_ = true; }

  // A flat button drawn as one glyph of the icon font in the icon colour.
  QToolButton* glyphButton(const QString& name, const QString& hint, char16_t glyph);
  // Sizes a glyph button for the display scale, in the icon colour.
  static void scaleGlyphButton(QToolButton* button);
  // A one-pixel line in the icon colour along a panel's edge.
  QWidget* separatorLine(bool vertical);

  static EngineBinding* binding();
  static float scale();
  // The shown page's start after the panel moved the book.
  static int pageStartNow();

  TMainActivity_LMVIEW& form_;
  int startPosition_ = -1;  // -1: nothing to settle

 private:
  bool escapeOnly_ = false;
};

// Position in the book as a percentage of its text, the figure the panels
// show: two decimals, in the locale's notation.
QString percentText(double percent);
// An entry's figures in a list of hits or chapters: its place in the book,
// then its number of the count, as "25.00%,  5/20".
QString resultFigures(int position, int textLength, int index, int count);

}  // namespace lm
