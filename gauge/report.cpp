// SPDX-License-Identifier: GPL-3.0-or-later
#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "number_text.h"
#include "summary_text.h"
#include "tolerance_fields.h"
#include "whole_file.h"

namespace movra::gauge {
namespace {

// SVG's own units, two decimals: enough for a picture, and never a comma.
std::string N(double value) {
  char text[48];
  // Otherwise "inf" or "nan" would end up in an attribute, which SVG cannot read as a number.
  if (!std::isfinite(value)) value = 0;
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
  std::string s(text, end);
  // A small negative value such as -0.001 rounds to "-0.00"; it is written like any other zero.
  if (s == "-0.00") s = "0.00";
  return s;
}

// Two digits a channel, the high four bits first: kWithinColour becomes "#4477AA".
std::string Hex(Rgb c) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string s = "#";
  for (const unsigned char v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

// Works byte by byte, which leaves UTF-8 text whole, since the bytes of its longer characters
// never equal one of these four. The single quote passes unchanged, so the result fits element
// text and double-quoted attributes, not single-quoted ones.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Chart units onto the plot's box in SVG units (y downwards).
struct Frame {
  // Both ranges must have a minimum below their maximum, as x and y divide by the difference.
  // HistogramPictureOf and RunChartOf provide for that, even without readings.
  double left, top, right, bottom;
  double xMin, xMax, yMin, yMax;
  double x(double v) const { return left + (v - xMin) / (xMax - xMin) * (right - left); }
  // Measured up from the bottom edge: in a histogram 320 high the box runs from 28 to 280, so yMin
  // lands on 280 and yMax on 28.
  double y(double v) const { return bottom - (v - yMin) / (yMax - yMin) * (bottom - top); }
};

// The margins round the plot's box, in SVG units: the heading goes into the top one, the value
// labels into the left one and the labels under the box into the bottom one. Larger labels or
// another font size need these changed as well.
constexpr double kLeft = 56, kRight = 14, kTop = 28, kBottom = 40;

// Draws the box, then the ticks outside it. xTicks and yTicks are upper bounds, not exact numbers,
// and a range NiceTicks refuses leaves the box without labels.
void Axes(std::string& svg, const Frame& f, int xTicks, int yTicks, bool wholeY) {
  svg += "<rect x=\"" + N(f.left) + "\" y=\"" + N(f.top) + "\" width=\"" + N(f.right - f.left) + "\" height=\"" +
         N(f.bottom - f.top) + "\" fill=\"none\" stroke=\"#000\"/>\n";
  const Ticks x = NiceTicks(f.xMin, f.xMax, xTicks);
  for (const double v : x.values) {
    svg += "<line x1=\"" + N(f.x(v)) + "\" y1=\"" + N(f.bottom) + "\" x2=\"" + N(f.x(v)) + "\" y2=\"" +
           N(f.bottom + 4) + "\" stroke=\"#000\"/>";
    svg += "<text x=\"" + N(f.x(v)) + "\" y=\"" + N(f.bottom + 16) + "\" text-anchor=\"middle\">" +
           TickText(v, x.decimals) + "</text>\n";
  }
  Ticks y = NiceTicks(f.yMin, f.yMax, yTicks);
  // Low bars can make NiceTicks choose a fractional step: a tallest bar of 2 gives a yMax of 2.2,
  // and at most five ticks then fall on 0, 0.5, 1, 1.5 and 2. Only 0, 1 and 2 are kept, and the
  // decimals are reset so that they are not labelled "1.0". The comparison allows for rounding in
  // the multiplied steps.
  if (wholeY) {
    // Counts: whole numbers only.
    y.values.erase(std::remove_if(y.values.begin(), y.values.end(),
                                  [](double v) { return std::fabs(v - std::round(v)) > 1e-9; }),
                   y.values.end());
    y.decimals = 0;
  }
  for (const double v : y.values) {
    svg += "<line x1=\"" + N(f.left - 4) + "\" y1=\"" + N(f.y(v)) + "\" x2=\"" + N(f.left) + "\" y2=\"" + N(f.y(v)) +
           "\" stroke=\"#000\"/>";
    svg += "<text x=\"" + N(f.left - 6) + "\" y=\"" + N(f.y(v) + 4) + "\" text-anchor=\"end\">" +
           TickText(v, y.decimals) + "</text>\n";
  }
}

// A value off the axis is left out, not drawn at the edge; the mean can be there when readings lie
// far beyond both limits. The negated test drops NaN too. A null dash gives a solid line, and the
// label appears only as the line's title, which browsers show as a tooltip.
void VerticalLine(std::string& svg, const Frame& f, double x, Rgb colour, const char* dash, const std::string& label) {
  if (!(x >= f.xMin && x <= f.xMax)) return;
  svg += "<line x1=\"" + N(f.x(x)) + "\" y1=\"" + N(f.top) + "\" x2=\"" + N(f.x(x)) + "\" y2=\"" + N(f.bottom) +
         "\" stroke=\"" + Hex(colour) + "\" stroke-width=\"2\"" + (dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
         "><title>" + Escaped(label) + "</title></line>\n";
}

// The counterpart of VerticalLine for the run chart, with the same treatment of values off the
// axis and of a null dash.
void HorizontalLine(std::string& svg, const Frame& f, double y, Rgb colour, const char* dash, const std::string& label) {
  if (!(y >= f.yMin && y <= f.yMax)) return;
  svg += "<line x1=\"" + N(f.left) + "\" y1=\"" + N(f.y(y)) + "\" x2=\"" + N(f.right) + "\" y2=\"" + N(f.y(y)) +
         "\" stroke=\"" + Hex(colour) + "\" stroke-width=\"2\"" + (dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
         "><title>" + Escaped(label) + "</title></line>\n";
}

// Leaves the svg element open: the caller appends the content and the closing tag. The white
// background has to come first, because SVG paints later elements over earlier ones.
std::string SvgStart(int width, int height, const std::string& title) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
         "\" font-family=\"sans-serif\" font-size=\"11\" role=\"img\"><title>" + Escaped(title) + "</title>\n" +
         "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
}

// x and y are already SVG units, the mark's centre. The circle and the square close their own
// elements and return, while both triangles leave the switch for the shared polygon ending; a new
// shape needs an ending that matches its element.
std::string MarkerSvg(Marker marker, double x, double y, Rgb colour, const std::string& title) {
  const std::string fill = "fill=\"" + Hex(colour) + "\"";
  std::string shape;
  switch (marker) {
    case Marker::Circle:
      shape = "<circle cx=\"" + N(x) + "\" cy=\"" + N(y) + "\" r=\"4\" " + fill + ">";
      return shape + "<title>" + Escaped(title) + "</title></circle>\n";
    case Marker::TriangleUp:
      shape = "<polygon points=\"" + N(x - 5) + "," + N(y + 4) + " " + N(x + 5) + "," + N(y + 4) + " " + N(x) + "," +
              N(y - 5) + "\" " + fill + ">";
      break;
    case Marker::TriangleDown:
      shape = "<polygon points=\"" + N(x - 5) + "," + N(y - 4) + " " + N(x + 5) + "," + N(y - 4) + " " + N(x) + "," +
              N(y + 5) + "\" " + fill + ">";
      break;
    case Marker::Square:
      shape = "<rect x=\"" + N(x - 3.5) + "\" y=\"" + N(y - 3.5) + "\" width=\"7\" height=\"7\" " + fill + ">";
      return shape + "<title>" + Escaped(title) + "</title></rect>\n";
  }
  return shape + "<title>" + Escaped(title) + "</title></polygon>\n";
}

// Every cell is escaped here, so callers pass plain text; text escaped beforehand would show its
// entities. The tag goes out as it is and applies to the whole row.
std::string Row(std::initializer_list<std::string> cells, const char* tag = "td") {
  std::string row = "<tr>";
  for (const std::string& c : cells) row += std::string("<") + tag + ">" + Escaped(c) + "</" + tag + ">";
  return row + "</tr>\n";
}

// An unjudged reading gives an empty cell, not the square it has in the chart.
std::string Judged(const std::optional<Judgement>& j) {
  if (!j) return "";
  // The run chart's mark beside the word, for a print in black and white.
  switch (*j) {
    case Judgement::Below: return "▼ below";
    case Judgement::Above: return "▲ above";
    case Judgement::Within: break;
  }
  return "● within";
}

}  // namespace

// The order of the parts is the order of painting: bars at the bottom, then the curve, the limits,
// nominal and mean, and the axes over everything.
std::string HistogramSvg(const HistogramPicture& p, int width, int height) {
  std::string svg = SvgStart(width, height, "直方图");
  // The count axis starts at 0, so a bar can be drawn from its top down to the bottom edge of the
  // box.
  const Frame f{kLeft, kTop, width - kRight, height - kBottom, p.xMin, p.xMax, 0, p.yMax};
  // Inside an HTML page the pattern's id belongs to the whole page, so no other element there may
  // be called "hatch", or the bars beyond a limit may take the wrong fill.
  svg +=
      "<defs><pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
      "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"" +
      Hex(kOutsideColour) + "\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#fff\" stroke-width=\"2\"/></pattern></defs>\n";
  svg += "<text x=\"" + N(kLeft) + "\" y=\"16\" font-weight=\"bold\">直方图 (n " + std::to_string(p.count) + ")</text>\n";
  for (const HistogramBin& bin : p.bins) {
    if (bin.count == 0) continue;
    const bool outside = bin.judgement && *bin.judgement != Judgement::Within;
    const std::string fill = outside ? "url(#hatch)" : Hex(bin.judgement ? kWithinColour : kUnjudgedColour);
    const double x0 = f.x(bin.from), x1 = f.x(bin.to), y0 = f.y(static_cast<double>(bin.count));
    // An open bin's far edge is only where its drawing stops, so its label names the limit alone:
    // "< 9.970000" for one ending at 9.97. That "<" is why the range is escaped below.
    std::string range = bin.open ? (bin.judgement == Judgement::Below ? "< " + TickText(bin.to, 6)
                                                                      : "> " + TickText(bin.from, 6))
                                 : TickText(bin.from, 6) + " – " + TickText(bin.to, 6);
    // One unit is taken off the width as a gap between neighbours, but at least one unit remains,
    // so that a very narrow bin stays visible.
    svg += "<rect x=\"" + N(x0) + "\" y=\"" + N(y0) + "\" width=\"" + N(std::max(1.0, x1 - x0 - 1)) + "\" height=\"" +
           N(f.bottom - y0) + "\" fill=\"" + fill + "\" stroke=\"#fff\" stroke-width=\"0.5\"><title>" + Escaped(range) +
           ": " + std::to_string(bin.count) + "</title></rect>\n";
  }
  if (!p.curve.empty()) {
    svg += "<polyline fill=\"none\" stroke=\"" + Hex(kCurveColour) + "\" stroke-width=\"1.5\" points=\"";
    for (const CurvePoint& c : p.curve) svg += N(f.x(c.x)) + "," + N(f.y(std::min(c.y, p.yMax))) + " ";
    svg += "\"/>\n";
  }
  if (p.lower) VerticalLine(svg, f, *p.lower, kOutsideColour, "6 3", "下限 " + TickText(*p.lower, 6));
  if (p.upper) VerticalLine(svg, f, *p.upper, kOutsideColour, "6 3", "上限 " + TickText(*p.upper, 6));
  if (p.nominal) VerticalLine(svg, f, *p.nominal, kNominalColour, "2 3", "公称值 " + TickText(*p.nominal, 6));
  if (p.mean) VerticalLine(svg, f, *p.mean, kMeanColour, nullptr, "平均值 " + FormatFixed(*p.mean));
  Axes(svg, f, 7, 5, true);
  return svg + "</svg>\n";
}

std::string RunChartSvg(const RunChartPicture& c, int width, int height) {
  std::string svg = SvgStart(width, height, "取数");
  // Unlike the histogram, the vertical axis starts at the picture's own yMin: from 0, readings
  // that differ by thousandths around 10 would look like a flat line.
  const Frame f{kLeft, kTop, width - kRight, height - kBottom, c.xMin, c.xMax, c.yMin, c.yMax};
  svg += "<text x=\"" + N(kLeft) + "\" y=\"16\" font-weight=\"bold\">取数 (" + std::to_string(c.points.size()) +
         ")</text>\n";
  if (c.lower) HorizontalLine(svg, f, *c.lower, kOutsideColour, "6 3", "下限 " + TickText(*c.lower, 6));
  if (c.upper) HorizontalLine(svg, f, *c.upper, kOutsideColour, "6 3", "上限 " + TickText(*c.upper, 6));
  if (c.nominal) HorizontalLine(svg, f, *c.nominal, kNominalColour, "2 3", "公称值 " + TickText(*c.nominal, 6));
  // A line needs two points. It is drawn before the marks, so that they lie on top of it.
  if (c.points.size() > 1) {
    svg += "<polyline fill=\"none\" stroke=\"" + Hex(kRunLineColour) + "\" points=\"";
    for (const RunPoint& p : c.points) svg += N(f.x(p.x)) + "," + N(f.y(p.value)) + " ";
    svg += "\"/>\n";
  }
  // x holds the reading's number as a double; TickText with no decimals turns it back into a whole
  // number for the title.
  for (const RunPoint& p : c.points)
    svg += MarkerSvg(MarkerOf(p.judgement), f.x(p.x), f.y(p.value), ColourOf(p.judgement),
                  TickText(p.x, 0) + ": " + FormatFixed(p.value) + (p.judgement ? std::string(" ") + JudgementName(*p.judgement) : ""));
  Axes(svg, f, 8, 6, false);
  return svg + "</svg>\n";
}

// Builds one page that needs no other file: the style and both pictures are inside it. The
// pictures and the summary arrive ready made and are not checked against the rows, so the caller
// must have made them from the same state. Plain text goes through Escaped or Row, while the two
// SVG strings are added as they are, because their labels were escaped when they were built.
std::string ReportHtml(const ReportContent& r) {
  const GaugeSummary& s = r.summary;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>公差与统计 " +
      Escaped(LocalTimeText(r.made)) +
      "</title>\n<style>\nbody{font-family:sans-serif;margin:2em;color:#000}\n"
      "table{border-collapse:collapse;margin:0.5em 0}\ntd,th{border:1px solid #999;padding:2px 8px;text-align:right}\n"
      "th{background:#eee}\nsvg{display:block;margin:0.5em 0;max-width:100%;height:auto}\n</style>\n</head>\n<body>\n";
  html += "<h1>公差与统计</h1>\n<p>" + Escaped(LocalTimeText(r.made)) + " · " + Escaped(r.madeBy) + "</p>\n";

  html += "<h2>公差</h2>\n<table>\n";
  const ToleranceFields fields = FieldsOf(r.tolerance);
  html += Row({"公称值", "下偏差", "上偏差", "下限", "上限"}, "th");
  // An absent limit leaves its cell blank.
  html += Row({fields.nominal, fields.lowerTolerance, fields.upperTolerance,
               r.tolerance.lower() ? FormatDecimal(*r.tolerance.lower()) : "",
               r.tolerance.upper() ? FormatDecimal(*r.tolerance.upper()) : ""});
  html += "</table>\n";
  if (!r.tolerance.judges()) html += "<p>no limit: nothing is judged</p>\n";

  html += "<h2>统计（复位以来）</h2>\n<table>\n";
  html += Row({"个数", "平均值", "标准差", "最大值", "最小值", "极差", "Cp", "Cpk", "超下限", "超上限"}, "th");
  // Without a limit its count is shown as undefined: a 0 would read as if readings had been judged
  // and none lay outside.
  html += Row({std::to_string(s.count), FixedText(s.mean), SignificantText(s.sigma), FixedText(s.max),
               FixedText(s.min), FixedText(s.range), RatioText(s.cp), RatioText(s.cpk),
               s.lower ? std::to_string(s.below) : kUndefinedText, s.upper ? std::to_string(s.above) : kUndefinedText});
  html += "</table>\n";
  html += HistogramSvg(r.histogram, 720, 320);
  // These readings are part of the n in the histogram's heading but of none of its bars, so the
  // note accounts for the difference.
  if (r.histogram.offScaleBelow || r.histogram.offScaleAbove)
    html += "<p>beyond the scale: " + std::to_string(r.histogram.offScaleBelow) + " below, " +
            std::to_string(r.histogram.offScaleAbove) + " above</p>\n";

  html += "<h2>取数</h2>\n";
  html += RunChartSvg(r.runChart, 720, 300);
  html += "<table>\n" + Row({"序号", "时间", "值", "判定"}, "th");
  for (const TakenReading& row : r.rows) {
    const auto cells = CellsOf(row);
    // The judgement column is written by Judged, not taken from CellsOf, so that it carries the
    // mark as well as the word.
    html += Row({cells[0], cells[1], cells[2], Judged(row.judgement)});
  }
  html += "</table>\n";
  if (r.unlisted)
    html += "<p>" + std::to_string(r.unlisted) +
            " more readings are counted in the statistics and the histogram, not listed here</p>\n";
  html += "</body>\n</html>\n";
  return html;
}

// The whole page is built in memory before anything is written; the result and any error text are
// those of WriteWholeFile.
bool SaveReport(const std::string& path, const ReportContent& content, std::string* error) {
  return WriteWholeFile(path, ReportHtml(content), error);
}

std::string SuggestedReportName(WallTime now) {
  const std::string t = LocalTimeText(now);
  // The pieces are cut by position from the fixed layout of LocalTimeText: 2026-12-22T14:03:07
  // becomes "report-2026-12-22-140307.html". The colons are dropped because Windows does not allow
  // them in file names. Two reports within the same second get the same name.
  return "report-" + t.substr(0, 10) + "-" + t.substr(11, 2) + t.substr(14, 2) + t.substr(17, 2) + ".html";
}

}  // namespace movra::gauge
