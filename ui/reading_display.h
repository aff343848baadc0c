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
#include "display_style.h"

class QStyleOptionFrame;

namespace movra::ui {

// The large reading (the template's disabled edit). Closed to typing, focus,
// selection and its own context menu, as a disabled edit is, but drawn in
// the normal text colour: Qt's disabled grey, #BEBEBE on #EFEFEF, is 1.6 to 1,
// where Windows draws a disabled edit's text far darker. An enabled widget,
// so that its mark's tooltip shows.
//
// It draws what a read-only line edit shows, pixel for pixel, the text from
// its start, in its font or, for a text wider than the box, in the largest
// smaller size of it that shows every character (dialog::FittingFontSize;
// over lines for a text no size holds on one), worked out again when the
// text's shape (its length, and where its point and sign stand) or the box
// changes: the panel (the style's line-edit frame on the dialog's face)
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
  // The publisher's state line, in the tooltip after the note (empty: none).
  void ShowPublishing(const QString& line);
  bool stale() const { return m_judgement == dialog::DisplayJudgement::Stale; }

  // The dialog's style's colours (black is 3.9 to 1 from the stale grey).
  static QColor Colour(dialog::Rgb c) { return QColor(c.red, c.green, c.blue); }
  static QColor WithinColour() { return Colour(dialog::kWithinColour); }
  static QColor OutsideColour() { return Colour(dialog::kOutsideColour); }
  static QColor StaleColour() { return Colour(dialog::kStaleColour); }
  QColor textColour() const { return m_textColour; }
  QColor ColourOf(dialog::DisplayJudgement judgement) const;
  // The font the text shown is drawn in: font(), or a smaller size of it
  // where the text is wider than the box.
  QFont drawnFont();
  // The lines it is drawn in: one, but for a text no size of the font holds
  // on one (dialog::LineBreaks).
  QStringList drawnLines();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowNotes();
  QString m_note;
  QString m_publishing;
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
    QFont font;    // the one drawn in
    int size = 0;  // its pixel size
    // A text no size holds on one line: its lines, drawn with the text
    // layout from baseline down, lineHeight apart.
    QStringList lines;
    int lineHeight = 0;
  };
  Line LayOut(const QString& text);
  // What the layout of every text shares while the size, font and style
  // stay: the contents rectangle.
  struct Frame {
    QRect clip;
  };
  const Frame& LineFrame();
  // Where glyph i of line leaves ink, and a margin for antialiasing.
  QRect Ink(const Line& line, qsizetype i) const;

  // The font at one pixel size, with what placing its glyphs needs.
  struct GlyphSet {
    int size = 0;  // px; 0: none
    QFont font;
    QRawFont rawFont;
    // By ASCII code, filled as characters come: kUnknownGlyph until then.
    std::array<quint32, 128> glyphs;
    std::array<QRectF, 128> inks;  // each glyph's ink from its pen position
    std::vector<double> steps;     // [a * 128 + b]; NaN until then
    int height = 0;                // the font's line height and ascent
    qreal ascent = 0;
  };
  // The size font() is at, px.
  int BaseSize() const;
  // The set of that size, made if need be in a slot other than font()'s
  // and the one drawn.
  GlyphSet& SetOf(int size);
  void Load(GlyphSet& set, int size);
  // How far text's ink reaches from its pen start in set, px.
  qreal TextWidth(GlyphSet& set, const QString& text);
  // How far each character of text takes the pen in set (the last: how far
  // its ink reaches).
  std::vector<double> Advances(GlyphSet& set, const QString& text);
  static qreal InkRight(const GlyphSet& set, const QString& text, const QList<QPointF>& positions);
  // Points m_set at the size that shows text whole: again when its shape
  // or the room changed, or when exact.
  void FitFont(const QString& text, bool exact);
  // Repaints the glyphs that differ from those drawn last, or adds them to
  // m_repaint.
  void OnTextChanged();
  // The style option a read-only line edit of this size paints its panel
  // and places its contents with.
  QStyleOptionFrame PanelOption() const;
  void Paint(const QColor& digits);
  // The fonts' glyphs and pairs to be asked of the text layout again.
  void ForgetGlyphs();
  const QImage& Panel(const QStyleOptionFrame& option, qreal ratio);
  // The glyphs of text and their pen positions from the line's start, as
  // the text layout places them; false when a character needs the layout
  // itself (beyond ASCII, one the font lacks, or one that joins its
  // neighbour).
  bool PlaceGlyphs(GlyphSet& set, const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions);
  // The glyph of an ASCII character c, 0 if it needs the layout.
  quint32 Glyph(GlyphSet& set, char16_t c);
  // Where b's pen stands after a, in the text "ab": a's advance, kerned;
  // < 0 if the pair needs the layout.
  qreal Step(GlyphSet& set, char16_t a, char16_t b);
  // The steps between neighbours of text, where the text layout sets it
  // as one run of the characters' own glyphs.
  void LearnSteps(GlyphSet& set, const QString& text);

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
  static constexpr quint32 kUnknownGlyph = ~0u;
  // font()'s first, then up to two smaller sizes that texts needed: a
  // reading about a shape's edge (9.999999, 10.000000) changes the size at
  // each reading, and finds both made.
  std::array<GlyphSet, 3> m_sets;
  GlyphSet* m_set = &m_sets[0];  // the text's
  QString m_fitShape;  // the shape and room m_set was chosen for
  qreal m_fitRoom = -1;
  Line m_line;  // the text drawn last, or to be drawn
  bool m_lineValid = false;
  Frame m_frame;
  bool m_frameValid = false;
};

}  // namespace movra::ui
