// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_display.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGlyphRun>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "publishing_status.h"

namespace movra::ui {
namespace {

// A line edit's own gap between its contents rectangle and the text, px.
constexpr int kHorizontalMargin = 2;

// The display as assistive technology reads it: a read-only edit whose
// value and text are the reading, as Qt reports a read-only line edit.
class DisplayAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit DisplayAccessible(QWidget* display) : QAccessibleWidget(display, QAccessible::EditableText) {}

  // With two base classes, the text interface lies at its own address inside the object. The cast
  // must come before the conversion to void*, or the caller would use the wrong pointer.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }
  // Only the value is answered here. The description comes from the base class, which reads what
  // ShowNotes set on the widget.
  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Value) return Reading();
    return QAccessibleWidget::text(which);
  }

  // No selection, the cursor at the start, as the display always has.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // The end is exclusive: 1 to 3 of "12.5" is "2.". An end beyond the text is cut to its length by
  // mid.
  QString text(int start, int end) const override {
    return start < 0 || end < start ? QString() : Reading().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Reading().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // The cast holds because MakeAccessible builds this interface for a ReadingDisplay only. The
  // text is fetched at each call, so it cannot go stale.
  QString Reading() const { return static_cast<const ReadingDisplay*>(object())->text(); }
};

// Null for any other class leaves that object to Qt's other factories.
QAccessibleInterface* MakeAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(ReadingDisplay::staticMetaObject.className()))
    if (auto* display = qobject_cast<ReadingDisplay*>(object)) return new DisplayAccessible(display);
  return nullptr;
}

// Before any display exists: Qt keeps the interface it made first for an
// object.
const bool kAccessibleInstalled = (QAccessible::installFactory(MakeAccessible), true);

}  // namespace

ReadingDisplay::ReadingDisplay(QWidget* parent) : QWidget(parent) {
  // No focus, keys or drops: a plain widget takes none. The mouse and the
  // context menu pass to the dialog, as over a disabled control.
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  // The panel covers every pixel, the dialog's face included: nothing
  // beneath to draw first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setBackgroundRole(QPalette::Base);
  // Before any layout: LayOut and Ink reach the glyphs through m_set, which is set here.
  ForgetGlyphs();
  // Taken before Paint writes its own Text colour into the palette. ColourOf returns to this one
  // when a judgement has no colour of its own.
  m_textColour = palette().color(QPalette::Active, QPalette::Text);
  Paint(m_textColour);
}

// All three colour groups get the same pair, so the display looks alike in an active, inactive or
// disabled window. The face is read from the Window role, which is not changed here, so repeated
// calls keep the same background. The layout stays valid, as no glyph depends on a colour.
void ReadingDisplay::Paint(const QColor& digits) {
  // The face colour behind the digits, as behind a disabled edit.
  QPalette p = palette();
  const QColor face = p.color(QPalette::Active, QPalette::Window);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Base, face);
    p.setColor(group, QPalette::Text, digits);
  }
  setPalette(p);
}

void ReadingDisplay::ShowReading(const QString& text) {
  // A steady reading repeats its text: nothing to draw again.
  if (text == m_text) return;
  // The new text is stored first, because OnTextChanged lays out m_text and compares it with
  // m_line, which still holds the old one. The old text is kept for the accessibility event.
  const QString before = std::exchange(m_text, text);
  OnTextChanged();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, before, m_text);
    QAccessible::updateAccessibility(&event);
  }
}

QColor ReadingDisplay::ColourOf(dialog::DisplayJudgement judgement) const {
  if (const auto colour = dialog::JudgementColour(judgement)) return Colour(*colour);
  return m_textColour;
}

// Lays the text out if a resize, a font change or a style change has dropped the last layout, so
// the answer is right even before the next paint.
QFont ReadingDisplay::drawnFont() {
  if (!m_lineValid || m_line.text != m_text) {
    m_line = LayOut(m_text);
    m_lineValid = true;
  }
  return m_line.font;
}

// The palette is touched only when the judgement changes, so the comparison must come before the
// assignment. The note may change on its own.
void ReadingDisplay::ShowMark(dialog::DisplayJudgement judgement, const QString& note) {
  if (judgement != m_judgement) Paint(ColourOf(judgement));
  m_judgement = judgement;
  m_note = note;
  ShowNotes();
}

// The window calls this from a timer every 250 ms, so an unchanged line must cost nothing.
void ReadingDisplay::ShowPublishing(const QString& line) {
  if (line == m_publishing) return;
  m_publishing = line;
  ShowNotes();
}

