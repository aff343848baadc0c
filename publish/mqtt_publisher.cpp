// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt_publisher.h"

#include <cctype>
#include <cstdio>
#include <random>

#include "line_settings.h"
#include "mosquitto_connection.h"

namespace movra::publish {
namespace {

// The id is 18 characters, within the 23 that every MQTT 3.1.1 broker must accept. It is random
// because a broker drops a connected client when another one comes with the same id.
std::string RandomClientId() {
  std::random_device random;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string id = "movra-";
  for (int i = 0; i < 12; ++i) id += "0123456789abcdef"[digit(random)];
  return id;
}

// The status's words for a link: the parity as movra-cli names it.
LinkDescription Described(const LinkSettings& link) {
  // A negative row means the parity and stop bits match no preset; the parity is then left empty
  // rather than used as an index.
  const int row = PresetRowOf(link.parity, link.stopBits);
  return {link.port, static_cast<int>(link.baudRate), row < 0 ? "" : kParityPresets[row].cliName, link.address};
}

bool SameLink(const LinkDescription& a, const LinkDescription& b) {
  return a.port == b.port && a.baud == b.baud && a.parity == b.parity && a.address == b.address;
}

}  // namespace

std::string JournalFileName(const BrokerUrl& broker) {
  std::string name;
  // Unsigned, because isalnum is undefined for negative values and %02X would print them with more
  // than two digits. A ':' becomes %3A and '/' becomes %2F; '%' is itself escaped as %25, so two
  // different URLs cannot give the same name.
  for (const unsigned char c : broker.text()) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
      name += static_cast<char>(c);
    } else {
      // Room for '%', two digits and the closing zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      name += hex;
    }
  }
  return name + ".journal";
}

// The topics and limits are read from m_settings, not from the parameter, which has been moved
// from by then. This relies on m_settings being declared before m_statusTopic and m_outbox.
MqttPublisher::MqttPublisher(PublisherSettings settings, PublisherMessage tell, PublisherMessage failed)
    : m_settings(std::move(settings)),
      m_tell(std::move(tell)),
      m_failed(std::move(failed)),
      m_statusTopic(m_settings.broker.statusTopic()),
      m_outbox({m_settings.broker.readingTopic(), m_settings.queueLimit, m_settings.eventLimit, m_settings.gather}) {}

MqttPublisher::~MqttPublisher() { Finish(); }

bool MqttPublisher::Start(std::string* error) {
  if (m_settings.clientId.empty()) m_settings.clientId = RandomClientId();
  if (!m_settings.journalFolder.empty()) {
    const std::string path = m_settings.journalFolder + "/" + JournalFileName(m_settings.broker);
    JournalContent earlier;
    std::string why;
    // A journal that cannot be opened does not fail Start: the reason becomes a note and
    // publishing goes on from memory.
    m_journal = OutboxJournal::Open(path, m_settings.broker.text(), &earlier, &why, m_settings.journal);
    if (m_journal) {
      if (earlier.cut)
        m_outbox.Note("MQTT: the journal " + path + " ended in a cut line (a power cut?): what followed it is lost");
      // Done before the connection starts, so what an earlier run left is in the outbox before
      // anything can be sent.
      m_outbox.Keep(m_journal.get(), std::move(earlier.pending), earlier.nextSequence);
      // The handler may run while m_connection is still null, hence its test; the note is then
      // told without a wake.
      m_journal->SetFailureHandler([this](const std::string& text) {
        m_outbox.Note("MQTT: the journal failed (" + text + "); queued readings are kept in memory only");
        if (m_connection) m_connection->Wake();
      });
    } else {
      m_outbox.Note("MQTT: no journal (" + why + "); queued readings are kept in memory only");
    }
  }
  ConnectionSettings c;
  c.broker = m_settings.broker;
  c.caFile = m_settings.caFile;
  c.credentials = m_settings.credentials;
  c.clientId = m_settings.clientId;
  c.keepAliveS = m_settings.keepAliveS;
  c.retry = m_settings.retry;
  c.willTopic = m_statusTopic;
  // Fixed before connecting, when no link is known yet, so the last will carries neither a time
  // nor a port.
  c.willPayload = StatusPayload(LinkState::Offline, {}, {});
  c.inFlightLimit = m_outbox.window();
  auto connection = std::make_unique<MosquittoConnection>(std::move(c), m_outbox, m_tell, m_failed);
  if (!connection->Start(error)) return false;
  // Set only once the connection has started. Elsewhere a null m_connection therefore means there
  // is no network thread to wake, and Finish has nothing to wait for.
  m_connection = std::move(connection);
  return true;
}

void MqttPublisher::PublishRetained(const std::string& subtopic, std::string payload) {
  // SetRetained's result says whether the network thread has to be woken for this message.
  if (m_outbox.SetRetained(m_settings.broker.prefix + "/" + subtopic, std::move(payload)) && m_connection)
    m_connection->Wake();
}

void MqttPublisher::PublishStatus() {
  if (m_outbox.SetRetained(m_statusTopic, StatusPayload(m_state, m_since, m_link)) && m_connection)
    m_connection->Wake();
}

