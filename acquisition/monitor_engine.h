// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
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
#include "link_owner.h"
#include "reading_sink.h"
#include "record_file.h"
#include "recorder.h"
#include "sensor_transactions.h"
#include "serial_link.h"
#include "staleness.h"

namespace movra {

// The texts the operator is shown.
inline constexpr const char* kMsgConnectSuccess = "connect success";
inline constexpr const char* kMsgPortFailed = "port failed";
inline constexpr const char* kMsgConnectAddress = "address in 1~255";
inline constexpr const char* kMsgNewAddress = "address should be in 1~254";

struct EngineOptions {
  std::chrono::milliseconds settlePause = SerialLink::kSettlePause;  // after each link opens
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

struct EngineStats {
  std::uint64_t polls = 0;
  std::uint64_t readings = 0;
  std::uint64_t timeouts = 0;  // polls without a reading, for any reason
  AnswerRejects rejects;
  double meanTransactionMs = 0;
  std::uint64_t staleSpells = 0;  // times the reading went stale
  std::uint64_t portLosses = 0;   // times the port hung up and was released
};

// The monitor: the serial link (LinkOwner), the monitor state, the polling
// worker, the recorder (Recorder) and the stop sequence. A front end reads
// its controls, calls the commands below from one thread at a time, and
// shows what they return; everything else reaches it through the sink.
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
  bool connected() const { return m_connected; }
  bool polling() const { return m_linkOwner.polling(); }
  bool recording() const { return m_recorder.recording(); }
  // The last poll's reading, or kTimeoutMarker when it brought none.
  double value() const {
    const double v = m_value;
    return v == v ? v : kTimeoutMarker;
  }
  double resolution() const { return m_resolution; }
  double gain() const { return m_gain; }
  double offset() const { return m_offset; }
  std::uint8_t address() const { return m_address; }
  int baud() const { return m_linkOwner.baud(); }
  ParitySetting parity() const { return m_linkOwner.parity(); }
  std::int32_t intervalMs() const { return m_recorder.intervalMs(); }
  bool linkReady() const { return m_linkOwner.status() == LinkStatus::Ready; }
  // Ready, the reason a link is not ready, or NotFound when there is none
  // (before a connect, and while a pulled port is away).
  LinkStatus linkStatus() const { return m_linkOwner.status(); }
  bool portLost() const { return m_linkOwner.portLost(); }
  bool stale() const { return m_staleness.stale(); }
  WallClock::time_point staleSince() const { return m_staleness.since(); }
  History history() const;
  EngineStats stats() const;

 private:
  // What a command does with the link, once it has it (there is one): its
  // outcome goes into result.
  using LinkWork = std::function<void(LinkOwner::Hold& hold, CommandResult& result)>;
  // The frame of every command after the connect: nothing before a
  // connect; polling off and the command pause; work with the link, when
  // there is one; the sink told of a link that work reopened ready;
  // polling on.
  CommandResult WithLink(const LinkWork& work);

  void PollingWorker();
  // One pass of the polling worker: a transaction, or, while the port is
  // away, a look for it.
  void PollOnce();
  // Staleness after a pass; wall is the reading's time (unused without one).
  void NoteReading(bool reading, Clock::time_point now, WallClock::time_point wall);
  // The reading a record line carries now: the last reading while it is
  // current, by the rule of the display's stale mark; none (the time-out
  // marker) before the first reading of a connect and once the last is
  // stale, as while a command holds the link or the sensor is silent.
  std::optional<double> RecordValue(Clock::time_point now) const;

  // Statistics, written by the polling worker.
  struct PollCounters {
    std::atomic<std::uint64_t> polls{0}, readings{0}, timeouts{0};
    std::atomic<std::uint64_t> badCrc{0}, exceptions{0}, malformed{0};
    std::atomic<std::uint64_t> transactionNs{0}, staleSpells{0}, portLosses{0};
  };

  IReadingSink* m_sink;
  EngineOptions m_options;
  LinkOwner m_linkOwner;

  // Monitor state.
  std::atomic<bool> m_connected{false};
  // The last poll's outcome: a reading, or kNoReading (before the first
  // reading too). Files and read-outs show kNoReading as the time-out marker.
  static constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();
  std::atomic<double> m_value{kNoReading};
  // The last reading the sensor sent, for the record lines while it is
  // current (Staleness: the same rule as the display's stale mark).
  std::atomic<double> m_lastReading{kNoReading};
  std::atomic<double> m_resolution{0.001};
  std::atomic<double> m_gain{1.0};
  std::atomic<double> m_offset{0.0};
  std::atomic<std::uint8_t> m_address{0};
  Staleness m_staleness;
  PollCounters m_counters;

  // The chart history: slot i is drawn at x = kHistoryX[i].
  double m_historyY[kHistorySize];
  mutable std::mutex m_historyMutex;  // m_historyY: written by the polling worker

  // Declared after the state its lines read: its worker starts as it is
  // made, and ends before that state goes.
  Recorder m_recorder;

  std::once_flag m_stopOnce;
  std::thread m_pollThread;
};

}  // namespace movra
