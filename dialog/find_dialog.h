// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dialog_view.h"
#include "find_view.h"
#include "sensor_scan.h"

namespace movra::dialog {

// The find dialog's logic, once for every front end: the port to scan (the
// main window's port field, or every port the system lists), the scan on a
// thread of its own with its progress (what is tried, the time left), the
// sensors as they answer, Cancel, the outcome (nothing found and why, ports
// skipped and why), and the sensor the operator picks.
//
// Everything here runs on the window's thread; the scan's thread only posts
// through the main view and never waits for the window.
class FindDialog {
 public:
  // Where the scan starts: the connect controls' port, line and address,
  // the last connect's address, and the resolution of the readings shown.
  struct Start {
    std::string port;
    ScanStart scan;
    double resolution = 0.001;
  };

  // listPorts: the system's ports, for "所有端口" and the port list.
  FindDialog(IDialogView& main, IFindView& view, std::function<std::vector<std::string>()> listPorts);
  ~FindDialog();  // a scan under way is cancelled and joined
  FindDialog(const FindDialog&) = delete;
  FindDialog& operator=(const FindDialog&) = delete;

  // Runs the dialog (IFindView::Run) and returns the sensor the operator
  // picked, if any.
  std::optional<FoundSensor> Run(const Start& start);

  // What the view reports.
  void OnButton(int id);
  void OnRowActivated(int row);
  void OnClose();

  // The main window ends: a scan is cancelled and the dialog closes.
  void Close();

  bool open() const { return m_open; }
  bool scanning() const { return m_thread.joinable(); }

 private:
  void StartScan();
  // Cancels a scan under way and waits for its thread (one answer wait,
  // at most 30 ms); its results are shown unless the dialog is closing.
  void StopScan();
  void Pick(int row);
  void EndDialog();
  void ShowProgress();
  void OnFound(const FoundSensor& found);
  void OnScanned(const std::vector<PortScanResult>& results);
  void EnableForScan(bool scanning);

  IDialogView& m_main;
  IFindView& m_view;
  std::function<std::vector<std::string>()> m_listPorts;
  Start m_start;
  bool m_open = false;
  std::vector<FoundSensor> m_found;
  std::optional<FoundSensor> m_picked;
  // Which scan's posted calls may still run (window's thread only).
  std::uint64_t m_generation = 0;
  std::thread m_thread;
  std::unique_ptr<ScanCancel> m_cancel;

  // The newest progress, from the scan's thread, with one post at a time
  // (the scan makes up to 200 tries a second; the window shows the newest).
  std::mutex m_progressMutex;
  std::optional<ScanProgress> m_progress;
  bool m_progressPosted = false;
};

// The row of a sensor found, in the columns kFoundColumns: port, baud,
// preset as the lists show them, address, reading ("%f").
std::vector<std::string> FoundRow(const FoundSensor& found);

}  // namespace movra::dialog
