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

  // Replaces all points; the chart keeps its own copy. The redraw is queued,
  // so a burst of updates costs one replot.
  void SetPoints(const double* x, const double* y, int count);

  QCPAxis* m_pBottomAxis = nullptr;
  QCPAxis* m_pLeftAxis = nullptr;
  QCPGraph* m_pSerie = nullptr;
};

}  // namespace movra::ui
