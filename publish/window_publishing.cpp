// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_publishing.h"

#include "broker_url.h"
#include "journal_file.h"
#include "password_store.h"
#include "tls_context.h"

namespace movra::publish {

// Joins the publishing panel to the window's publisher. The panel's state line is filled from a
// snapshot of the publisher's state, and its hooks check the URL, keep and load the password, and
// start or stop publishing. The hooks run long after they are made, so they hold the password path
// by value and the publisher by reference: the publisher must outlive the options.
dialog::PublishingStatus StatusOf(const WindowPublisher::State& state) {
  dialog::PublishingStatus s;
  s.on = state.on;
  s.connected = state.stats.connected;
  s.refused = state.stats.refused;
  s.host = state.host;
  s.refusal = state.refusal;
  s.problem = state.stats.problem;
  s.offlineSince = state.stats.offlineSince;
  s.queued = state.stats.queued;
  s.dropped = state.stats.dropped;
  return s;
}

std::string WindowPasswordPath() {
  std::string folder = journal_file::UserFolder();
  if (folder.empty()) return folder;
  // UserFolder is .../Movra/outbox (or ...\\Movra\\outbox): beside it.
  const std::size_t cut = folder.find_last_of("/\\");
  // The separator stays: .../Movra/outbox is cut to .../Movra/ and becomes
  // .../Movra/broker-password.
  if (cut != std::string::npos) folder.resize(cut + 1);
  return folder + "broker-password";
}

dialog::PublishDialog::Options WindowPublishingOptions(WindowPublisher& publisher, dialog::ISettingsStore* settings,
                                                       std::string passwordPath) {
  dialog::PublishDialog::Options o;
  o.settings = settings;
  // An empty string means the URL can be used; otherwise it is the parser's reason.
  o.checkUrl = [](const std::string& url) {
    std::string why;
    if (ParseBrokerUrl(url, &why)) return std::string();
    return why;
  };
  o.keepPassword = [passwordPath](const std::string& user, const std::string& password, std::string* error) {
    if (passwordPath.empty()) {
      *error = "the system names no folder of the user's own";
      return false;
    }
    return SavePassword(passwordPath, {user, password}, error);
  };
  o.keptPassword = [passwordPath](std::string* user, std::string* password, std::string* error) {
    Credentials c;
    // user and password are written only after a successful load. With no path the answer is false
    // and error is left as it was.
    if (passwordPath.empty() || !LoadPassword(passwordPath, &c, error)) return false;
    *user = c.user;
    *password = c.password;
    return true;
  };
  // Switching off needs no valid URL. Switching on checks the URL and then the CA file before
  // Start, because Start begins by stopping what runs: a mistake in either leaves the present
  // publisher going.
  o.publish = [&publisher](const dialog::PublishChoice& choice, std::string* error) {
    if (!choice.on) {
      publisher.Stop();
      return true;
    }
    PublisherSettings s;
    const auto url = ParseBrokerUrl(choice.url, error);
    if (!url) return false;
    // Read and parsed now, so that a CA file without a certificate is said
    // before anything changes.
    if (!choice.caFile.empty() && !TlsContext::Create(url->host, choice.caFile, error)) return false;
    s.broker = *url;
    s.caFile = choice.caFile;
    s.credentials = {choice.user, choice.password};
    return publisher.Start(std::move(s), error);
  };
  return o;
}

}  // namespace movra::publish
