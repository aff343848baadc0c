// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing.h"

#include "exit_status.h"

namespace movra::cli {
namespace {

// Lets a run that publishes nothing go through the same Start, sink and Finish calls as one that
// does.
class Nothing final : public Publishing {
 public:
  bool Start(const gauge::Gauge&, PublishingMessage, PublishingMessage, std::string*) override { return true; }
  IReadingSink* sink() override { return nullptr; }
  // Adds nothing to the summary line, and kExitDone leaves the command's own status standing in
  // RunSession.
  int Finish(std::string*) override { return kExitDone; }
};

}  // namespace

std::unique_ptr<Publishing> NoPublishing() { return std::make_unique<Nothing>(); }

}  // namespace movra::cli
