// SPDX-License-Identifier: GPL-3.0-or-later
// A movra-cli built without libmosquitto: --mqtt is refused as it is parsed.
#include "publishing.h"

namespace movra::cli {

std::string CheckPublishUrl(const std::string&) { return "this movra-cli was built without MQTT support"; }

std::unique_ptr<Publishing> MakePublishing(const CliOptions&, std::string*) { return NoPublishing(); }

}  // namespace movra::cli