void ReadingDisplay::ShowNotes() {
  const QString text = dialog::DisplayTooltip(m_note, m_publishing);
  setToolTip(text);
  setAccessibleDescription(text);
}

// Size 0 marks a set as free. The first set holds the base size from here on and SetOf never gives
// it away. The cleared shape and a room of -1, which no real box has, make the next FitFont
// measure anew.
void ReadingDisplay::ForgetGlyphs() {
  for (GlyphSet& set : m_sets) set.size = 0;
  m_set = &m_sets[0];
  Load(m_sets[0], BaseSize());
  m_fitShape.clear();
  m_fitRoom = -1;
}

int ReadingDisplay::BaseSize() const {
  const int size = font().pixelSize();
  // pixelSize is -1 for a font given in points; the size the font resolves to is used then.
  return size > 0 ? size : QFontInfo(font()).pixelSize();
}

// Fills a set for one pixel size with nothing learned yet: each glyph is unknown and each pair's
// step is NaN. The ink boxes are not reset, so they may be read only after Glyph has returned a
// non-zero index for the character.
void ReadingDisplay::Load(GlyphSet& set, int size) {
  set.size = size;
  set.font = font();
  if (size != BaseSize()) set.font.setPixelSize(size);
  set.rawFont = QRawFont::fromFont(set.font);
  set.glyphs.fill(kUnknownGlyph);
  set.steps.assign(set.glyphs.size() * set.glyphs.size(), std::nan(""));
  set.height = QFontMetrics(set.font).height();
  set.ascent = QFontMetricsF(set.font).ascent();
}

// Looks for a set of this size, then a free slot, then any slot but the current one. A reference
// returned earlier may therefore be reloaded with another size by a later call, while m_set is
// spared. This needs at least two slots besides the first, or slot could stay null.
ReadingDisplay::GlyphSet& ReadingDisplay::SetOf(int size) {
  for (GlyphSet& set : m_sets)
    if (set.size == size) return set;
  GlyphSet* slot = nullptr;
  for (std::size_t i = 1; i < m_sets.size() && !slot; ++i)
    if (m_sets[i].size == 0) slot = &m_sets[i];
  for (std::size_t i = 1; i < m_sets.size() && !slot; ++i)
    if (&m_sets[i] != m_set) slot = &m_sets[i];
  Load(*slot, size);
  return *slot;
}

// Needs positions from a successful PlaceGlyphs, which has also filled the ink boxes. An empty
// text gives 0.
qreal ReadingDisplay::InkRight(const GlyphSet& set, const QString& text, const QList<QPointF>& positions) {
  // The ink's right end: a line edit sets the text by its advances, and
  // what matters is that no ink falls beyond the box.
  qreal right = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    right = std::max(right, positions[i].x() + set.inks[text[i].unicode()].right());
  return right;
}

// One width per character, for LineBreaks. The last one counts to the end of its ink, not its
// advance: positions 0, 10 and 20 with ink ending at 9 give 10, 10, 9. If the glyphs cannot be
// placed, each character is measured alone, without kerning.
std::vector<double> ReadingDisplay::Advances(GlyphSet& set, const QString& text) {
  std::vector<double> advances;
  advances.reserve(static_cast<std::size_t>(text.size()));
  QList<quint32> glyphs;
  QList<QPointF> positions;
  if (PlaceGlyphs(set, text, glyphs, positions)) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) advances.push_back(positions[i + 1].x() - positions[i].x());
    if (!text.isEmpty()) advances.push_back(set.inks[text.back().unicode()].right());
  } else {
    const QFontMetricsF metrics(set.font);
    for (const QChar c : text) advances.push_back(metrics.horizontalAdvance(c));
  }
  return advances;
}

QStringList ReadingDisplay::drawnLines() {
  drawnFont();
  return m_line.lines.isEmpty() ? QStringList{m_line.text} : m_line.lines;
}

qreal ReadingDisplay::TextWidth(GlyphSet& set, const QString& text) {
  QList<quint32> glyphs;
  QList<QPointF> positions;
  if (!PlaceGlyphs(set, text, glyphs, positions)) return QFontMetricsF(set.font).horizontalAdvance(text);
  return InkRight(set, text, positions);
}

