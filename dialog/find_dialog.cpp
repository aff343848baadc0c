// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_dialog.h"

#include "dialog_template.h"
#include "line_settings.h"
#include "list_choice.h"
#include "number_text.h"
#include "port_presence.h"

namespace movra::dialog {
namespace {

// Drives the modal search for sensors: it fills the port list, runs ScanPorts on a worker thread,
// shows sensors as they answer and returns the one picked. The worker sets no control itself; it
// posts calls through m_main, and those calls compare the generation they captured with
// m_generation, so calls left over from an ended scan do nothing. Progress passes through one slot
// guarded by a mutex, while sensors and results travel inside the posted calls. A joinable
// m_thread is what counts as scanning, so it must be joined before the next scan starts.
std::string LineText(int baudRow, int presetRow) {
  return std::string(kBaudRates[baudRow].text) + " " + kParityPresets[presetRow].text;
}

// Rounds up, so 1.2 s left reads "2 s" and the text does not reach "0 s" while time remains.
std::string Seconds(Clock::duration d) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(d).count()) + " s";
}

// What a port's scan came to, for the status line: "" when it found a
// sensor and all went well.
std::string Outcome(const PortScanResult& r) {
  switch (r.end) {
    case PortScanEnd::Skipped: return r.port + " 未扫描: " + LinkStatusName(r.status);
    case PortScanEnd::PortLost: return r.port + " 扫描中断: " + LinkStatusName(r.status);
    case PortScanEnd::Cancelled:
    case PortScanEnd::Scanned: break;
  }
  // Scanned and cancelled ports both get here. A port that stayed silent gives no note; one that
  // sent bytes but no sensor's answer does.
  if (r.found.empty() && r.bytesHeard > 0)
    return r.port + ": 收到 " + std::to_string(r.bytesHeard) + " 字节，都不是传感器的应答（回显或别的设备）";
  return {};
}

}  // namespace

std::vector<std::string> FoundRow(const FoundSensor& found) {
  return {found.port, kBaudRates[found.baudRow].text, kParityPresets[found.presetRow].text,
          std::to_string(found.address), FormatFixed(found.reading)};
}

FindDialog::FindDialog(IDialogView& main, IFindView& view, std::function<std::vector<std::string>()> listPorts)
    : m_main(main), m_view(view), m_listPorts(std::move(listPorts)) {}

FindDialog::~FindDialog() {
  ++m_generation;
  if (m_cancel) m_cancel->Cancel();
  if (m_thread.joinable()) m_thread.join();
}

std::optional<FoundSensor> FindDialog::Run(const Start& start) {
  // m_view.Run() below is a modal loop, so a second call can arrive while the first is still
  // inside it; it must leave the first one's state alone.
  if (m_open) return std::nullopt;
  m_start = start;
  m_open = true;
  m_found.clear();
  m_picked.reset();
  std::vector<std::string> items{kFindAllPorts};
  for (const std::string& port : SortedPortNames(m_listPorts ? m_listPorts() : std::vector<std::string>{}))
    items.push_back(port);
  const std::string port = start.port.empty() ? kFindAllPorts : start.port;
  m_view.SetItems(IDC_FIND_PORT, items, PositionOfText(items, port));
  // SetItems leaves the edit text as it is, so the text is set separately. A port the system does
  // not list can thus still be shown and scanned.
  m_view.SetText(IDC_FIND_PORT, port);
  m_view.ClearRows(IDC_FIND_LIST);
  m_view.SetProgress(IDC_FIND_PROGRESS, 0);
  m_view.SetText(IDC_FIND_STATUS, "先试连接设置 " + LineText(start.scan.baudRow, start.scan.presetRow) +
                                      "，再试其余波特率、校验位和地址 1~" +
                                      std::to_string(start.scan.highestAddress) + "；只读，不写入任何设备");
  EnableForScan(false);
  m_view.Run();
  m_open = false;
  return m_picked;
}

void FindDialog::EnableForScan(bool on) {
  static constexpr int idle[] = {IDC_FIND_PORT, IDC_FIND_START};
  static constexpr int busy[] = {IDC_FIND_STOP};
  static constexpr int use[] = {IDC_FIND_USE};
  m_view.EnableControls(idle, !on);
  m_view.EnableControls(busy, on);
  // Use depends on the sensors found, not on the scan, so one can be picked while the scan is
  // still running.
  m_view.EnableControls(use, !m_found.empty());
}

void FindDialog::OnButton(int id) {
  if (!m_open) return;
  switch (id) {
    case IDC_FIND_START: return StartScan();
    case IDC_FIND_STOP: return StopScan();
    case IDC_FIND_USE: return Pick(m_view.GetSelectedRow(IDC_FIND_LIST));
    case IDC_FIND_CLOSE: return OnClose();
    default: return;
  }
}

void FindDialog::OnRowActivated(int row) {
  if (m_open) Pick(row);
}

void FindDialog::OnClose() {
  if (m_open) EndDialog();
}

void FindDialog::Close() { OnClose(); }

void FindDialog::EndDialog() {
  ++m_generation;  // nothing of the scan is shown any more
  // Cancel comes before the join, because the join holds up the window's thread until ScanPorts
  // returns.
  if (m_cancel) m_cancel->Cancel();
  if (m_thread.joinable()) m_thread.join();
  m_open = false;
  m_view.End();
}