void MqttPublisher::OnLinkUp(const LinkSettings& settings) {
  const LinkDescription link = Described(settings);
  std::lock_guard lock(m_statusMutex);
  // After OnPortLost the same port coming back changes nothing here: the status stays NoAnswer
  // until OnStale(false) reports readings again.
  if (m_haveStatus && SameLink(link, m_link)) return;
  m_link = link;
  // While readings are missing, a link with new settings is published with the state and time it
  // had; "online" waits for SetState.
  if (!m_stale) {
    m_state = LinkState::Online;
    m_since = WallClock::now();
  }
  m_haveStatus = true;
  PublishStatus();
}

void MqttPublisher::SetState(LinkState state, WallClock::time_point since) {
  std::lock_guard lock(m_statusMutex);
  // Noted even before the first link, when the next line returns, so that OnLinkUp knows of it.
  m_stale = state == LinkState::NoAnswer;
  // A repeated state keeps its first time: if readings stopped at 10:00 and the port is lost at
  // 10:05, the status still says 10:00.
  if (!m_haveStatus || m_state == state) return;
  m_state = state;
  m_since = since;
  PublishStatus();
}

void MqttPublisher::OnStale(bool stale, WallClock::time_point since) {
  SetState(stale ? LinkState::NoAnswer : LinkState::Online, since);
}

void MqttPublisher::OnPortLost() {
  // No reading can be current now; the readings' return brings "online".
  SetState(LinkState::NoAnswer, WallClock::now());
}

void MqttPublisher::OnReading(const ReadingEvent& reading, const History&) {
  // Tested by exclusion, so AsPassed lets through both readings and record lines.
  if (m_settings.feed != PublishFeed::RecordLines)
    Add({reading.time, reading.value, Judge(reading.value)});
}

void MqttPublisher::OnRecordLine(const RecordLineEvent& line) {
  // A line without a reading is still published, with its time but neither value nor judgement.
  if (m_settings.feed != PublishFeed::Readings)
    Add({line.time, line.hasReading ? std::optional(line.value) : std::nullopt,
         line.hasReading ? Judge(line.value) : std::nullopt});
}

std::optional<gauge::Judgement> MqttPublisher::Judge(double value) const {
  // The gauge's tolerance is fetched anew for each value, so a change applies from the next
  // reading on. It takes precedence over the fixed one, and the gauge must outlive this publisher.
  if (m_settings.toleranceOf) return m_settings.toleranceOf->tolerance().Judge(value);
  return m_settings.tolerance.Judge(value);
}

void MqttPublisher::Add(const QueuedReading& reading) {
  if (m_outbox.Add(reading) && m_connection) m_connection->Wake();
}

void MqttPublisher::Finish() {
  // A caller that arrives while another is finishing, the destructor included, waits until that
  // one is done.
  std::call_once(m_finishOnce, [this] {
    if (!m_connection) return;  // never started
    const bool connected = m_outbox.connected();
    // Closed to new events first; otherwise readings that keep coming could hold off the drain
    // without end.
    m_outbox.Close(std::chrono::steady_clock::now());
    if (!connected) m_connection->RetryNow();  // one more attempt now, not at the end of a long backoff
    m_connection->Wake();                      // what it is gathering goes now
    // A broker that refuses will not take them now: they stay queued (and
    // in the journal) without a wait.
    if (!m_connection->state().refused) m_outbox.WaitDrained(m_settings.endQuiet);

    // Without a connection now the broker hears "offline" from the last
    // will, or has heard it; there is no acknowledgement to wait for.
    if (!m_outbox.stoppedWaiting() && m_outbox.connected()) {
      {
        // Held only while the status is set. Kept through the wait below, it would block the
        // engine's threads in OnLinkUp or SetState for as long as the broker is slow.
        std::lock_guard lock(m_statusMutex);
        m_state = LinkState::Offline;
        m_haveStatus = true;
        m_outbox.SetRetained(m_statusTopic, StatusPayload(m_state, m_since, m_link), true);
      }
      m_connection->Wake();
      m_outbox.WaitRetained(m_statusTopic, m_settings.endQuiet);
    }
    // Stopped before the journal is closed, so the network thread can no longer bring
    // acknowledgements to record.
    m_connection->Stop();
    // What is still queued is on the disk for the next start.
    if (m_journal) m_journal->Close();
  });
}

PublisherStats MqttPublisher::stats() const {
  // The counts, the connection's state and connected are read one after another, so they may
  // differ by an event that came in between.
  const OutboxCounts counts = m_outbox.counts();
  const ConnectionState state = m_connection ? m_connection->state() : ConnectionState{};
  PublisherStats s;
  s.published = counts.published;
  s.queued = counts.queued;
  s.dropped = counts.dropped;
  s.connected = m_outbox.connected();
  s.everConnected = state.everConnected;
  s.refused = state.refused;
  s.failed = state.failed;
  s.problem = state.problem;
  s.offlineSince = state.offlineSince;
  // A journal that has failed is left out, since the queue is then in memory only.
  if (m_journal && !m_journal->failed()) s.journal = m_journal->path();
  return s;
}

std::string MqttPublisher::refusal() const {
  return m_connection ? m_connection->state().refusal : std::string();
}

}  // namespace movra::publish
