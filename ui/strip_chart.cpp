// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip_chart.h"

#include <QPainter>
#include <QPaintEvent>
#include <cmath>

namespace movra::ui {

StripChart::StripChart(QWidget* parent) : QCustomPlot(parent) {
  m_pBottomAxis = xAxis;
  m_pLeftAxis = yAxis;
  m_pBottomAxis->setRange(-1.0, 51.0);
  m_pLeftAxis->setRange(-25.0, 25.0);

  // With a fixed step of 10 the first tick is the first multiple of 10 not
  // below -1: 0, 10, ..., 50.
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  ticker->setTickStep(10.0);
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
  m_pBottomAxis->setTicker(ticker);
  m_pBottomAxis->setNumberFormat(QStringLiteral("f"));
  m_pBottomAxis->setNumberPrecision(0);

  m_pSerie = addGraph(m_pBottomAxis, m_pLeftAxis);
  m_pSerie->data()->clear();
  m_pSerie->setPen(QPen(QColor(0, 0, 0), 5));
  m_pSerie->setLineStyle(QCPGraph::lsLine);
  m_pSerie->setScatterStyle(QCPScatterStyle::ssNone);
  m_pSerie->setAdaptiveSampling(false);
  // The series holds the points and the pen; the plot's replot leaves its
  // layer out, and paintEvent draws the line.
  addLayer(QStringLiteral("line"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
  m_pSerie->setLayer(QStringLiteral("line"));
  layer(QStringLiteral("line"))->setVisible(false);

  // Display only: no zoom, pan, selection, nor focus. The mouse passes to
  // the window beneath, so its context menu (About) opens here too.
  setInteractions(QCP::Interactions());
  setFocusPolicy(Qt::NoFocus);
  setEnabled(false);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPolygonF StripChart::LinePixels() const {
  QPolygonF line;
  line.reserve(m_pSerie->data()->size());
  for (auto it = m_pSerie->data()->constBegin(); it != m_pSerie->data()->constEnd(); ++it)
    line << QPointF(m_pBottomAxis->coordToPixel(it->key), m_pLeftAxis->coordToPixel(it->value));
  return line;
}

QRect StripChart::LineBox(const QPolygonF& line) const {
  if (line.isEmpty()) return {};
  // Half the pen and more, for its square caps and mitred joins.
  const int margin = static_cast<int>(std::ceil(m_pSerie->pen().widthF())) + 2;
  const QRectF box = line.boundingRect();
  const QRect pixels(QPoint(static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top()))),
                     QPoint(static_cast<int>(std::ceil(box.right())), static_cast<int>(std::ceil(box.bottom()))));
  return pixels.adjusted(-margin, -margin, margin, margin) & axisRect()->rect();
}

void StripChart::SetPoints(const double* x, const double* y, int count) {
  // The same points again (a steady reading fills the history with one
  // value): nothing to draw.
  if (m_pSerie->data()->size() == count) {
    bool same = true;
    auto it = m_pSerie->data()->constBegin();
    for (int i = count - 1; i >= 0 && same; --i, ++it) same = it->key == x[i] && it->value == y[i];
    m_lastRepaint = {};
    if (same) return;
  }
  QVector<double> keys(x, x + count);
  QVector<double> values(y, y + count);
  m_pSerie->setData(keys, values);
  // Where the old line was and where the new one goes; nothing else
  // changed.
  const QRect box = LineBox(LinePixels());
  m_lastRepaint = box | m_lineBox;
  m_lineBox = box;
  update(m_lastRepaint);
}

void StripChart::paintEvent(QPaintEvent* event) {
  QCustomPlot::paintEvent(event);  // the frame, from its buffer
  QPainter painter(this);
  painter.setClipRect(axisRect()->rect() & event->rect());
  // Not antialiased, as the line of a GDI chart: a third cheaper to draw.
  painter.setPen(m_pSerie->pen());
  const QPolygonF line = LinePixels();
  painter.drawPolyline(line);
  m_lineBox = LineBox(line);
}

}  // namespace movra::ui
