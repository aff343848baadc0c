// SPDX-License-Identifier: GPL-3.0-or-later
#include "gauge_pictures.h"

#include <algorithm>

namespace movra::ui {
namespace {

using gauge::Judgement;

// Draws a histogram and a run chart with QCustomPlot. The constructors create the title, axes and
// empty series once; each Show then replaces the data, limit lines, ranges and title, and
// repaints. A series has one look, so Show first sorts its input by judgement into separate
// arrays, one for each series. The series and lines belong to the plot, which deletes them. The
// run chart also reports the pointer's position through a callback.
constexpr int kMarkSize = 9;  // px at 100 %

void SetUpAxes(QCustomPlot& plot, QCPTextElement*& title, const QString& caption) {
  // An empty set of interactions: the user can neither drag nor zoom, so the ranges stay as Show
  // set them.
  plot.setInteractions(QCP::Interactions());
  plot.setBackground(Qt::white);
  // The axes start in row 0; the inserted row pushes them down to row 1 and frees the top cell for
  // the title.
  plot.plotLayout()->insertRow(0);
  title = new QCPTextElement(&plot, caption, plot.font());
  plot.plotLayout()->addElement(0, 0, title);
  for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
    axis->setTickLabelFont(plot.font());
    axis->setLabelFont(plot.font());
    axis->grid()->setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
  }
  // Ticks with a point, whatever the locale.
  plot.setLocale(QLocale::c());
}

QCPBars* Bars(QCustomPlot& plot, const QBrush& brush) {
  auto* bars = new QCPBars(plot.xAxis, plot.yAxis);
  bars->setPen(QPen(Qt::white, 0));
  bars->setBrush(brush);
  // Bar widths are in axis units, so bars keep meeting at the bin edges when the widget is
  // resized.
  bars->setWidthType(QCPBars::wtPlotCoords);
  return bars;
}

// The item runs without end through its two points, which only fix its place and direction:
// vertical at 5 passes through (5, 0) and (5, 1) and crosses the whole plot.
QCPItemStraightLine* Line(QCustomPlot& plot, bool vertical, double at, const QColor& colour, Qt::PenStyle style) {
  auto* line = new QCPItemStraightLine(&plot);
  QPen pen(colour, 2, style);
  line->setPen(pen);
  if (vertical) {
    line->point1->setCoords(at, 0);
    line->point2->setCoords(at, 1);
  } else {
    line->point1->setCoords(0, at);
    line->point2->setCoords(1, at);
  }
  return line;
}

void Lines(QCustomPlot& plot, bool vertical, const std::optional<double>& lower, const std::optional<double>& upper,
           const std::optional<double>& nominal, const std::optional<double>& mean) {
  // Deletes the lines of the previous picture, which would otherwise pile up. The title is a
  // layout element, not an item, and stays. Later lines are drawn over earlier ones, so the mean
  // comes out on top.
  plot.clearItems();
  if (nominal) Line(plot, vertical, *nominal, ColourOf(gauge::kNominalColour), Qt::DotLine);
  if (lower) Line(plot, vertical, *lower, ColourOf(gauge::kOutsideColour), Qt::DashLine);
  if (upper) Line(plot, vertical, *upper, ColourOf(gauge::kOutsideColour), Qt::DashLine);
  if (mean) Line(plot, vertical, *mean, ColourOf(gauge::kMeanColour), Qt::SolidLine);
}

}  // namespace

QColor ColourOf(gauge::Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

HistogramPlot::HistogramPlot(QWidget* parent) : QCustomPlot(parent) {
  SetUpAxes(*this, m_title, QString::fromUtf8("直方图"));
  within = Bars(*this, ColourOf(gauge::kWithinColour));
  outside = Bars(*this, QBrush(ColourOf(gauge::kOutsideColour), Qt::BDiagPattern));
  unjudged = Bars(*this, ColourOf(gauge::kUnjudgedColour));
  curve = addGraph();
  curve->setPen(QPen(ColourOf(gauge::kCurveColour), 1.5));
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  // The step is always a multiple of 1, so a tall axis gets a larger whole step and a short one no
  // halves.
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);  // whole counts
  ticker->setTickStep(1);
  ticker->setTickCount(4);
  yAxis->setTicker(ticker);
}

