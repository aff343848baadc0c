// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's commands. Each that talks to the sensor borrows the link
// from the polling worker: polling off, the 500 ms pause, the link, polling on.
#include "calibration.h"
#include "decimal_text.h"
#include "diagnostics.h"
#include "monitor_engine.h"
#include "port_name.h"
#include "presets.h"
#include "sensor_config.h"

namespace movra {

// A command's hold on the link. The polling worker does not take the link
// while one is waiting, so the command gets it after at most the poll in
// progress, however busy the line (a plain mutex would let the worker take
// it again straight after each poll).
class MonitorEngine::LinkHold {
 public:
  explicit LinkHold(MonitorEngine& engine) : m_engine(engine) {
    {
      std::lock_guard lock(m_engine.m_pollMutex);
      ++m_engine.m_linkWaiters;
    }
    m_engine.m_pause.Interrupt();  // ends a pause of the worker
    m_link = std::unique_lock(m_engine.m_linkMutex);
  }
  ~LinkHold() {
    m_link.unlock();
    {
      std::lock_guard lock(m_engine.m_pollMutex);
      --m_engine.m_linkWaiters;
    }
    m_engine.m_pollWake.notify_all();
  }
  LinkHold(const LinkHold&) = delete;
  LinkHold& operator=(const LinkHold&) = delete;

 private:
  MonitorEngine& m_engine;
  std::unique_lock<std::mutex> m_link;
};

void MonitorEngine::SuspendPolling() {
  SetPolling(false);
  std::this_thread::sleep_for(m_options.commandPause);
}

void MonitorEngine::ResumePolling() { SetPolling(true); }

CommandResult MonitorEngine::Connect(std::string_view portText, int baudPosition, int parityPosition,
                                     std::string_view addressText, const MessageHandler& showNow) {
  CommandResult result;
  auto message = [&](const char* text) {
    result.messages.emplace_back(text);
    if (showNow) showNow(result.messages.back());
  };
  double k = m_fK, b = m_fB;
  result.calibration = ReadCalibrationFile(m_options.calibrationPath.c_str(), k, b);
  m_fK = k;
  m_fB = b;

  const int baud = BaudForPosition(baudPosition);
  const std::int32_t address = ParseLeadingInt(addressText);
  if (address >= 1 && address <= 255) m_nAddress = static_cast<std::uint8_t>(address);
  else message(kMsgConnectAddress);  // and the connect goes on

  const bool wasPolling = m_bPolling;
  bool ready = false, wasStale = false;
  {
    // A link that exists is released first, once the worker has left it; so
    // a connect to the port already open works.
    LinkHold hold(*this);
    if (!SetPortName(portText)) {
      // Refused rather than cut: a shortened name could open another device.
      DiagnosticF("ERROR: port name longer than %zu bytes: %.*s\n", kPortNameSize - 1,
                  static_cast<int>(portText.size()), portText.data());
      message(kMsgPortFailed);
      return result;
    }
    m_nBaud = baud;
    m_nParityIndex = parityPosition;
    m_bPortLost = false;
    ReplaceLink(baud, parityPosition);
    ready = m_pLink->ready();
    if (ready) {
      m_bConnected = true;
      // A new connection: the wait for its first reading starts now.
      wasStale = m_staleness.stale();
      m_staleness.Begin(Clock::now(), WallClock::now());
    }
  }
  if (wasStale && m_sink) m_sink->OnStale(false, m_staleness.since());
  // Polling starts before "connect success" is shown.
  SetPolling(ready || wasPolling);
  message(ready ? kMsgConnectSuccess : kMsgPortFailed);
  return result;
}

CommandResult MonitorEngine::Zero() {
  if (!m_bConnected) return {};
  CommandResult result;
  SuspendPolling();
  {
    LinkHold hold(*this);
    if (m_pLink) {
      const ZeroResult zero = ZeroSensor(*m_pLink, m_nAddress, kZeroConfirmValue);
      result.sent = zero.written;
      result.answered = zero.answered;
    }
  }
  ResumePolling();
  return result;
}

CommandResult MonitorEngine::ChangeBaud(int newBaudPosition) {
  if (!m_bConnected) return {};
  CommandResult result;
  SuspendPolling();
  {
    LinkHold hold(*this);
    if (m_pLink && m_pLink->ready()) {
      result.sent = WriteBaudCode(*m_pLink, m_nAddress, CodeForPosition(newBaudPosition));
      m_nBaud = BaudForPosition(newBaudPosition);
      result.baudSelection = newBaudPosition;
      ReplaceLink(m_nBaud, m_nParityIndex);
    }
  }
  ResumePolling();
  return result;
}

CommandResult MonitorEngine::ChangeParity(int newParityPosition) {
  if (!m_bConnected) return {};
  CommandResult result;
  SuspendPolling();
  {
    LinkHold hold(*this);
    if (m_pLink) {
      // On a link that is not ready nothing is written, but the preset still
      // changes and the link is reopened with it.
      if (m_pLink->ready())
        result.sent = WriteParityCode(*m_pLink, m_nAddress, CodeForPosition(newParityPosition));
      m_nParityIndex = newParityPosition;
      result.paritySelection = newParityPosition;
      ReplaceLink(m_nBaud, m_nParityIndex);
    }
  }
  ResumePolling();
  return result;
}

CommandResult MonitorEngine::ChangeAddress(std::string_view newAddressText) {
  if (!m_bConnected) return {};
  CommandResult result;
  const std::int32_t n = ParseLeadingInt(newAddressText);
  if (n < 1 || n > 254) {
    result.messages.emplace_back(kMsgNewAddress);
    return result;
  }
  SuspendPolling();
  {
    LinkHold hold(*this);
    if (m_pLink && m_pLink->ready() && WriteNewAddress(*m_pLink, m_nAddress, static_cast<std::uint8_t>(n))) {
      m_nAddress = static_cast<std::uint8_t>(n);
      result.addressText = std::string(newAddressText);
      result.sent = true;
    }
  }
  ResumePolling();
  return result;
}

void MonitorEngine::SetResolution(int decimalPosition) {
  double resolution = 0;
  if (ResolutionForPosition(decimalPosition, &resolution)) m_fResolution = resolution;
}

void MonitorEngine::ReopenLink(int baud, int presetPosition) {
  LinkHold hold(*this);
  ReplaceLink(baud, presetPosition);
}

void MonitorEngine::ReplaceLink(int baud, int presetPosition) {
  const LinePreset preset = PresetForPosition(presetPosition);
  ReleaseLink();  // closes the port, so the new link can open it
  m_pLink = std::make_unique<CSerialLink>(static_cast<std::uint32_t>(baud), preset.parity, preset.stopBits,
                                          m_options.settlePause);
  m_linkStatus = m_pLink->status();
}

void MonitorEngine::ReleaseLink() {
  m_pLink.reset();
  m_linkStatus = LinkStatus::NotFound;
}

}  // namespace movra
