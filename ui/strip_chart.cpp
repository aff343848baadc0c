// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip_chart.h"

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

  // The line on a layer of its own, drawn into its own buffer: a reading
  // redraws the line alone, the axes, ticks and labels stay as drawn.
  addLayer(QStringLiteral("line"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
  m_pSerie->setLayer(QStringLiteral("line"));
  layer(QStringLiteral("line"))->setMode(QCPLayer::lmBuffered);

  // Display only: no zoom, pan, selection, nor focus. The mouse passes to
  // the window beneath, so its context menu (About) opens here too.
  setInteractions(QCP::Interactions());
  setFocusPolicy(Qt::NoFocus);
  setEnabled(false);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StripChart::SetPoints(const double* x, const double* y, int count) {
  QVector<double> keys(x, x + count);
  QVector<double> values(y, y + count);
  m_pSerie->setData(keys, values);
  m_pSerie->layer()->replot();
  ++m_lineRedraws;
}

}  // namespace movra::ui
