// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's commands. Each that talks to the sensor borrows the link
// from the polling worker: polling off, the 500 ms pause, the link, polling on.
#include "calibration.h"
#include "diagnostics.h"
#include "monitor_engine.h"
#include "port_name.h"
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

CommandResult MonitorEngine::Connect(std::string_view port, BaudSetting baud, ParitySetting parity,
                                     std::optional<std::uint8_t> address, const MessageHandler& showNow) {
  CommandResult result;
  auto message = [&](const char* text) {
    result.messages.emplace_back(text);
    if (showNow) showNow(result.messages.back());
  };
  double k = m_fK, b = m_fB;
  result.calibration = ReadCalibrationFile(m_options.calibrationPath.c_str(), k, b);
  m_fK = k;
  m_fB = b;
  if (address) m_nAddress = *address;

  const bool wasPolling = m_bPolling;
  bool ready = false, wasStale = false, waiting = false;
  std::optional<LinkSettings> up;
  {
    // A link that exists is released first, once the worker has left it; so
    // a connect to the port already open works.
    LinkHold hold(*this);
    if (!SetPortName(port)) {
      DiagnosticF("ERROR: a port name holds no NUL: %.*s\n", static_cast<int>(port.size()), port.data());
      message(kMsgPortFailed);
      return result;
    }
    m_nBaud = static_cast<int>(baud.rate);
    m_parity = parity;
    m_bPortLost = false;
    ReplaceLink(m_nBaud, parity);
    ready = m_pLink->ready();
    if (ready) {
      m_bConnected = true;
      // A new connection: the wait for its first reading starts now.
      wasStale = m_staleness.stale();
      m_staleness.Begin(Clock::now(), WallClock::now());
      up = LinkUpSettings();
    } else if (m_linkStatus == LinkStatus::NotFound) {
      // No such port now (the adapter is out, or not yet plugged in): wait
      // for it as for a pulled one, with these settings, rather than poll a
      // link that never opened. The first connect of a session too: the
      // bench's order is the program first, then the adapter.
      ReleaseLink();
      m_bPortLost = true;
      m_nextReopen = Clock::now();
      waiting = true;
    }
  }
  if (wasStale && m_sink) m_sink->OnStale(false, m_staleness.since());
  if (up && m_sink) m_sink->OnLinkUp(*up);
  // Polling starts before "connect success" is shown.
  SetPolling(ready || wasPolling || waiting);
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

CommandResult MonitorEngine::ChangeBaud(BaudSetting baud) {
  if (!m_bConnected) return {};
  CommandResult result;
  std::optional<LinkSettings> up;
  SuspendPolling();
  {
    LinkHold hold(*this);
    if (m_pLink && m_pLink->ready()) {
      result.sent = WriteBaudCode(*m_pLink, m_nAddress, baud.code);
      m_nBaud = static_cast<int>(baud.rate);
      result.applied = true;
      ReplaceLink(m_nBaud, m_parity);
      if (m_pLink->ready()) up = LinkUpSettings();
    }
  }
  if (up && m_sink) m_sink->OnLinkUp(*up);
  ResumePolling();
  return result;
}

CommandResult MonitorEngine::ChangeParity(ParitySetting parity) {
  if (!m_bConnected) return {};
  CommandResult result;
  std::optional<LinkSettings> up;
  SuspendPolling();
  {
    LinkHold hold(*this);
    if (m_pLink) {
      // On a link that is not ready nothing is written, but the preset still
      // changes and the link is reopened with it.
      if (m_pLink->ready()) result.sent = WriteParityCode(*m_pLink, m_nAddress, parity.code);
      m_parity = parity;
      result.applied = true;
      ReplaceLink(m_nBaud, parity);
      if (m_pLink->ready()) up = LinkUpSettings();
    }
  }
  if (up && m_sink) m_sink->OnLinkUp(*up);
  ResumePolling();
  return result;
}

CommandResult MonitorEngine::ChangeAddress(std::uint8_t newAddress) {
  if (!m_bConnected) return {};
  CommandResult result;
  // The sensor takes 1..254 as its own address.
  if (newAddress < 1 || newAddress > 254) {
    result.messages.emplace_back(kMsgNewAddress);
    return result;
  }
  SuspendPolling();
  {
    LinkHold hold(*this);
    if (m_pLink && m_pLink->ready() && WriteNewAddress(*m_pLink, m_nAddress, newAddress)) {
      m_nAddress = newAddress;
      result.sent = true;
      result.applied = true;
    }
  }
  ResumePolling();
  return result;
}

void MonitorEngine::SetResolution(double perCount) {
  if (perCount > 0) m_fResolution = perCount;
}

void MonitorEngine::ReplaceLink(int baud, ParitySetting parity) {
  ReleaseLink();  // closes the port, so the new link can open it
  // The link's own settle pause would hold a stop up for 2 s; this one
  // ends with it.
  m_pLink = std::make_unique<CSerialLink>(g_portName, static_cast<std::uint32_t>(baud), parity.parity,
                                          parity.stopBits, std::chrono::milliseconds(0));
  m_linkStatus = m_pLink->status();
  if (!m_pLink->ready()) return;
  m_openedPort = g_portName;
  SettlePause();
}

LinkSettings MonitorEngine::LinkUpSettings() const {
  const ParitySetting parity = m_parity;
  return {g_portName, static_cast<std::uint32_t>(m_nBaud.load()), parity.parity, parity.stopBits, m_nAddress};
}

bool MonitorEngine::SettlePause() {
  // Bytes that arrive meanwhile stay queued for the first request.
  std::unique_lock lock(m_pollMutex);
  return !m_pollWake.wait_for(lock, m_options.settlePause, [this] { return m_bQuit.load(); });
}

void MonitorEngine::ReleaseLink() {
  m_pLink.reset();
  m_linkStatus = LinkStatus::NotFound;
}

}  // namespace movra
