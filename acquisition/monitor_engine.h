// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "calibration.h"
#include "line_settings.h"
#include "reading_sink.h"
#include "short_pause.h"
#include "record_file.h"
#include "sensor_transactions.h"
#include "serial_link.h"
#include "staleness.h"

namespace movra {

// The texts the operator is shown.
inline constexpr const char* kMsgConnectSuccess = "connect success";
inline constexpr const char* kMsgPortFailed = "port failed";
inline constexpr const char* kMsgConnectAddress = "address in 1~255";
inline constexpr const char* kMsgNewAddress = "address should be in 1~254";
inline constexpr const char* kMsgRecordFailed = "record failed";

struct EngineOptions {
  std::chrono::milliseconds settlePause = CSerialLink::kSettlePause;  // after each link opens
  std::chrono::milliseconds commandPause{500};  // outlasts a poll's 200 ms answer wait
  std::chrono::milliseconds stopPause{300};
  std::chrono::milliseconds pollPause{50};      // after each answered poll
  // While the port is away: how often to look for the device, and the
  // least time between two attempts to reopen it.
  std::chrono::milliseconds lostCheck{200};
  std::chrono::milliseconds reopenEvery{1000};
  std::string calibrationPath = kCalibrationFileName;
  std::string recordDirectory;                  // "" is the working directory
};

// What a command did, for the front end to show.
struct CommandResult {
  std::vector<std::string> messages;  // message boxes, in this order
  bool sent = false;      // the command's request went out
  bool answered = false;  // zero only: the sensor's echo came within 300 ms
  // Change baud, parity and address: the new setting was taken (the link
  // reopened with it; the sensor's new address is used from now on).
  bool applied = false;
  CalibrationRead calibration = CalibrationRead::Missing;  // connect only: what kbVal.txt gave
};

struct RecordToggle {
  bool recording = false;    // caption "停止记录" when true, "记录" when false
  std::string message;       // "record failed", or empty
  std::string path;          // the file that was started
  std::string reason;        // why no file could be created (the system's words)
};

struct EngineStats {
  std::uint64_t polls = 0;
  std::uint64_t readings = 0;
  std::uint64_t timeouts = 0;  // polls without a reading, for any reason
  AnswerRejects rejects;
  double meanTransactionMs = 0;
  std::uint64_t staleSpells = 0;  // times the reading went stale
  std::uint64_t portLosses = 0;   // times the port hung up and was released
};

// The monitor: owns the serial link, the monitor state, the polling and
// recording workers and the stop sequence. A front end reads its controls,
// calls the commands below from one thread at a time, and shows what they
// return; everything else reaches it through the sink.
class MonitorEngine {
 public:
  explicit MonitorEngine(IReadingSink* sink = nullptr, EngineOptions options = {});
  ~MonitorEngine();  // runs the stop sequence if it has not run
  MonitorEngine(const MonitorEngine&) = delete;
  MonitorEngine& operator=(const MonitorEngine&) = delete;

  // The commands take typed values; a front end turns its controls into
  // them (line_settings.h). Each blocks its caller for as long as it talks
  // to the sensor. Connect keeps the address of before when address is
  // empty, and hands each message to showNow, when given, the moment it
  // arises; the result lists them all the same. A connect that finds no
  // port of that name says "port failed" and waits for it, as for a pulled
  // port, with that connect's settings; a first connect counts as made
  // (connected()) once the port has opened.
  using MessageHandler = std::function<void(const std::string& text)>;
  CommandResult Connect(std::string_view port, BaudSetting baud, ParitySetting parity,
                        std::optional<std::uint8_t> address, const MessageHandler& showNow = {});
  CommandResult Zero();
  CommandResult ChangeBaud(BaudSetting baud);
  CommandResult ChangeParity(ParitySetting parity);
  // 1..254; any other gives "address should be in 1~254" and sends nothing.
  CommandResult ChangeAddress(std::uint8_t newAddress);
  void SetResolution(double perCount);

  RecordToggle ToggleRecording();
  // Recording into a file the caller created (movra-cli creates it before
  // it opens the port, so that a file that cannot be made is found first).
  RecordToggle StartRecording(std::unique_ptr<RecordFile> file);
  void SetIntervalText(std::string_view text);

  // Stops both workers and closes the record file: polling off and quit,
  // recording off, a 300 ms pause, join the polling then the recording
  // worker, close the file (its last sync; a failure goes to the sink's
  // OnRecordFailed). Runs once; later calls return at once.
  void Stop();

  // Read-outs for the front ends and tests; none of them waits for the link.
  bool connected() const { return m_bConnected; }
  bool polling() const { return m_bPolling; }
  bool recording() const { return m_bRecording; }
  // The last poll's reading, or kTimeoutMarker when it brought none.
  double value() const {
    const double v = m_fValue;
    return v == v ? v : kTimeoutMarker;
  }
  double resolution() const { return m_fResolution; }
  double gain() const { return m_fK; }
  double offset() const { return m_fB; }
  std::uint8_t address() const { return m_nAddress; }
  int baud() const { return m_nBaud; }
  ParitySetting parity() const { return m_parity; }
  std::int32_t intervalMs() const { return m_nIntervalMs; }
  bool linkReady() const { return m_linkStatus == LinkStatus::Ready; }
  // Ready, the reason a link is not ready, or NotFound when there is none
  // (before a connect, and while a pulled port is away).
  LinkStatus linkStatus() const { return m_linkStatus; }
  bool portLost() const { return m_bPortLost; }
  bool stale() const { return m_staleness.stale(); }
  WallClock::time_point staleSince() const { return m_staleness.since(); }
  History history() const;
  EngineStats stats() const;

