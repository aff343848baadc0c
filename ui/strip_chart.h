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

  // Replaces all points; the series keeps its own copy. With repaint, the
  // area to repaint is added to it, in the chart's pixels, for the caller
  // to repaint at once, with no update request posted; without, the chart
  // marks it for the next update.
  void SetPoints(const double* x, const double* y, int count, QRegion* repaint = nullptr);
  // The area the last SetPoints asked to repaint, in widget pixels.
  QRect lastRepaint() const { return m_lastRepaint; }

  QCPAxis* m_pBottomAxis = nullptr;
  QCPAxis* m_pLeftAxis = nullptr;
  QCPGraph* m_pSerie = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The series' points in widget pixels, in the order of x.
  QPolygonF LinePixels() const;
  // Where the line's ink lies: the box of its points widened by the pen,
  // cut to the plot. One rectangle, and so is a repaint: a painter clipped
  // to several rectangles draws the frame span by span, which Qt hands to
  // its thread pool, where one rectangle is a plain blit.
  QRect LineArea(const QPolygonF& line) const;
  // The frame as QCustomPlot's buffers hold it after a replot.
  void FlattenFrame();
  // The canvas anew: the frame back where m_quads ran, the line of m_line
  // over it, kept as m_quads.
  void FillLine();

  QImage m_frame;
  QImage m_canvas;  // the frame with the line of m_quads
  std::array<dialog::LineQuad, kHistorySize - 1> m_quads{};  // the line in m_canvas, canvas pixels
  std::size_t m_quadCount = 0;
  QPolygonF m_line;    // the series in widget pixels, for the plot as last replotted
  QRect m_lineArea;  // where m_line's ink lies
  QRect m_lastRepaint;
};

}  // namespace movra::ui
