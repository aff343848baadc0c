// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QStyle>
#include <QWidget>
#include <array>
#include <vector>

#include "dialog_view.h"

class QStyleOptionFrame;

namespace movra::ui {

// The large reading (the template's disabled edit). Closed to typing, focus,
// selection and its own context menu, as a disabled edit is, but drawn in
// the normal text colour: Qt's disabled grey, #BEBEBE on #EFEFEF, is 1.6 to 1,
// where Windows draws a disabled edit's text far darker. An enabled widget,
// so that its mark's tooltip shows.
//
// It draws what a read-only line edit shows, pixel for pixel, the text from
// its start: the panel (the style's line-edit frame on the dialog's face)
// from an image kept while the size, palette and state stay, the digits
// from glyphs placed by the advances Qt's text layout gave once per pair of
// characters, instead of a layout per reading. It is no QLineEdit: setting
// a line edit's text lays it out and signals, which cost as much as the
// drawing, for a text nobody edits. A new reading repaints only the digits
// that changed. To assistive technology it is a read-only edit holding the
// reading.
class ReadingDisplay final : public QWidget {
  Q_OBJECT
 public:
  explicit ReadingDisplay(QWidget* parent = nullptr);

  // Shows the reading's text; its colour and note stay until ShowMark. Only
  // the glyphs that changed are marked for the next update.
  void ShowReading(const QString& text);
  QString text() const { return m_text; }
  void setText(const QString& text) { ShowReading(text); }
  void clear() { ShowReading(QString()); }
  // The digits in the judgement's colour, and the note ("above upper limit
  // 10.050", "no answer since 14:03:07") as the tooltip and the accessible
  // description.
  void ShowMark(dialog::DisplayJudgement judgement, const QString& note);
  dialog::DisplayJudgement judgement() const { return m_judgement; }
  bool stale() const { return m_judgement == dialog::DisplayJudgement::Stale; }

  // On the dialog's #EFEFEF: dark green 5.2 to 1, dark red 5.7 to 1, and
  // for a reading no longer current a grey of 4.6 to 1, plainly lighter
  // than the text colour (black is 3.9 to 1 from it) and no judgement's hue.
  static QColor WithinColour() { return QColor(0x13, 0x73, 0x33); }
  static QColor OutsideColour() { return QColor(0xB3, 0x26, 0x1E); }
  static QColor StaleColour() { return QColor(0x6B, 0x6B, 0x6B); }
  QColor textColour() const { return m_textColour; }
  QColor colourOf(dialog::DisplayJudgement judgement) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The text laid out as the line edit lays out a left-aligned, vertically
  // centred text shown from its start: its glyphs, their pen positions
  // from the baseline's start, the baseline and the clip, in widget
  // pixels. placed is false where the text layout must draw it.
  struct Line {
    QString text;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QGlyphRun run;  // of glyphs at positions, when placed
    QPointF baseline;
    QRect clip;  // the contents rectangle
    bool placed = false;
  };
  Line LayOut(const QString& text);
  // What the layout of every text shares while the size, font and style
  // stay: the contents rectangle, the font's height and ascent.
  struct Frame {
    QRect clip;
    int height = 0;
    qreal ascent = 0;
  };
  const Frame& LineFrame();
  // Where glyph i of line leaves ink, and a margin for antialiasing.
  QRect Ink(const Line& line, qsizetype i) const;
  // Repaints the glyphs that differ from those drawn last, or adds them to
  // m_repaint.
  void OnTextChanged();
  // The style option a read-only line edit of this size paints its panel
  // and places its contents with.
  QStyleOptionFrame PanelOption() const;
  void Paint(const QColor& digits);
  // The font's glyphs and pairs to be asked of the text layout again.
  void ForgetGlyphs();
  const QImage& Panel(const QStyleOptionFrame& option, qreal ratio);
  // The glyphs of text and their pen positions from the line's start, as
  // the text layout places them; false when a character needs the layout
  // itself (beyond ASCII, one the font lacks, or one that joins its
  // neighbour).
  bool PlaceGlyphs(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions);
  // The glyph of an ASCII character c, 0 if it needs the layout.
  quint32 Glyph(char16_t c);
  // Where b's pen stands after a, in the text "ab": a's advance, kerned;
  // < 0 if the pair needs the layout.
  qreal Step(char16_t a, char16_t b);
  // The steps between neighbours of text, where the text layout sets it
  // as one run of the characters' own glyphs.
  void LearnSteps(const QString& text);

  QString m_text;
  QColor m_textColour;
  dialog::DisplayJudgement m_judgement = dialog::DisplayJudgement::None;

  struct PanelKey {
    QSize size;
    QStyle::State state;
    qint64 palette = 0;
    qreal ratio = 1;
    bool operator==(const PanelKey&) const = default;
  };
  PanelKey m_panelKey;
  QImage m_panel;
  QRawFont m_rawFont;
  // By ASCII code, filled as characters come: kUnknownGlyph until then.
  static constexpr quint32 kUnknownGlyph = ~0u;
  std::array<quint32, 128> m_glyphs;
  std::array<QRectF, 128> m_inks;  // each glyph's ink from its pen position
  std::vector<double> m_steps;  // [a * 128 + b]; NaN until then
  Line m_line;  // the text drawn last, or to be drawn
  bool m_lineValid = false;
  Frame m_frame;
  bool m_frameValid = false;
};

}  // namespace movra::ui
