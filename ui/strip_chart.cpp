// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip_chart.h"

#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <array>
#include <span>

#include "display_style.h"
#include "line_quads.h"
#include "reading_sink.h"

namespace movra::ui {
namespace {

// Bands of columns a repaint is cut into: more boxes hug a moving line
// closer, and each costs a blit and a put to the screen of its own.
constexpr std::size_t kRepaintBands = 12;

// The bands as one region in widget pixels, made at once from rows of
// rectangles as QRegion keeps them (sorted by top, then left; in a row one
// height, none touching the next), where uniting them one by one would
// make a region for each.
QRegion BandRegion(std::span<const dialog::PixelBox> bands, double ratio) {
  std::array<QRect, kRepaintBands> boxes;
  std::array<int, 2 * kRepaintBands> edges;
  std::size_t edgeCount = 0;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const dialog::PixelBox& b = bands[i];
    boxes[i] = QRectF(b.left / ratio, b.top / ratio, (b.right - b.left) / ratio, (b.bottom - b.top) / ratio)
                   .toAlignedRect();
    edges[edgeCount++] = boxes[i].top();
    edges[edgeCount++] = boxes[i].bottom() + 1;
  }
  std::sort(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(edgeCount));
  const auto edgeEnd = std::unique(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(edgeCount));
  // The boxes lie side by side, left to right; aligned to widget pixels
  // they may overlap a column.
  std::array<QRect, 2 * kRepaintBands * kRepaintBands> rows;
  std::size_t count = 0;
  for (auto edge = edges.begin(); edge + 1 < edgeEnd; ++edge) {
    const int top = edge[0], bottom = edge[1];
    const std::size_t rowStart = count;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      const QRect& box = boxes[i];
      if (box.top() > top || box.bottom() + 1 < bottom) continue;
      if (count > rowStart && rows[count - 1].right() + 1 >= box.left())
        rows[count - 1].setRight(std::max(rows[count - 1].right(), box.right()));
      else
        rows[count++] = QRect(QPoint(box.left(), top), QPoint(box.right(), bottom - 1));
    }
  }
  QRegion region;
  region.setRects(rows.data(), static_cast<int>(count));
  return region;
}

}  // namespace