 private:
  class LinkHold;

  void PollingWorker();
  // One pass of the polling worker: a transaction, or, while the port is
  // away, a look for it.
  void PollOnce();
  void RecordingWorker();
  void SuspendPolling();  // polling off and the pause
  // Destroys the link and builds one on g_portName, then waits out the
  // settle pause (cut short by the stop); m_linkMutex must be held.
  void ReplaceLink(int baud, ParitySetting parity);
  // The time a new link gives the sensor; false when the stop cut it short.
  bool SettlePause();
  // What OnLinkUp tells of the link just built; m_linkMutex must be held.
  LinkSettings LinkUpSettings() const;
  void ReleaseLink();  // closes the port; m_linkMutex must be held
  void ResumePolling();
  void SetPolling(bool on);
  // Staleness after a pass; wall is the reading's time (unused without one).
  void NoteReading(bool reading, Clock::time_point now, WallClock::time_point wall);
  // The reading a record line carries now: the last reading while it is
  // current, by the rule of the display's stale mark; none (the time-out
  // marker) before the first reading of a connect and once the last is
  // stale, as while a command holds the link or the sensor is silent.
  std::optional<double> RecordValue(Clock::time_point now) const;
  void EndRecording(std::unique_lock<std::mutex>& lock, const std::string& reason);
  // The last sync and the close, outside m_recordMutex (the file's sync
  // thread takes it to wake the worker); a failed sync goes to the sink.
  void CloseRecordFile(std::unique_ptr<RecordFile> file);
  // Sleeps for up to d; ends early on quit, polling off or a command
  // waiting for the link.
  void PollPause(std::chrono::milliseconds d);

  IReadingSink* m_sink;
  EngineOptions m_options;

  // Monitor state. The link is used under m_linkMutex: the polling worker
  // holds it for each transaction, a command holds it through a LinkHold,
  // which the worker waits for, so a command gets the link after at most
  // the poll in progress.
  mutable std::mutex m_linkMutex;
  std::unique_ptr<CSerialLink> m_pLink;
  std::atomic<LinkStatus> m_linkStatus{LinkStatus::NotFound};
  // The port hung up and was released: the polling worker looks for it
  // and reopens it (m_linkMutex).
  std::atomic<bool> m_bPortLost{false};
  Clock::time_point m_nextReopen{};
  // The name a link last opened on (m_linkMutex): pulled, that port counts
  // as back when it opens again, whether the system lists it or not.
  std::string m_openedPort;

  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bPolling{false};
  std::atomic<bool> m_bQuit{false};
  std::atomic<bool> m_bRecording{false};
  // The last poll's outcome: a reading, or kNoReading (before the first
  // reading too). Files and read-outs show kNoReading as the time-out marker.
  static constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();
  std::atomic<double> m_fValue{kNoReading};
  // The last reading the sensor sent, for the record lines while it is
  // current (Staleness: the same rule as the display's stale mark).
  std::atomic<double> m_lastReading{kNoReading};
  std::atomic<std::int32_t> m_nIntervalMs{50};
  std::atomic<double> m_fResolution{0.001};
  std::atomic<double> m_fK{1.0};
  std::atomic<double> m_fB{0.0};
  std::atomic<std::uint8_t> m_nAddress{0};
  std::atomic<int> m_nBaud{0};  // the settings of the last link built
  std::atomic<ParitySetting> m_parity{ParitySetting{}};
  Staleness m_staleness;

  // The chart history: slot i is drawn at x = kHistoryX[i].
  double m_historyY[kHistorySize];
  mutable std::mutex m_historyMutex;  // m_historyY: written by the polling worker

  // Polling worker's wake-up; m_linkWaiters counts commands waiting for or
  // holding the link (changed under m_pollMutex). m_pause is its pause.
  std::mutex m_pollMutex;
  std::condition_variable m_pollWake;
  std::atomic<int> m_linkWaiters{0};
  ShortPause m_pause;

  // Recording: m_recordMutex guards the file, the interval text and the
  // generation, so a line and a close never overlap.
  std::mutex m_recordMutex;
  std::condition_variable m_recordWake;
  std::unique_ptr<RecordFile> m_pRecordFile;
  std::string m_intervalText = "50";
  std::uint64_t m_recordGeneration = 0;  // bumped by every start and stop

  // Statistics, written by the polling worker.
  std::atomic<std::uint64_t> m_polls{0}, m_readings{0}, m_timeouts{0};
  std::atomic<std::uint64_t> m_badCrc{0}, m_exceptions{0}, m_malformed{0};
  std::atomic<std::uint64_t> m_transactionNs{0}, m_staleSpells{0}, m_portLosses{0};

  std::once_flag m_stopOnce;
  std::thread m_pollThread;
  std::thread m_recordThread;
};

}  // namespace movra
