// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_display.h"

#include <QDateTime>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace movra::ui {
namespace {

// The line edit's own gap between its contents rectangle and the text, px.
constexpr int kHorizontalMargin = 2;

}  // namespace

ReadingDisplay::ReadingDisplay(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setCursor(Qt::ArrowCursor);
  // The panel covers every pixel, the dialog's face included: nothing
  // beneath to draw first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  ForgetGlyphs();
  m_textColour = palette().color(QPalette::Active, QPalette::Text);
  Paint(m_textColour);
}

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
  if (text != this->text()) {
    setText(text);
    setCursorPosition(0);  // a text wider than the field shows its start
  }
  ShowStale(false, {});
}

void ReadingDisplay::ShowStale(bool stale, WallClock::time_point since) {
  if (stale == m_stale && !stale) return;
  m_stale = stale;
  Paint(stale ? WarningColour() : m_textColour);
  QString note;
  if (stale) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
    note = QStringLiteral("no answer since %1")
               .arg(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")));
  }
  setToolTip(note);
  setAccessibleDescription(note);
}

void ReadingDisplay::ForgetGlyphs() {
  m_rawFont = QRawFont::fromFont(font());
  m_glyphs.fill(kUnknownGlyph);
  m_steps.assign(m_glyphs.size() * m_glyphs.size(), std::nan(""));
}

const QImage& ReadingDisplay::Panel(const QStyleOptionFrame& option, qreal ratio) {
  const PanelKey key{option.rect.size(), option.state, option.palette.cacheKey(), ratio};
  if (m_panel.isNull() || !(key == m_panelKey)) {
    QImage panel(key.size * ratio, QImage::Format_RGB32);
    panel.setDevicePixelRatio(ratio);
    // The dialog's plain face, where the frame's rounded corners leave it.
    panel.fill(option.palette.color(QPalette::Window));
    QPainter painter(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.end();
    m_panel = std::move(panel);
    m_panelKey = key;
  }
  return m_panel;
}

quint32 ReadingDisplay::Glyph(char16_t c) {
  if (m_glyphs[c] == kUnknownGlyph) {
    QTextLayout layout(QString(QChar(c)), font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    const bool simple = runs.size() == 1 && runs[0].rawFont() == m_rawFont && runs[0].glyphIndexes().size() == 1;
    m_glyphs[c] = simple ? runs[0].glyphIndexes()[0] : 0;
  }
  return m_glyphs[c];
}

qreal ReadingDisplay::Step(char16_t a, char16_t b) {
  double& step = m_steps[a * 128 + b];
  if (std::isnan(step)) {
    QTextLayout layout(QString(QChar(a)) + QChar(b), font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    step = -1;
    if (runs.size() == 1 && runs[0].rawFont() == m_rawFont && runs[0].glyphIndexes().size() == 2 &&
        runs[0].glyphIndexes()[0] == Glyph(a) && runs[0].glyphIndexes()[1] == Glyph(b))
      step = runs[0].positions()[1].x() - runs[0].positions()[0].x();
  }
  return step;
}

bool ReadingDisplay::PlaceGlyphs(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions) {
  glyphs.resize(text.size());
  positions.resize(text.size());
  qreal x = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= m_glyphs.size()) return false;
    const quint32 glyph = Glyph(c);
    if (glyph == 0) return false;
    if (i > 0) {
      const qreal step = Step(text[i - 1].unicode(), c);
      if (step < 0) return false;
      x += step;
    }
    glyphs[i] = glyph;
    positions[i] = QPointF(x, 0);
  }
  return true;
}

void ReadingDisplay::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  if (layoutDirection() != Qt::LeftToRight || alignment() != (Qt::AlignLeft | Qt::AlignVCenter)) {
    // Not the window's display: as the line edit draws itself, on the face.
    painter.fillRect(rect(), palette().window());
    painter.end();
    QLineEdit::paintEvent(event);
    return;
  }
  painter.drawImage(QPoint(0, 0), Panel(panel, devicePixelRatioF()));
  const QString shown = text();
  if (shown.isEmpty()) return;

  // Placed as QLineEdit::paintEvent places a left-aligned, vertically
  // centred text scrolled to its start: the line as high as the font or
  // the text's ink, whichever is higher.
  QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
  painter.setClipRect(contents);
  const QFontMetrics metrics = fontMetrics();
  QList<quint32>& glyphs = m_runGlyphs;
  QList<QPointF>& positions = m_runPositions;
  const bool placed = PlaceGlyphs(shown, glyphs, positions);
  int inkHeight = 0;
  if (placed) {
    qreal top = 0, bottom = 0;
    for (const quint32 glyph : std::as_const(glyphs)) {
      const QRectF ink = m_rawFont.boundingRect(glyph);
      top = std::min(top, ink.top()), bottom = std::max(bottom, ink.bottom());
    }
    inkHeight = qRound(bottom - top);
  } else {
    inkHeight = metrics.boundingRect(shown).height();
  }
  const int lineHeight = std::max(inkHeight, metrics.height());
  const int lineTop = contents.y() + (contents.height() - lineHeight + 1) / 2;
  const QPointF baseline(contents.x() + kHorizontalMargin, lineTop + QFontMetricsF(font()).ascent());
  painter.setPen(palette().color(QPalette::Text));
  if (placed) {
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(baseline, run);
  } else {
    painter.drawText(baseline, shown);
  }
}

void ReadingDisplay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) ForgetGlyphs();
  QLineEdit::changeEvent(event);
}

void ReadingDisplay::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }

}  // namespace movra::ui