StripChart::StripChart(QWidget* parent) : QCustomPlot(parent) {
  m_bottomAxis = xAxis;
  m_leftAxis = yAxis;
  m_bottomAxis->setRange(dialog::kChartXMin, dialog::kChartXMax);
  m_leftAxis->setRange(dialog::kChartYMin, dialog::kChartYMax);

  // With a fixed step of 10 the first tick is the first multiple of 10 not
  // below -1: 0, 10, ..., 50.
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  ticker->setTickStep(dialog::kChartTickStep);
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
  m_bottomAxis->setTicker(ticker);
  m_bottomAxis->setNumberFormat(QStringLiteral("f"));
  m_bottomAxis->setNumberPrecision(0);

  m_series = addGraph(m_bottomAxis, m_leftAxis);
  m_series->data()->clear();
  m_series->setPen(QPen(QColor(0, 0, 0), dialog::kChartLineWidth));
  m_series->setLineStyle(QCPGraph::lsLine);
  m_series->setScatterStyle(QCPScatterStyle::ssNone);
  m_series->setAdaptiveSampling(false);
  // The series holds the points and the pen; the plot's replot leaves its
  // layer out, and paintEvent draws the line.
  addLayer(QStringLiteral("line"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
  m_series->setLayer(QStringLiteral("line"));
  layer(QStringLiteral("line"))->setVisible(false);
  connect(this, &QCustomPlot::afterReplot, this, &StripChart::FlattenFrame);

  // Display only: no zoom, pan, selection, nor focus. The mouse passes to
  // the window beneath, so its context menu (About) opens here too.
  setInteractions(QCP::Interactions());
  setFocusPolicy(Qt::NoFocus);
  setEnabled(false);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The background brush covers every pixel: nothing beneath to draw first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void StripChart::FlattenFrame() {
  const double ratio = bufferDevicePixelRatio();
  QImage frame(size() * ratio, QImage::Format_RGB32);
  frame.setDevicePixelRatio(ratio);
  QCPPainter painter(&frame);
  painter.fillRect(rect(), mBackgroundBrush);
  drawBackground(&painter);
  for (const auto& buffer : std::as_const(mPaintBuffers)) buffer->draw(&painter);
  painter.end();
  m_frame = std::move(frame);
  m_canvas = m_frame.copy();
  m_quadCount = 0;
  // The plot may have moved within the widget; the replot repaints it all.
  PlaceLine();
  FillLine();
}

QRegion StripChart::FillLine() {
  const double ratio = m_canvas.devicePixelRatio();
  // The line in the canvas's pixels, cut to the plot.
  constexpr std::size_t kMaxPoints = static_cast<std::size_t>(kHistorySize);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(m_line.size()), kMaxPoints);
  std::array<double, kMaxPoints> x{}, y{};
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = m_line[static_cast<qsizetype>(i)].x() * ratio;
    y[i] = m_line[static_cast<qsizetype>(i)].y() * ratio;
  }
  const QRect plotArea = m_bottomAxis->axisRect()->rect();
  const QRect plot = QRectF(QPointF(plotArea.topLeft()) * ratio, QSizeF(plotArea.size()) * ratio).toAlignedRect();
  const QRect clip = plot & m_canvas.rect();
  const dialog::PixelBox box{clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1};
  auto* pixels = reinterpret_cast<std::uint32_t*>(m_canvas.bits());
  const int stride = static_cast<int>(m_canvas.bytesPerLine() / 4);
  std::array<dialog::LineQuad, kHistorySize - 1> quads;
  const std::size_t count = dialog::PolylineQuads(x.data(), y.data(), n, m_series->pen().widthF() * ratio,
                                                  {plot.left(), plot.top(), plot.right(), plot.bottom()}, quads.data());
  const std::span<const dialog::LineQuad> before(m_quads.data(), m_quadCount), now(quads.data(), count);
  std::array<dialog::PixelBox, kRepaintBands> bands;
  // An empty box gives no band and fills nothing.
  const std::size_t changed = dialog::LineBands(before, now, box, bands);
  // The frame back where either line runs, then the new line.
  dialog::CopyBoxes(pixels, reinterpret_cast<const std::uint32_t*>(m_frame.constBits()), stride,
                    std::span<const dialog::PixelBox>(bands.data(), changed));
  dialog::FillQuads(pixels, stride, box, now, m_series->pen().color().rgb());
  std::copy(now.begin(), now.end(), m_quads.begin());
  m_quadCount = count;
  return BandRegion(std::span<const dialog::PixelBox>(bands.data(), changed), ratio);
}

void StripChart::PlaceLine() {
  m_line.resize(m_series->data()->size());
  auto point = m_line.begin();
  for (auto it = m_series->data()->constBegin(); it != m_series->data()->constEnd(); ++it, ++point)
    *point = QPointF(m_bottomAxis->coordToPixel(it->key), m_leftAxis->coordToPixel(it->value));
}

void StripChart::SetPoints(const double* x, const double* y, int count) {
  // The same keys as the series holds, as every reading after the first
  // has: the values change in place, with no arrays made anew. The same
  // values too (a steady reading fills the history with one): nothing to
  // draw.
  bool sameKeys = m_series->data()->size() == count;
  auto it = m_series->data()->begin();
  for (int i = count - 1; i >= 0 && sameKeys; --i, ++it) sameKeys = it->key == x[i];
  m_lastRepaint = {};
  if (sameKeys) {
    bool changed = false;
    it = m_series->data()->begin();
    for (int i = count - 1; i >= 0; --i, ++it)
      if (!(it->value == y[i])) it->value = y[i], changed = true;
    if (!changed) return;
  } else {
    // In the order of x, which saves the series a sort.
    QVector<double> keys(count), values(count);
    for (int i = 0; i < count; ++i) keys[i] = x[count - 1 - i], values[i] = y[count - 1 - i];
    m_series->setData(keys, values, std::is_sorted(keys.cbegin(), keys.cend()));
  }
  // Where the old line was and where the new one goes; nothing else
  // changed. Before the first replot a paint draws it all.
  PlaceLine();
  if (m_canvas.isNull()) {
    m_lastRepaint = rect();
    update();
    return;
  }
  const QRegion area = FillLine();
  m_lastRepaint = area.boundingRect();
  update(area);
}

void StripChart::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (m_frame.isNull() || m_frame.deviceIndependentSize() != QSizeF(size()) ||
      bufferDevicePixelRatio() != devicePixelRatioF()) {
    // Before the first replot at this size or pixel ratio; QCustomPlot
    // replots for a new ratio and draws nothing until then.
    painter.fillRect(event->rect(), mBackgroundBrush);
    painter.end();
    QCustomPlot::paintEvent(event);
    painter.begin(this);
    PlaceLine();
    // The quads a reading fills, cut to the plot as they are: a stroke of
    // the line itself would hand Qt a point as far off as a calibration
    // may put a reading (1e300, or past a double's range in pixels).
    const QRect plot = m_bottomAxis->axisRect()->rect();
    constexpr std::size_t kMaxPoints = static_cast<std::size_t>(kHistorySize);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(m_line.size()), kMaxPoints);
    std::array<double, kMaxPoints> x{}, y{};
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = m_line[static_cast<qsizetype>(i)].x();
      y[i] = m_line[static_cast<qsizetype>(i)].y();
    }
    std::array<dialog::LineQuad, kHistorySize - 1> quads;
    const std::size_t count = dialog::PolylineQuads(x.data(), y.data(), n, m_series->pen().widthF(),
                                                    {plot.left(), plot.top(), plot.right(), plot.bottom()},
                                                    quads.data());
    painter.setClipRect(plot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_series->pen().color());
    for (std::size_t i = 0; i < count; ++i) {
      const QPoint corners[4] = {{quads[i][0].x, quads[i][0].y}, {quads[i][1].x, quads[i][1].y},
                                 {quads[i][2].x, quads[i][2].y}, {quads[i][3].x, quads[i][3].y}};
      painter.drawPolygon(corners, 4);
    }
  } else {
    // A rectangle at a time: clipped to one the painter blits, where
    // clipped to several it draws span by span and hands the spans to Qt's
    // thread pool.
    for (const QRect& r : event->region()) {
      painter.setClipRect(r);
      painter.drawImage(QPoint(0, 0), m_canvas);
    }
  }
}

}  // namespace movra::ui
