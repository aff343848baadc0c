// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli_options.h"
#include "gauge.h"
#include "reading_sink.h"

namespace movra::cli {

// Where read and record send what they print or write, besides standard
// output and the file: the MQTT publisher (publishing_mqtt.cpp) in a
// movra-cli built with libmosquitto, nothing (publishing_none.cpp) in one
// built without. CMake picks the file; nothing else knows which it is.

// Empty for a --mqtt URL that can be used; else what is wrong with it,
// never with a user name or password the URL holds.
std::string CheckPublishUrl(const std::string& url);

using PublishingMessage = std::function<void(const std::string& text)>;

class Publishing {
 public:
  virtual ~Publishing() = default;

  // Starts publishing; false with the reason when the settings cannot be
  // used. gauge is the run's, fed by movra-cli's own sink before this one's
  // (its statistics go out too when the options ask for them). tell takes
  // messages for the operator, failed the words of a publisher's thread
  // that ended on an exception; both from that thread.
  virtual bool Start(const gauge::Gauge& gauge, PublishingMessage tell, PublishingMessage failed,
                     std::string* error) = 0;
  // What the engine is to feed besides movra-cli's own sink; nullptr: none.
  virtual IReadingSink* sink() = 0;
  // At the end, after the engine has stopped: what is queued goes out as
  // far as it can, the operator is told of what did not; returns the
  // status this gives the run (kExitDone when all went out) and appends
  // its part of the summary line to *summary.
  virtual int Finish(std::string* summary) = 0;
};

// The publishing the options ask for, checked before anything is made (the
// credentials, the CA file): nullptr, with the message, on a usage error.
std::unique_ptr<Publishing> MakePublishing(const CliOptions& options, std::string* error);
// Publishing nothing: without --mqtt, or built without it (publishing.cpp).
std::unique_ptr<Publishing> NoPublishing();

}  // namespace movra::cli
