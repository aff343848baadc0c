// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <map>

#include "gauge_dialog.h"
#include "gauge_panel_view.h"

class QTreeWidget;

namespace movra::ui {

class HistogramPlot;
class RunChartPlot;

// A key of the dialog layer's (a Windows virtual-key code, VK_F1 to VK_F12)
// as Qt names it.
QKeySequence FunctionKey(int virtualKey);

// The gauge panel, its template as Qt widgets: a modeless window of the
// main dialog and a view of dialog::GaugeDialog. It builds the controls,
// reads and sets them, and hands clicks, its keys and its closing to the
// dialog's logic; it decides nothing itself.
class GaugePanelWindow final : public QDialog, public dialog::IGaugePanelView {
  Q_OBJECT
 public:
  struct Options {
    // The save dialog and the question; tests replace them so nothing waits
    // for a click. An empty path is a cancel.
    std::function<QString(QWidget* parent, const QString& suggested)> askSaveFileName;
    std::function<bool(QWidget* parent, const QString& text)> confirm;
    // The report's save dialog, as askSaveFileName.
    std::function<QString(QWidget* parent, const QString& suggested)> askSaveReportName;
    // A box with OK over the panel; unset: a QMessageBox.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
  };

  GaugePanelWindow(Options options, QWidget* parent);

  // The logic the panel reports to, once it exists; null before and after.
  void SetDialog(dialog::GaugeDialog* gauge) { m_gauge = gauge; }
  QWidget* control(int id) const;
  QTreeWidget* list() const { return m_list; }
  HistogramPlot* histogram() const { return m_histogram; }
  RunChartPlot* runChart() const { return m_runChart; }

  // IGaugePanelView
  void Show() override;
  void Hide() override;
  std::string GetText(int id) override;
  void SetText(int id, std::string_view text) override;
  void EnableControls(std::span<const int> ids, bool enabled) override;
  void AddRow(int id, std::span<const std::string> cells) override;
  void ClearRows(int id) override;
  std::optional<std::string> AskSaveFileName(std::string_view suggested) override;
  bool CopyText(std::string_view text) override;
  bool Confirm(std::string_view text) override;
  void ShowHistogram(const gauge::HistogramPicture& picture) override;
  void ShowRunChart(const gauge::RunChartPicture& chart) override;
  std::optional<std::string> AskSaveReportName(std::string_view suggested) override;
  void ShowMessage(std::string_view text) override;

  // Esc and the close box: the logic hides the panel.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Options m_options;
  dialog::GaugeDialog* m_gauge = nullptr;
  std::map<int, QWidget*> m_controls;
  QTreeWidget* m_list = nullptr;
  HistogramPlot* m_histogram = nullptr;
  RunChartPlot* m_runChart = nullptr;
  bool m_placed = false;
};

}  // namespace movra::ui