void FindDialog::Pick(int row) {
  // With one sensor found, Use needs no selection.
  if (row < 0 && m_found.size() == 1) row = 0;
  // Stops -1 when no sensor or several were found. The list's rows and m_found are filled and
  // cleared together, so a row number is also the index here.
  if (row < 0 || row >= static_cast<int>(m_found.size())) return;
  m_picked = m_found[static_cast<std::size_t>(row)];
  EndDialog();
}

void FindDialog::StartScan() {
  // Also keeps the assignment to m_thread below valid: assigning to a joinable std::thread ends
  // the program.
  if (scanning()) return;
  const std::string text = m_view.GetText(IDC_FIND_PORT);
  std::vector<std::string> ports;
  if (text == kFindAllPorts) ports = SortedPortNames(m_listPorts ? m_listPorts() : std::vector<std::string>{});
  else if (!text.empty()) ports.push_back(text);
  if (ports.empty()) {
    m_view.SetText(IDC_FIND_STATUS, text == kFindAllPorts ? "系统没有串口" : "请选择或输入端口");
    return;
  }
  m_found.clear();
  m_view.ClearRows(IDC_FIND_LIST);
  m_view.SetProgress(IDC_FIND_PROGRESS, 0);
  {
    std::lock_guard lock(m_progressMutex);
    m_progress.reset();
    // If the last scan's progress call was dropped for its old generation, ShowProgress never
    // cleared this flag; left true, it would silence the new scan's progress.
    m_progressPosted = false;
  }
  const std::uint64_t generation = ++m_generation;
  m_cancel = std::make_unique<ScanCancel>();
  ScanOptions options;
  options.start = m_start.scan;
  options.resolution = m_start.resolution;
  options.progress = [this, generation](const ScanProgress& p) {
    {
      std::lock_guard lock(m_progressMutex);
      m_progress = p;
      // A call is already waiting and will read the slot when it runs: if tries 5, 6 and 7 come
      // before it does, it shows 7 only.
      if (m_progressPosted) return;
      m_progressPosted = true;
    }
    m_main.Post([this, generation] {
      if (generation == m_generation) ShowProgress();
    });
  };
  // Unlike progress, each sensor gets its own call with its own copy, since none may be replaced
  // by a later one.
  options.found = [this, generation](const FoundSensor& found) {
    m_main.Post([this, generation, found] {
      if (generation == m_generation) OnFound(found);
    });
  };
  EnableForScan(true);
  // Ports and options are copied, but cancel is a reference: *m_cancel must outlive the thread, so
  // it is released or replaced only after a join.
  m_thread = std::thread([this, generation, ports, options, &cancel = *m_cancel] {
    std::vector<PortScanResult> results = ScanPorts(ports, options, cancel);
    m_main.Post([this, generation, results = std::move(results)] {
      if (generation == m_generation) OnScanned(results);
    });
  });
}

void FindDialog::StopScan() {
  if (!scanning()) return;
  // m_generation stays as it is, unlike in EndDialog, so sensors and results on their way are
  // still shown.
  m_cancel->Cancel();
  // The scan ends within one answer wait; its results are posted, and run
  // after this (OnScanned joins the thread).
  m_view.EnableControls(std::span<const int>(&IDC_FIND_STOP, 1), false);
}

void FindDialog::ShowProgress() {
  std::optional<ScanProgress> p;
  {
    std::lock_guard lock(m_progressMutex);
    p = m_progress;
    m_progressPosted = false;
  }
  if (!p || p->total == 0) return;
  // In thousandths: 30 of 120 tries done gives 250, and the text below then names try 31/120.
  m_view.SetProgress(IDC_FIND_PROGRESS, static_cast<int>(p->done * 1000 / p->total));
  std::string text = "正在尝试 " + p->port + "  " + LineText(p->trying.baudRow, p->trying.presetRow) + "  地址 " +
                     std::to_string(p->trying.address) + "（" + std::to_string(p->done + 1) + "/" +
                     std::to_string(p->total) + "），最多还需 " + Seconds(p->left);
  if (!m_found.empty()) text += "；已找到 " + std::to_string(m_found.size()) + " 个";
  m_view.SetText(IDC_FIND_STATUS, text);
}

void FindDialog::OnFound(const FoundSensor& found) {
  m_found.push_back(found);
  const std::vector<std::string> row = FoundRow(found);
  m_view.AddRow(IDC_FIND_LIST, row);
  m_view.EnableControls(std::span<const int>(&IDC_FIND_USE, 1), true);
}

void FindDialog::OnScanned(const std::vector<PortScanResult>& results) {
  // The results are the worker's last post, so this join is short. It makes scanning() false,
  // which lets Start work again.
  if (m_thread.joinable()) m_thread.join();
  m_cancel.reset();
  bool cancelled = false;
  std::string notes;
  for (const PortScanResult& r : results) {
    cancelled = cancelled || r.end == PortScanEnd::Cancelled;
    const std::string outcome = Outcome(r);
    if (!outcome.empty()) notes += (notes.empty() ? "" : "；") + outcome;
  }
  std::string text = m_found.empty() ? "未找到传感器" : "找到 " + std::to_string(m_found.size()) + " 个传感器";
  if (!m_found.empty()) text += "：选中一个后按 使用";
  if (cancelled) text = "已取消，" + text;
  if (!notes.empty()) text += "。" + notes;
  m_view.SetText(IDC_FIND_STATUS, text);
  // A cancelled scan leaves the bar where it stopped.
  if (!cancelled) m_view.SetProgress(IDC_FIND_PROGRESS, 1000);
  EnableForScan(false);
}

}  // namespace movra::dialog
