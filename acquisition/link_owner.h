// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "line_settings.h"
#include "link_status.h"
#include "reading_sink.h"
#include "sensor_transport.h"
#include "serial_link.h"
#include "short_pause.h"

namespace movra {

// One engine's serial link, and who may use it when: the port name of the
// last connect, the link built on it with its line settings, the hold by
// which a command borrows the link from the polling worker, and the reopen
// of a pulled port. Everything is the owner's own: two engines in one
// process share nothing.
//
// The link is used under one lock. The polling worker takes it for each
// transaction through an Access, once it is its turn (AwaitTurn); a
// command takes it through a Hold, and the worker's turn does not come
// while a hold waits or lives, so a command gets the link after at most
// the poll in progress, however busy the line (a plain mutex would let the
// worker take it again straight after each poll).
class LinkOwner {
  struct TurnWaiter {
    explicit TurnWaiter(LinkOwner& owner);
    ~TurnWaiter();
    TurnWaiter(const TurnWaiter&) = delete;
    TurnWaiter& operator=(const TurnWaiter&) = delete;
    LinkOwner& owner;
  };

 public:
  struct Timing {
    // The time a new link gives the sensor; bytes that arrive meanwhile
    // stay queued for the first request. Cut short by Stop.
    std::chrono::milliseconds settlePause = SerialLink::kSettlePause;
    // The least time between two attempts to reopen a pulled port.
    std::chrono::milliseconds reopenEvery{1000};
  };

  explicit LinkOwner(Timing timing);
  LinkOwner(const LinkOwner&) = delete;
  LinkOwner& operator=(const LinkOwner&) = delete;

  // The link under the lock. Its methods are the only way to the link.
  class Access {
   public:
    explicit Access(LinkOwner& owner);
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    // The link, or nullptr: before a connect, while a pulled port is away,
    // and after a connect that found no port.
    SerialLink* link() const { return m_owner.m_link.get(); }
    // The port a connect names. A name that holds a NUL is refused and the
    // name of before kept: the system would open a shorter name. Any name
    // the platform can open (/dev/serial/by-id/... names run to 60 bytes
    // and more).
    bool SetPortName(std::string_view name);
    // A connect's link on the port name: the wait for a pulled port ends,
    // then as Reopen.
    void Open(int baud, ParitySetting parity);
    // Closes the link there is, so the new one can open the port, builds
    // one with these settings (kept for a later reopen) and, when it is
    // ready, waits out the settle pause.
    void Reopen(int baud, ParitySetting parity);
    // Whether a Reopen or Open of this access built a link that is ready.
    bool reopened() const { return m_reopened; }
    // The port hung up or a write failed: the link is closed at once, so
    // the device can go and come back under its name, and the port counts
    // as pulled.
    void Lose();
    // A connect found no port: none is held, and the port is looked for
    // from now on, as for a pulled one.
    void WaitForPort();
    // While the port is pulled and the reopen is due: when a device of that
    // name is there again (the name the last link opened on counts as back
    // once it opens, listed or not), the link is built with the settings
    // it had. True when it is ready; the port then no longer counts as
    // pulled.
    bool ReopenIfBack();
    // The line the link is up with (the sensor's address is the engine's).
    LinkSettings settings(std::uint8_t address) const;

   private:
    LinkOwner& m_owner;
    std::unique_lock<std::mutex> m_lock;
    bool m_reopened = false;
  };

  // A command's access: the worker's turn waits until it ends. It counts
  // as waiting (and ends the worker's pause) before it takes the lock, and
  // gives the lock back before it stops counting.
  class Hold : private TurnWaiter, public Access {
   public:
    explicit Hold(LinkOwner& owner) : TurnWaiter(owner), Access(owner) {}
  };

  // The polling worker's side. Polling on lets the worker poll.
  void SetPolling(bool on);
  enum class Turn { Poll, Deadline, Stop };
  // Waits until the worker may poll (polling on and no command waiting for
  // or holding the link: Poll) or the stop (Stop). deadline, asked again on
  // each wake-up, is when the worker has something of its own to do while
  // it waits (nullopt: nothing); Deadline when it has passed first.
  using Deadline = std::function<std::optional<Clock::time_point>()>;
  Turn AwaitTurn(const Deadline& deadline);
  // The worker's pause between polls: ends early on the stop, polling off
  // or a command waiting for the link.
  void Pause(std::chrono::milliseconds d);
  // Polling off for good, and the settle pause of a reopen in progress cut
  // short: the worker's turn is Stop from now on.
  void Stop();

  // Read-outs; none of them waits for the link.
  bool polling() const { return m_polling; }
  LinkStatus status() const { return m_status; }
  // The port hung up and was released, or a connect found none: the
  // polling worker looks for it (ReopenIfBack).
  bool portLost() const { return m_portLost; }
  int baud() const { return m_baud; }  // the settings of the last link built
  ParitySetting parity() const { return m_parity; }

 private:
  void Release();  // closes the port; m_mutex held
  void SettlePause();

  const Timing m_timing;

  // The link and what it was built with (m_mutex).
  std::mutex m_mutex;
  std::unique_ptr<SerialLink> m_link;
  std::string m_portName;
  // The name a link last opened on: pulled, that port counts as back when
  // it opens again, whether the system lists it or not.
  std::string m_openedPort;
  Clock::time_point m_nextReopen{};
  std::atomic<LinkStatus> m_status{LinkStatus::NotFound};
  std::atomic<bool> m_portLost{false};
  std::atomic<int> m_baud{0};
  std::atomic<ParitySetting> m_parity{ParitySetting{}};

  // The worker's turn: m_waiters counts commands waiting for or holding
  // the link; it, m_polling and m_stopping change under m_turnMutex, and
  // m_turnWake and m_pause hear of each change.
  std::mutex m_turnMutex;
  std::condition_variable m_turnWake;
  std::atomic<int> m_waiters{0};
  std::atomic<bool> m_polling{false};
  std::atomic<bool> m_stopping{false};
  ShortPause m_pause;
};

}  // namespace movra
