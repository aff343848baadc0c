// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qcustomplot.h>

namespace movra::ui {

// The last 50 readings as one black line on fixed axes: x from -1 to 51
// (ticks every 10 from 0, no decimals), y from -25 to 25, never rescaled.
// Only the GUI thread touches it.
class StripChart final : public QCustomPlot {
  Q_OBJECT
 public:
  explicit StripChart(QWidget* parent = nullptr);

  // Replaces all points; the chart keeps its own copy, and redraws the
  // line alone (once the chart has been drawn whole).
  void SetPoints(const double* x, const double* y, int count);
  int lineRedraws() const { return m_lineRedraws; }

  QCPAxis* m_pBottomAxis = nullptr;
  QCPAxis* m_pLeftAxis = nullptr;
  QCPGraph* m_pSerie = nullptr;

 private:
  int m_lineRedraws = 0;
};

}  // namespace movra::ui
