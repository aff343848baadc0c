// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli_options.h"
#include "publishing.h"
#include "reading_sink.h"

namespace movra::cli {

class RunEvents;

// What a caller may add to a run: movra-cli's main adds nothing; a test
// adds a sink that the engine feeds after movra-cli's own (one that throws,
// say), or takes the publisher's messages for the operator.
struct SessionAdditions {
  IReadingSink* sink = nullptr;
  PublishingMessage publisherMessage;  // empty: to standard error
};

// One run of a command that talks to the sensor (all but help, --version
// and ports): the record file made first, standard output and error through
// their writer threads, the engine connected, the command, the end with its
// summary line. events takes the stop signals from whoever watches them.
// Returns the exit status.
int RunSession(const CliOptions& options, RunEvents& events, const SessionAdditions& additions = {});

}  // namespace movra::cli
