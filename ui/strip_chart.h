// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qcustomplot.h>

#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QRegion>
#include <array>
#include <cstddef>

#include "line_quads.h"
#include "reading_sink.h"

namespace movra::ui {

// The last 50 readings as one black line on fixed axes: x from -1 to 51
// (ticks every 10 from 0, no decimals), y from -25 to 25, never rescaled.
// Only the GUI thread touches it.
//
// QCustomPlot draws the frame (axes, ticks, labels) into its buffers, at
// start and when the size changes; this widget keeps them flattened into
// one opaque image, and a second image with the line, the series' points
// with the series' pen width and colour, filled in as the Win32 chart fills
// its own (dialog/line_quads.h). A new reading redraws that image and
// repaints only where the old line or the new one runs.
class StripChart final : public QCustomPlot {
  Q_OBJECT
 public:
  explicit StripChart(QWidget* parent = nullptr);

  // Replaces all points; the series keeps its own copy. Where the old or the
  // new line runs is marked for the next update.
  void SetPoints(const double* x, const double* y, int count);
  // The box of what the last SetPoints asked to repaint, in widget pixels.
  QRect lastRepaint() const { return m_lastRepaint; }

  QCPAxis* m_bottomAxis = nullptr;
  QCPAxis* m_leftAxis = nullptr;
  QCPGraph* m_series = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // m_line anew, in place: the series' points in widget pixels, in the
  // order of x.
  void PlaceLine();
  // The frame as QCustomPlot's buffers hold it after a replot.
  void FlattenFrame();
  // The canvas anew: the frame back where m_quads and the line of m_line
  // run, that line over it, kept as m_quads. Returns where the canvas
  // changed, in widget pixels: a box for each band of columns the lines
  // reach, a fraction of their box when the line moves.
  QRegion FillLine();

  QImage m_frame;
  QImage m_canvas;  // the frame with the line of m_quads
  std::array<dialog::LineQuad, kHistorySize - 1> m_quads{};  // the line in m_canvas, canvas pixels
  std::size_t m_quadCount = 0;
  QPolygonF m_line;  // the series in widget pixels, for the plot as last replotted
  QRect m_lastRepaint;
};

}  // namespace movra::ui