void HistogramPlot::Show(const gauge::HistogramPicture& p) {
  QVector<double> keys[3], counts[3];
  double width = 0;
  for (const gauge::HistogramBin& bin : p.bins) {
    // 0 is within, 1 is beyond either limit, 2 has no judgement; the bars array below must keep
    // this order.
    const int kind = !bin.judgement ? 2 : *bin.judgement == Judgement::Within ? 0 : 1;
    // A bar is centred on its key: a bin from 2.0 to 2.5 gets key 2.25 and width 0.5.
    keys[kind] << (bin.from + bin.to) / 2;
    counts[kind] << static_cast<double>(bin.count);
    // A series has one width, so the last bin's serves for all: bins must be equally wide.
    width = bin.to - bin.from;
  }
  QCPBars* bars[3] = {within, outside, unjudged};
  for (int i = 0; i < 3; ++i) {
    bars[i]->setWidth(width);
    // true tells the plot that the keys already ascend, so the bins must come in rising order.
    bars[i]->setData(keys[i], counts[i], true);
  }
  QVector<double> x, y;
  for (const gauge::CurvePoint& c : p.curve) x << c.x, y << c.y;
  curve->setData(x, y, true);
  Lines(*this, true, p.lower, p.upper, p.nominal, p.mean);
  xAxis->setRange(p.xMin, p.xMax);
  yAxis->setRange(0, p.yMax);
  m_title->setText(QString::fromUtf8("直方图 (n %1)").arg(p.count));
  replot();
}

RunChartPlot::RunChartPlot(QWidget* parent) : QCustomPlot(parent) {
  SetUpAxes(*this, m_title, QString::fromUtf8("取数"));
  // Without tracking, moves arrive only while a button is held.
  setMouseTracking(true);
  line = addGraph();
  line->setPen(QPen(ColourOf(gauge::kRunLineColour), 1));
  const struct {
    gauge::Marker marker;
    QCPScatterStyle::ScatterShape shape;
    std::optional<Judgement> judgement;
  } marks[] = {{gauge::Marker::Circle, QCPScatterStyle::ssDisc, Judgement::Within},
               {gauge::Marker::TriangleUp, QCPScatterStyle::ssTriangle, Judgement::Above},
               {gauge::Marker::TriangleDown, QCPScatterStyle::ssTriangleInverted, Judgement::Below},
               {gauge::Marker::Square, QCPScatterStyle::ssSquare, std::nullopt}};
  for (const auto& m : marks) {
    QCPGraph* g = addGraph();
    g->setLineStyle(QCPGraph::lsNone);
    const QColor colour = ColourOf(gauge::ColourOf(m.judgement));
    g->setScatterStyle(QCPScatterStyle(m.shape, colour, colour, kMarkSize));
    // The enum value is the index, so the four markers must have the values 0 to 3.
    m_marks[static_cast<int>(m.marker)] = g;
  }
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);  // reading numbers: whole
  ticker->setTickStep(1);
  xAxis->setTicker(ticker);
}

void RunChartPlot::Show(const gauge::RunChartPicture& c) {
  QVector<double> x, y, markX[4], markY[4];
  for (const gauge::RunPoint& p : c.points) {
    x << p.x, y << p.value;
    const int m = static_cast<int>(gauge::MarkerOf(p.judgement));
    markX[m] << p.x, markY[m] << p.value;
  }
  // Every reading is in this joined line and again in one of the mark series; x must ascend here
  // too.
  line->setData(x, y, true);
  for (int i = 0; i < 4; ++i) m_marks[i]->setData(markX[i], markY[i], true);
  Lines(*this, false, c.lower, c.upper, c.nominal, std::nullopt);
  xAxis->setRange(c.xMin, c.xMax);
  yAxis->setRange(c.yMin, c.yMax);
  m_title->setText(QString::fromUtf8("取数 (%1)").arg(c.points.size()));
  replot();
}

void RunChartPlot::mouseMoveEvent(QMouseEvent* event) {
  QCustomPlot::mouseMoveEvent(event);
  if (!onPointer) return;
  const QPointF at = event->position();
  // Over the title or the tick labels there is no reading to point at.
  if (!axisRect()->rect().contains(at.toPoint())) return onPointer(std::nullopt);
  onPointer(xAxis->pixelToCoord(at.x()));
}

// A fast pointer can leave the widget with no last move outside the axes, so the end is reported
// here as well.
void RunChartPlot::leaveEvent(QEvent* event) {
  QCustomPlot::leaveEvent(event);
  if (onPointer) onPointer(std::nullopt);
}

}  // namespace movra::ui
