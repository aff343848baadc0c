// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>

#include "broker_url.h"
#include "console.h"
#include "exit_status.h"
#include "gauge_json.h"
#include "mqtt_publisher.h"
#include "publishing.h"
#include "sink_fan_out.h"
#include "stats_feed.h"
#include "tls_context.h"

namespace movra::cli {
namespace {

namespace publish = movra::publish;

// Once a second at 20 readings a second.
constexpr long kStatsEvery = 20;

// The publisher's settings from the options and the environment; false,
// with the message, on a usage error (credentials or CA file unusable).
bool MqttSettings(const CliOptions& o, publish::PublisherSettings* settings, std::string* error) {
  const auto url = publish::ParseBrokerUrl(o.mqttUrl, error);
  if (!url) return false;
  settings->broker = *url;
  if (!(o.mqttCredentials.empty() ? publish::CredentialsFromEnvironment(&settings->credentials, error)
                                  : publish::LoadCredentialsFile(o.mqttCredentials, &settings->credentials, error)))
    return false;
  // Read and parsed now, so that a CA file without a certificate is a usage error.
  if (!o.mqttCaFile.empty() && !publish::TlsContext::Create(url->host, o.mqttCaFile, error)) return false;
  settings->caFile = o.mqttCaFile;
  settings->feed = o.command == Command::Record ? publish::PublishFeed::RecordLines : publish::PublishFeed::Readings;
  // read publishes what it prints, and it prints --count readings.
  if (o.command == Command::Read && o.count) settings->eventLimit = static_cast<std::uint64_t>(*o.count);
  settings->tolerance = o.tolerance;
  return true;
}

// Readings the broker never acknowledged: what is left in the queue at the
// end and what a full queue dropped. Said once more at the end, with why.
void TellUnpublished(const publish::PublisherStats& s, const std::string& where) {
  const std::uint64_t unpublished = s.queued + s.dropped;
  if (unpublished == 0) return;
  std::string why;
  if (s.refused) why = ": the broker at " + where + " refused the connection";
  else if (s.failed) why = ": the publisher failed";
  else if (!s.everConnected)
    why = ": the broker at " + where + " never accepted the connection" +
          (s.problem.empty() ? std::string(" (no answer)") : " (" + s.problem + ")");
  else if (!s.connected && !s.problem.empty()) why = ": the broker at " + where + " was away (" + s.problem + ")";
  ConsoleError("MQTT: %llu readings were not published (%llu left in the queue, %llu dropped from a full queue)%s",
               static_cast<unsigned long long>(unpublished), static_cast<unsigned long long>(s.queued),
               static_cast<unsigned long long>(s.dropped), why.c_str());
  if (s.queued > 0 && !s.journal.empty())
    ConsoleError("MQTT: the %llu left in the queue are kept in %s and go first at the next start with this broker "
                 "and prefix",
                 static_cast<unsigned long long>(s.queued), s.journal.c_str());
}

class MqttPublishing final : public Publishing {
 public:
  // statsEvery 0: no statistics.
  MqttPublishing(publish::PublisherSettings settings, std::uint64_t statsEvery)
      : m_settings(std::move(settings)), m_statsEvery(statsEvery) {}

  bool Start(const gauge::Gauge& gauge, PublishingMessage tell, PublishingMessage failed,
             std::string* error) override {
    m_publisher = std::make_unique<publish::MqttPublisher>(m_settings, std::move(tell), std::move(failed));
    if (m_statsEvery)
      m_stats = std::make_unique<publish::StatsFeed>(gauge, *m_publisher, m_statsEvery, m_settings.feed);
    m_sinks = std::make_unique<publish::SinkFanOut>(
        std::initializer_list<IReadingSink*>{m_publisher.get(), m_stats.get()});
    return m_publisher->Start(error);
  }
  IReadingSink* sink() override { return m_sinks.get(); }
  int Finish(std::string* summary) override {
    if (m_stats) m_stats->PublishLast();
    // The queue drains while the broker answers; then "offline".
    m_publisher->Finish();
    const publish::PublisherStats s = m_publisher->stats();
    *summary += ", published " + std::to_string(s.published) + ", queued " + std::to_string(s.queued) +
                ", dropped " + std::to_string(s.dropped);
    TellUnpublished(s, m_settings.broker.text());
    // A refusal is why readings were not published, so it goes before the
    // count of them.
    if (s.refused) return kExitBrokerRefused;
    if (s.queued + s.dropped > 0) return kExitUnpublished;
    return kExitDone;
  }

 private:
  publish::PublisherSettings m_settings;
  const std::uint64_t m_statsEvery;
  std::unique_ptr<publish::MqttPublisher> m_publisher;
  std::unique_ptr<publish::StatsFeed> m_stats;
  std::unique_ptr<publish::SinkFanOut> m_sinks;
};

}  // namespace

std::string CheckPublishUrl(const std::string& url) {
  std::string why;
  if (publish::ParseBrokerUrl(url, &why)) return std::string();
  // A URL with a user name or password is never printed back.
  return url.find('@') == std::string::npos ? why + ", not '" + url + "'" : why;
}

std::unique_ptr<Publishing> MakePublishing(const CliOptions& options, std::string* error) {
  if (options.mqttUrl.empty()) return NoPublishing();
  publish::PublisherSettings settings;
  if (!MqttSettings(options, &settings, error)) return nullptr;
  // The statistics go with the gauge's other figures: with --stats or a tolerance.
  const std::uint64_t statsEvery =
      options.stats ? static_cast<std::uint64_t>(options.mqttStatsEvery.value_or(kStatsEvery)) : 0;
  return std::make_unique<MqttPublishing>(std::move(settings), statsEvery);
}

}  // namespace movra::cli