// Chooses m_set, the glyph set of the size in which the text fits the box. The shape is the text
// with each digit as 0: after "-12.5" the shape is "-00.0", so "-98.7" keeps the size unmeasured,
// while "-9.87" is measured. With exact set, the shortcut is skipped.
void ReadingDisplay::FitFont(const QString& text, bool exact) {
  const qreal room = LineFrame().clip.width() - 2 * kHorizontalMargin;
  // Nothing to hold, or no box yet (a widget not laid out).
  if (text.isEmpty() || room <= 0) {
    m_set = &m_sets[0];
    return;
  }
  // Digits are as wide as one another in a display font (Arial's are): a
  // text of the same shape fits as the last did, and LayOut checks it.
  const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  bool same = !exact && room == m_fitRoom && text.size() == m_fitShape.size();
  for (qsizetype i = 0; same && i < text.size(); ++i)
    same = digit(text[i]) ? m_fitShape[i] == u'0' : m_fitShape[i] == text[i];
  if (same) return;
  m_fitShape = text;
  for (QChar& c : m_fitShape)
    if (digit(c)) c = u'0';
  m_fitRoom = room;
  // Each size tried takes a slot in SetOf, so a set may be loaded here only to be measured.
  const int size = dialog::FittingFontSize(BaseSize(), room, [&](int s) { return TextWidth(SetOf(s), text); });
  m_set = &SetOf(size);
}

