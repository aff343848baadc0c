// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_owner.h"

#include "port_presence.h"

namespace movra {

// Lends one serial link to the polling worker and to commands by means of two mutexes: m_mutex is
// held as long as an Access lives, m_turnMutex only guards the facts that decide whose turn it is.
// A command raises m_waiters before it blocks on m_mutex, which keeps AwaitTurn from letting the
// worker in again. Where both are held, m_mutex is taken first, as when Reopen runs SettlePause.
LinkOwner::LinkOwner(Timing timing) : m_timing(timing) {}

LinkOwner::TurnWaiter::TurnWaiter(LinkOwner& owner) : owner(owner) {
  {
    std::lock_guard lock(owner.m_turnMutex);
    ++owner.m_waiters;
  }
  owner.m_pause.Interrupt();
}

LinkOwner::TurnWaiter::~TurnWaiter() {
  {
    std::lock_guard lock(owner.m_turnMutex);
    --owner.m_waiters;
  }
  // The last waiter gone may open the worker's turn. The count fell under m_turnMutex, so the
  // change cannot slip in between AwaitTurn's test and its wait and be missed.
  owner.m_turnWake.notify_all();
}

LinkOwner::Access::Access(LinkOwner& owner) : m_owner(owner), m_lock(owner.m_mutex) {}

bool LinkOwner::Access::SetPortName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  m_owner.m_portName.assign(name);
  return true;
}

void LinkOwner::Access::Open(int baud, ParitySetting parity) {
  m_owner.m_portLost = false;
  Reopen(baud, parity);
}

void LinkOwner::Access::Reopen(int baud, ParitySetting parity) {
  m_owner.m_baud = baud;
  m_owner.m_parity = parity;
  m_owner.Release();
  // The link's own settle pause would hold a stop up for 2 s; this one
  // ends with it.
  m_owner.m_link = std::make_unique<SerialLink>(m_owner.m_portName, static_cast<std::uint32_t>(baud), parity.parity,
                                                 parity.stopBits, std::chrono::milliseconds(0));
  m_owner.m_status = m_owner.m_link->status();
  m_reopened = m_owner.m_link->Ready();
  if (!m_reopened) return;
  m_owner.m_openedPort = m_owner.m_portName;
  m_owner.SettlePause();
}

void LinkOwner::Access::Lose() {
  m_owner.Release();
  m_owner.m_portLost = true;
}

void LinkOwner::Access::WaitForPort() {
  m_owner.Release();
  m_owner.m_portLost = true;
  m_owner.m_nextReopen = Clock::now();
}

bool LinkOwner::Access::ReopenIfBack() {
  LinkOwner& o = m_owner;
  if (!o.m_portLost || Clock::now() < o.m_nextReopen || !PortBack(o.m_portName, o.m_portName == o.m_openedPort))
    return false;
  // Set before the attempt, so the settle pause counts towards the interval: with 1000 ms, an
  // attempt begun at 5000 ms allows the next from 6000 ms.
  o.m_nextReopen = Clock::now() + o.m_timing.reopenEvery;
  Reopen(o.m_baud, o.m_parity);
  if (!m_reopened) {
    // Otherwise the link that is not ready would stay in m_link, and the worker would poll it
    // instead of looking for the port again.
    o.Release();
    return false;
  }
  o.m_portLost = false;
  return true;
}

LinkSettings LinkOwner::Access::settings(std::uint8_t address) const {
  const ParitySetting parity = m_owner.m_parity;
  return {m_owner.m_portName, static_cast<std::uint32_t>(m_owner.m_baud.load()), parity.parity, parity.stopBits,
          address};
}

void LinkOwner::Release() {
  m_link.reset();
  m_status = LinkStatus::NotFound;
}

void LinkOwner::SettlePause() {
  std::unique_lock lock(m_turnMutex);
  // The wait gives up m_turnMutex only; the caller's Access keeps m_mutex, so nobody uses the link
  // before the pause ends.
  m_turnWake.wait_for(lock, m_timing.settlePause, [this] { return m_stopping.load(); });
}

void LinkOwner::SetPolling(bool on) {
  {
    std::lock_guard lock(m_turnMutex);
    m_polling = on;
  }
  m_turnWake.notify_all();
  if (!on) m_pause.Interrupt();
}

LinkOwner::Turn LinkOwner::AwaitTurn(const Deadline& deadline) {
  std::unique_lock lock(m_turnMutex);
  auto go = [this] { return m_stopping || (m_polling && m_waiters == 0); };
  while (!go()) {
    // Runs with m_turnMutex held, so deadline must not call SetPolling or Stop, nor make a Hold.
    const std::optional<Clock::time_point> until = deadline();
    if (!until) {
      m_turnWake.wait(lock);
    } else if (m_turnWake.wait_until(lock, *until) == std::cv_status::timeout && !go()) {
      return Turn::Deadline;
    }
  }
  return m_stopping ? Turn::Stop : Turn::Poll;
}

void LinkOwner::Pause(std::chrono::milliseconds d) {
  m_pause.Sleep(d, [this] { return m_stopping || !m_polling || m_waiters > 0; });
}

void LinkOwner::Stop() {
  {
    std::lock_guard lock(m_turnMutex);
    m_polling = false;
    m_stopping = true;
  }
  m_turnWake.notify_all();
  m_pause.Interrupt();
}

}  // namespace movra
