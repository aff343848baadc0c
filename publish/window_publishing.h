// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "publish_dialog.h"
#include "publishing_status.h"
#include "settings_store.h"
#include "window_publisher.h"

namespace movra::publish {

// What the publishing panel's state line says of the window's publisher.
dialog::PublishingStatus StatusOf(const WindowPublisher::State& state);

// The publishing panel's hooks, once for both windows: movra-cli's URL
// check, the password kept for the user alone at passwordPath (the
// password store), and publishing as chosen on the window's publisher.
dialog::PublishDialog::Options WindowPublishingOptions(WindowPublisher& publisher, dialog::ISettingsStore* settings,
                                                       std::string passwordPath);

// The kept password's file: beside the user's journals (UserFolder's
// parent), "broker-password"; empty when the system names no folder.
std::string WindowPasswordPath();

}  // namespace movra::publish
