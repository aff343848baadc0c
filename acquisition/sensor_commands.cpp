// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's commands. Each that talks to the sensor borrows the link
// from the polling worker: polling off, the 500 ms pause, the link, polling on.
#include "calibration.h"
#include "diagnostics.h"
#include "monitor_engine.h"
#include "sensor_config.h"

namespace movra {

CommandResult MonitorEngine::WithLink(const LinkWork& work) {
  if (!m_connected) return {};
  CommandResult result;
  std::optional<LinkSettings> up;
  m_linkOwner.SetPolling(false);
  std::this_thread::sleep_for(m_options.commandPause);
  {
    LinkOwner::Hold hold(m_linkOwner);
    if (hold.link()) {
      work(hold, result);
      if (hold.reopened()) up = hold.settings(m_address);
    }
  }
  if (up && m_sink) m_sink->OnLinkUp(*up);
  m_linkOwner.SetPolling(true);
  return result;
}

CommandResult MonitorEngine::Connect(std::string_view port, BaudSetting baud, ParitySetting parity,
                                     std::optional<std::uint8_t> address, const MessageHandler& showNow) {
  CommandResult result;
  auto message = [&](const char* text) {
    result.messages.emplace_back(text);
    if (showNow) showNow(result.messages.back());
  };
  double k = m_gain, b = m_offset;
  result.calibration = ReadCalibrationFile(m_options.calibrationPath.c_str(), k, b);
  m_gain = k;
  m_offset = b;
  if (address) m_address = *address;

  const bool wasPolling = m_linkOwner.polling();
  bool ready = false, wasStale = false, waiting = false;
  std::optional<LinkSettings> up;
  {
    // A link that exists is released first, once the worker has left it; so
    // a connect to the port already open works.
    LinkOwner::Hold hold(m_linkOwner);
    if (!hold.SetPortName(port)) {
      DiagnosticF("ERROR: a port name holds no NUL: %.*s\n", static_cast<int>(port.size()), port.data());
      message(kMsgPortFailed);
      return result;
    }
    hold.Open(static_cast<int>(baud.rate), parity);
    ready = hold.reopened();
    if (ready) {
      m_connected = true;
      // A new connection: the wait for its first reading starts now.
      wasStale = m_staleness.stale();
      m_staleness.Begin(Clock::now(), WallClock::now());
      up = hold.settings(m_address);
    } else if (m_linkOwner.status() == LinkStatus::NotFound) {
      // No such port now (the adapter is out, or not yet plugged in): wait
      // for it as for a pulled one, with these settings, rather than poll a
      // link that never opened. The first connect of a session too: the
      // bench's order is the program first, then the adapter.
      hold.WaitForPort();
      waiting = true;
    }
  }
  if (wasStale && m_sink) m_sink->OnStale(false, m_staleness.since());
  if (up && m_sink) m_sink->OnLinkUp(*up);
  // Polling starts before "connect success" is shown.
  m_linkOwner.SetPolling(ready || wasPolling || waiting);
  message(ready ? kMsgConnectSuccess : kMsgPortFailed);
  return result;
}

CommandResult MonitorEngine::Zero() {
  return WithLink([this](LinkOwner::Hold& hold, CommandResult& result) {
    const ZeroResult zero = ZeroSensor(*hold.link(), m_address, kZeroConfirmValue);
    result.sent = zero.written;
    result.answered = zero.answered;
  });
}

CommandResult MonitorEngine::ChangeBaud(BaudSetting baud) {
  return WithLink([&](LinkOwner::Hold& hold, CommandResult& result) {
    if (!hold.link()->Ready()) return;
    result.sent = WriteBaudCode(*hold.link(), m_address, baud.code);
    result.applied = true;
    hold.Reopen(static_cast<int>(baud.rate), m_linkOwner.parity());
  });
}

CommandResult MonitorEngine::ChangeParity(ParitySetting parity) {
  return WithLink([&](LinkOwner::Hold& hold, CommandResult& result) {
    // On a link that is not ready nothing is written, but the preset still
    // changes and the link is reopened with it.
    if (hold.link()->Ready()) result.sent = WriteParityCode(*hold.link(), m_address, parity.code);
    result.applied = true;
    hold.Reopen(m_linkOwner.baud(), parity);
  });
}

CommandResult MonitorEngine::ChangeAddress(std::uint8_t newAddress) {
  if (!m_connected) return {};
  // The sensor takes 1..254 as its own address.
  if (newAddress < 1 || newAddress > 254) {
    CommandResult result;
    result.messages.emplace_back(kMsgNewAddress);
    return result;
  }
  return WithLink([&](LinkOwner::Hold& hold, CommandResult& result) {
    if (!hold.link()->Ready() || !WriteNewAddress(*hold.link(), m_address, newAddress)) return;
    m_address = newAddress;
    result.sent = true;
    result.applied = true;
  });
}

void MonitorEngine::SetResolution(double perCount) {
  if (perCount > 0) m_resolution = perCount;
}

}  // namespace movra
