// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pictures.h"

namespace movra::dialog {

// What a front end does for the gauge panel (GaugePanelTemplate(), a
// modeless window of the main dialog): it draws the panel's controls, reads
// and sets them, and hands the operator's actions to GaugeDialog
// (gauge_dialog.h): OnPanelButton for a push button by its ID (Enter is
// IDC_GAUGE_APPLY, the default button), OnPanelKey for the keys of
// GaugeDialog::PanelKeys() wherever the focus is in the panel, OnPanelClose
// for Esc and the close box. It holds no logic of its own. Texts are UTF-8.
//
// The panel's controls exist, hidden, from the main window's start-up on,
// so the dialog may fill them before the panel first shows. Every call comes
// on the window's thread.
class IGaugePanelView {
 public:
  virtual ~IGaugePanelView() = default;

  // Shows the panel beside the main window and activates it; when it is
  // shown already, brings it to the front. The main window stays usable.
  virtual void Show() = 0;
  // Hides it; its controls keep their contents for the next Show.
  virtual void Hide() = 0;

  // An edit's text, or a label's or a button's caption. Read when the
  // operator applies the tolerance; set at start-up and as the statistics
  // change (at most a few times a second, only labels whose text changed).
  virtual std::string GetText(int id) = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  // Enables or disables push buttons: save, copy and clear while the list
  // of taken readings is empty.
  virtual void EnableControls(std::span<const int> ids, bool enabled) = 0;

  // The list (IDC_GAUGE_LIST, columns kTakenColumns): appends a row of
  // cells, one per column, and scrolls it into view; or empties it.
  virtual void AddRow(int id, std::span<const std::string> cells) = 0;
  virtual void ClearRows(int id) = 0;

  // The system's modal save dialog, for a CSV file, starting at suggested
  // (a name in the working directory); it asks before it replaces a file.
  // The chosen path, or nullopt when the operator cancelled.
  virtual std::optional<std::string> AskSaveFileName(std::string_view suggested) = 0;
  // The text onto the clipboard as plain (Unicode) text; false when the
  // clipboard could not be had (another program holds it open).
  virtual bool CopyText(std::string_view text) = 0;
  // A modal question with Yes and No over the panel; true for Yes.
  virtual bool Confirm(std::string_view text) = 0;

  // The pictures, to be drawn as given (gauge/pictures.h): the histogram
  // (IDC_GAUGE_HISTOGRAM) of the readings since the reset, at most as often
  // as the statistics, and the run chart (IDC_GAUGE_RUN_CHART) of the taken
  // readings. Only while the panel shows; each only when it changed. The
  // run chart's view reports the pointer over it to
  // GaugeDialog::OnRunChartPointer in chart units.
  virtual void ShowHistogram(const gauge::HistogramPicture& picture) = 0;
  virtual void ShowRunChart(const gauge::RunChartPicture& chart) = 0;
  // The system's modal save dialog for the report (an HTML file), as
  // AskSaveFileName.
  virtual std::optional<std::string> AskSaveReportName(std::string_view suggested) = 0;
  // A modal box with the text and OK, without caption, over the panel (a
  // save that failed); returns once the operator has closed it. It comes
  // through the main dialog's queue of boxes (IDialogView::ShowMessage).
  virtual void ShowMessage(std::string_view text) = 0;
};

}  // namespace movra::dialog
