// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qcustomplot.h>

#include <functional>
#include <optional>

#include "pictures.h"

namespace movra::ui {

// The gauge panel's histogram: the bins as bars (within blue; beyond a
// limit vermilion and hatched; without a limit grey), the normal curve over
// them, the limits as dashed lines, the nominal dotted, the mean solid.
// It draws what it is given, when it is given it; it asks nothing.
class HistogramPlot final : public QCustomPlot {
  Q_OBJECT
 public:
  explicit HistogramPlot(QWidget* parent = nullptr);
  void Show(const gauge::HistogramPicture& picture);

  QCPBars* within = nullptr;
  QCPBars* outside = nullptr;
  QCPBars* unjudged = nullptr;
  QCPGraph* curve = nullptr;

 private:
  QCPTextElement* m_title = nullptr;
};

// The gauge panel's run chart of the taken readings: each a mark of its
// judgement's colour and shape (gauge::MarkerOf), joined in order, with the
// limits and the nominal as lines. The pointer over it goes to onPointer in
// chart units (nullopt when it leaves the axes).
class RunChartPlot final : public QCustomPlot {
  Q_OBJECT
 public:
  explicit RunChartPlot(QWidget* parent = nullptr);
  void Show(const gauge::RunChartPicture& chart);

  std::function<void(std::optional<double> x)> onPointer;
  QCPGraph* line = nullptr;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QCPGraph* m_marks[4] = {};  // by gauge::Marker
  QCPTextElement* m_title = nullptr;
};

// A colour of gauge/pictures.h's palette as Qt takes it.
QColor ColourOf(gauge::Rgb rgb);

}  // namespace movra::ui