// The frame is drawn by the style once and then reused until size, state, palette or pixel ratio
// differs.
const QImage& ReadingDisplay::Panel(const QStyleOptionFrame& option, qreal ratio) {
  const PanelKey key{option.rect.size(), option.state, option.palette.cacheKey(), ratio};
  if (m_panel.isNull() || !(key == m_panelKey)) {
    // The image is in device pixels: a display of 200 x 60 at ratio 1.5 gets 300 x 90. Setting the
    // ratio lets the style go on drawing in widget coordinates.
    QImage panel(key.size * ratio, QImage::Format_RGB32);
    panel.setDevicePixelRatio(ratio);
    // The dialog's plain face, where the frame's rounded corners leave it.
    panel.fill(option.palette.color(QPalette::Window));
    QPainter painter(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    // The painter must let go of the image before it is moved away.
    painter.end();
    m_panel = std::move(panel);
    m_panelKey = key;
  }
  return m_panel;
}

// The table holds kUnknownGlyph until the first request, then the index, or 0 for a character that
// cannot be drawn as one glyph of this very font, for example one taken from a fallback font. The
// index is not checked here: c must be below the table's size.
quint32 ReadingDisplay::Glyph(GlyphSet& set, char16_t c) {
  if (set.glyphs[c] == kUnknownGlyph) {
    QTextLayout layout(QString(QChar(c)), set.font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    const bool simple = runs.size() == 1 && runs[0].rawFont() == set.rawFont && runs[0].glyphIndexes().size() == 1;
    set.glyphs[c] = simple ? runs[0].glyphIndexes()[0] : 0;
    if (set.glyphs[c] != 0) set.inks[c] = set.rawFont.boundingRect(set.glyphs[c]);
  }
  return set.glyphs[c];
}

// Lays the text out once and stores, for each pair of neighbours, the distance between their
// origins, kerning included. All checks come before the first write, so a text that fails them
// leaves its pairs at NaN.
void ReadingDisplay::LearnSteps(GlyphSet& set, const QString& text) {
  QTextLayout layout(text, set.font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1 || runs[0].rawFont() != set.rawFont || runs[0].glyphIndexes().size() != text.size()) return;
  const QList<quint32> glyphs = runs[0].glyphIndexes();
  const QList<QPointF> positions = runs[0].positions();
  // Shaping may choose another glyph beside a neighbour than for the character alone. Its
  // distances would not fit the glyphs PlaceGlyphs uses.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (glyphs[i] != Glyph(set, text[i].unicode())) return;
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    set.steps[text[i].unicode() * 128 + text[i + 1].unicode()] = positions[i + 1].x() - positions[i].x();
}

qreal ReadingDisplay::Step(GlyphSet& set, char16_t a, char16_t b) {
  // The row is the left character, the column the right: '1' (49) before '.' (46) is entry 49 *
  // 128 + 46 = 6318. The reference stays valid, as LearnSteps writes entries but never resizes the
  // table.
  double& step = set.steps[a * 128 + b];
  if (std::isnan(step)) {
    // A reading's characters: one layout of a beside each of them learns
    // every pair with a, where a layout per pair would come to some 150
    // while the readings show them for the first time.
    const auto reading = [](char16_t c) {
      return c < 128 && dialog::kReadingCharacters.find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (reading(a) && reading(b)) {
      QString pairs;
      // Every reading character stands between two copies of a, so its pairs in both orders are
      // learned; the a added after the loop closes the last one.
      for (const char16_t c : dialog::kReadingCharacters) pairs += QChar(a), pairs += QChar(c);
      pairs += QChar(a);
      LearnSteps(set, pairs);
    }
    // Also the second try when the long text failed as a whole, which one unsuitable character is
    // enough to cause.
    if (std::isnan(step)) LearnSteps(set, QString(QChar(a)) + QChar(b));
    // -1 remembers the failure, so the pair is not laid out again at each reading.
    if (std::isnan(step)) step = -1;
  }
  return step;
}

// Adds up the learned steps instead of shaping the text: steps of 28, 28 and 14 put the four
// glyphs of "12.5" at 0, 28, 56 and 70. On false the two lists are only partly filled and must not
// be used.
bool ReadingDisplay::PlaceGlyphs(GlyphSet& set, const QString& text, QList<quint32>& glyphs,
                                 QList<QPointF>& positions) {
  glyphs.resize(text.size());
  positions.resize(text.size());
  qreal x = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // Checked before Glyph and Step, which index their tables with c unchecked.
    if (c >= set.glyphs.size()) return false;
    const quint32 glyph = Glyph(set, c);
    if (glyph == 0) return false;
    if (i > 0) {
      const qreal step = Step(set, text[i - 1].unicode(), c);
      if (step < 0) return false;
      x += step;
    }
    glyphs[i] = glyph;
    positions[i] = QPointF(x, 0);
  }
  return true;
}

// Panel draws the frame from this option and LineFrame takes the text's rectangle from it, so the
// two agree on where the frame ends.
QStyleOptionFrame ReadingDisplay::PanelOption() const {
  QStyleOptionFrame option;
  option.initFrom(this);
  option.rect = contentsRect();
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
  option.features = QStyleOptionFrame::None;
  return option;
}

const ReadingDisplay::Frame& ReadingDisplay::LineFrame() {
  if (!m_frameValid) {
    const QStyleOptionFrame panel = PanelOption();
    m_frame.clip = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    m_frameValid = true;
  }
  return m_frame;
}

// Picks the size, which sets m_set, and places the text in one of three ways: as a glyph run, as
// several lines where no size holds it on one, or as a plain string for the painter to shape. The
// callers store the result in m_line, and m_set stays the set it was made with.
ReadingDisplay::Line ReadingDisplay::LayOut(const QString& text) {
  const Frame& frame = LineFrame();
  FitFont(text, false);
  Line line;
  line.text = text;
  line.clip = frame.clip;
  line.placed = PlaceGlyphs(*m_set, text, line.glyphs, line.positions);
  // A text of a known shape that is wider than the last (digits of their
  // own widths): measured as it is.
  if (line.placed && m_set->size > 1 &&
      InkRight(*m_set, text, line.positions) > frame.clip.width() - 2 * kHorizontalMargin) {
    FitFont(text, true);
    line.placed = PlaceGlyphs(*m_set, text, line.glyphs, line.positions);
  }
  const qreal room = frame.clip.width() - 2 * kHorizontalMargin;
  if (!text.isEmpty() && room > 0 && (line.placed ? InkRight(*m_set, text, line.positions)
                                      : QFontMetricsF(m_set->font).horizontalAdvance(text)) > room) {
    // No size holds it on one line.
    const auto breaks = [&](GlyphSet& set) { return dialog::LineBreaks(Advances(set, text), room); };
    // The size is now chosen by height: two breaks make three lines, which at a line height of 20
    // need 60 px of the box.
    m_set = &SetOf(dialog::FittingFontSize(BaseSize(), frame.clip.height(), [&](int s) {
      GlyphSet& set = SetOf(s);
      return static_cast<double>(breaks(set).size() + 1) * set.height;
    }));
    // Each break is the index at which the next line starts: breaks at 4 and 8 cut ten characters
    // into 4, 4 and 2.
    qsizetype from = 0;
    for (const std::size_t to : breaks(*m_set)) {
      line.lines << text.mid(from, static_cast<qsizetype>(to) - from);
      from = static_cast<qsizetype>(to);
    }
    line.lines << text.mid(from);
    // This sends paintEvent to the lines and makes OnTextChanged repaint the whole display, since
    // there are no single glyphs to compare.
    line.placed = false;
    line.font = m_set->font;
    line.size = m_set->size;
    line.lineHeight = m_set->height;
    // The block of lines is centred: three lines of 20 in a box of 70 leave 5 px above.
    const int top = line.clip.y() + (line.clip.height() - static_cast<int>(line.lines.size()) * m_set->height) / 2;
    line.baseline = QPointF(line.clip.x() + kHorizontalMargin, top + m_set->ascent);
    return line;
  }
  line.font = m_set->font;
  line.size = m_set->size;
  if (line.placed) {
    // The run is built here once, so a repaint needs no shaping.
    line.run.setRawFont(m_set->rawFont);
    line.run.setGlyphIndexes(line.glyphs);
    line.run.setPositions(line.positions);
  }
  // The line as high as the font or the text's ink, whichever is higher,
  // as QLineEdit::paintEvent has it.
  int inkHeight = 0;
  if (line.placed) {
    // Ink boxes are relative to the baseline, with negative values above it: a top of -40 and a
    // bottom of 8 make 48 px.
    qreal top = 0, bottom = 0;
    for (const QChar c : text) {
      const QRectF& ink = m_set->inks[c.unicode()];
      top = std::min(top, ink.top()), bottom = std::max(bottom, ink.bottom());
    }
    inkHeight = qRound(bottom - top);
  } else if (!text.isEmpty()) {
    inkHeight = QFontMetrics(line.font).boundingRect(text).height();
  }
  const int lineHeight = std::max(inkHeight, m_set->height);
  // An odd pixel goes above the line: a height of 40 in a box of 51 leaves 11, split into 6 above
  // and 5 below.
  const int lineTop = line.clip.y() + (line.clip.height() - lineHeight + 1) / 2;
  line.baseline = QPointF(line.clip.x() + kHorizontalMargin, lineTop + m_set->ascent);
  return line;
}

// The area to repaint for one glyph, rounded outwards, with a margin for smoothed edges. It reads
// the boxes of m_set, so the line must be placed and of that set's size.
QRect ReadingDisplay::Ink(const Line& line, qsizetype i) const {
  constexpr int kMargin = 2;  // px
  const QRectF ink = m_set->inks[line.text[i].unicode()].translated(line.baseline + line.positions[i]);
  return ink.toAlignedRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

// Repaints only the glyphs that differ: from "12.50" to "12.51" just the last digit's area. That
// works only if both lines are placed with the same baseline, clip and size; otherwise the whole
// display is repainted.
void ReadingDisplay::OnTextChanged() {
  Line line = LayOut(m_text);
  if (!m_lineValid || !line.placed || !m_line.placed || line.baseline != m_line.baseline || line.clip != m_line.clip ||
      line.size != m_line.size) {
    update();
  } else {
    QRect changed;
    const qsizetype count = std::max(line.glyphs.size(), m_line.glyphs.size());
    for (qsizetype i = 0; i < count; ++i) {
      const bool before = i < m_line.glyphs.size(), now = i < line.glyphs.size();
      if (before && now && m_line.glyphs[i] == line.glyphs[i] && m_line.positions[i] == line.positions[i]) continue;
      // The old ink is repainted too, or it would stay visible where the new glyph does not cover
      // it, or where the text got shorter.
      if (before) changed |= Ink(m_line, i);
      if (now) changed |= Ink(line, i);
    }
    changed &= line.clip;
    update(changed);
  }
  // Only now, as the comparison above needs the old line.
  m_line = std::move(line);
  m_lineValid = true;
}

// The panel goes first and covers what was there. A layout dropped by a resize or a font change is
// made again here, so several such changes before a paint cost one layout.
void ReadingDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), Panel(PanelOption(), devicePixelRatioF()));
  if (!m_lineValid || m_line.text != m_text) {
    m_line = LayOut(m_text);
    m_lineValid = true;
  }
  if (m_line.text.isEmpty()) return;
  // Keeps the text off the frame, even where its ink is higher than the box.
  painter.setClipRect(m_line.clip);
  painter.setPen(palette().color(QPalette::Text));
  if (m_line.placed) {
    // The whole run: the painter skips a glyph outside the repainted area
    // for less than it costs to leave it out of the run first.
    painter.drawGlyphRun(m_line.baseline, m_line.run);
  } else if (!m_line.lines.isEmpty()) {
    painter.setFont(m_line.font);
    QPointF baseline = m_line.baseline;
    for (const QString& piece : m_line.lines) {
      painter.drawText(baseline, piece);
      baseline.ry() += m_line.lineHeight;
    }
  } else {
    painter.setFont(m_line.font);
    painter.drawText(m_line.baseline, m_line.text);
  }
}

// A new font makes every glyph set worthless; a new style only moves the frame and thus the text's
// place. A palette change needs nothing here, as the colours are read at each paint and the
// palette is part of the panel's key.
void ReadingDisplay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) ForgetGlyphs();
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_lineValid = m_frameValid = false;
  QWidget::changeEvent(event);
}

void ReadingDisplay::resizeEvent(QResizeEvent* event) {
  // The new width also differs from m_fitRoom, so FitFont measures again even for a text of the
  // same shape.
  m_lineValid = m_frameValid = false;
  QWidget::resizeEvent(event);
}

}  // namespace movra::ui
