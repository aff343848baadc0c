// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing panel's logic against a fake view, a settings store and a
// password keeper of the test's own: what an apply keeps and starts, what
// it refuses and says, the password never shown back nor in the settings,
// and the next start as the last one left it.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "publish_dialog.h"

namespace movra::dialog {
namespace {

// Runs the publishing dialog against in-memory fakes, so a test can read back what the operator
// would see, what was stored and what was started. Make wires a dialog to the fixture's panel,
// store, kept password and list of published choices. These members belong to the fixture and not
// to the dialog, so a second Make over the same store plays the next program start. A test calls
// OnInitDialog first, then sets fields, mostly through Fill, and calls Apply.
class FakePanel final : public IPublishPanelView {
 public:
  std::string GetText(int id) override { return texts[id]; }
  void SetText(int id, std::string_view text) override { texts[id] = std::string(text); }
  bool GetCheck(int id) override { return checks[id]; }
  void SetCheck(int id, bool checked) override { checks[id] = checked; }

  std::map<int, std::string> texts;
  std::map<int, bool> checks;
};

class FakeStore final : public ISettingsStore {
 public:
  // A name never stored gives nullopt, which the dialog can tell from a setting stored as empty
  // text.
  std::optional<std::string> Load(std::string_view name) override {
    const auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  bool Store(std::string_view name, std::string_view text) override {
    values[std::string(name)] = std::string(text);
    return true;
  }
  std::map<std::string, std::string> values;
};

// A check as strict as a URL's needs: a known scheme and a prefix.
std::string CheckUrl(const std::string& url) {
  // An empty return means the URL passes; any other text is the reason, which the refusal test
  // looks for in the state line. A URL that ends in a slash has nothing after it to serve as a
  // topic prefix.
  if (!url.starts_with("mqtt://") && !url.starts_with("mqtts://")) return "unknown scheme";
  if (url.ends_with("/")) return "needs a topic prefix";
  return {};
}

class PublishPanel : public testing::Test {
 protected:
  // The hooks capture the fixture by pointer, so the dialog must not outlive it. Each call gives a
  // new dialog with no memory of its own from the one before.
  std::unique_ptr<PublishDialog> Make() {
    PublishDialog::Options o;
    o.settings = &store;
    o.checkUrl = CheckUrl;
    // Holds one user and password pair at a time; a later call replaces the earlier pair whole.
    o.keepPassword = [this](const std::string& user, const std::string& password, std::string*) {
      kept = {user, password};
      return true;
    };
    // Gives back the user along with the password, so the caller can see whose password it is.
    // False means that none is kept.
    o.keptPassword = [this](std::string* user, std::string* password, std::string*) {
      if (!kept) return false;
      *user = kept->first;
      *password = kept->second;
      return true;
    };
    // Records each call, choices with publishing off included, so the list's size counts calls and
    // not running publishers.
    o.publish = [this](const PublishChoice& choice, std::string*) {
      published.push_back(choice);
      return true;
    };
    return std::make_unique<PublishDialog>(panel, std::move(o));
  }
  // Writes all five fields and ticks the box; an argument left out empties its field instead of
  // leaving old text there.
  void Fill(const std::string& url, const std::string& prefix, const std::string& user = {},
            const std::string& password = {}, const std::string& ca = {}) {
    panel.texts[IDC_PUBLISH_URL] = url;
    panel.texts[IDC_PUBLISH_PREFIX] = prefix;
    panel.texts[IDC_PUBLISH_USER] = user;
    panel.texts[IDC_PUBLISH_PASSWORD] = password;
    panel.texts[IDC_PUBLISH_CA] = ca;
    panel.checks[IDC_PUBLISH_ON] = true;
  }

  FakePanel panel;
  FakeStore store;
  std::optional<std::pair<std::string, std::string>> kept;
  std::vector<PublishChoice> published;
};

TEST_F(PublishPanel, AnApplyKeepsTheFieldsButNotThePasswordAndPublishesAsMovraCliWould) {
  auto dialog = Make();
  dialog->OnInitDialog();
  EXPECT_TRUE(published.empty()) << "off until the operator turns it on";
  Fill("mqtts://broker.plant:8883", "line4/gauge7", "gauge7", "right horse", "plant-ca.pem");
  dialog->Apply();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(published[0].on);
  // The two fields come out as one URL, joined by a single slash.
  EXPECT_EQ(published[0].url, "mqtts://broker.plant:8883/line4/gauge7");
  EXPECT_EQ(published[0].caFile, "plant-ca.pem");
  EXPECT_EQ(published[0].user, "gauge7");
  EXPECT_EQ(published[0].password, "right horse");
  EXPECT_EQ(panel.texts[IDC_PUBLISH_PASSWORD], "") << "never shown back";
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->second, "right horse");
  // Searches inside each stored value, so a password embedded in a longer text such as a URL would
  // be caught too.
  for (const auto& [name, value] : store.values) EXPECT_EQ(value.find("right horse"), std::string::npos) << name;

  // The next start: the fields as kept, the password field empty, and
  // publishing on with the kept password.
  FakePanel before = panel;
  // Only the panel and the record are cleared. The store and the kept password stay, as they would
  // over a restart.
  panel = {};
  published.clear();
  auto next = Make();
  next->OnInitDialog();
  for (const int id : {IDC_PUBLISH_URL, IDC_PUBLISH_PREFIX, IDC_PUBLISH_CA, IDC_PUBLISH_USER})
    EXPECT_EQ(panel.texts[id], before.texts[id]) << id;
  EXPECT_EQ(panel.texts[IDC_PUBLISH_PASSWORD], "");
  EXPECT_TRUE(panel.checks[IDC_PUBLISH_ON]);
  // No Apply was called on the new dialog: OnInitDialog alone started publishing from what was
  // stored.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].password, "right horse");

  // Another user: the kept password is not theirs.
  panel.texts[IDC_PUBLISH_USER] = "gauge8";
  // The password field is still empty here and the kept pair names gauge7, so gauge8 must go out
  // with no password instead of gauge7's.
  next->Apply();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[1].password, "");
}

TEST_F(PublishPanel, WhatIsWrongIsSaidAndNothingIsKeptOrStarted) {
  struct Case {
    const char* name;
    std::string url, prefix, user, password, ca;
    const char* says;
  };
  const Case cases[] = {
      {"the prefix in the URL", "mqtt://broker.plant/line4", "gauge7", "", "", "",
       "the broker is mqtt://HOST[:PORT] or mqtts://HOST[:PORT], its topic prefix apart"},
      {"no scheme", "broker.plant", "line4", "", "", "", "the broker is mqtt://HOST[:PORT]"},
      {"the URL's own check", "http://broker.plant", "line4", "", "", "", "unknown scheme"},
      {"no prefix", "mqtt://broker.plant", "", "", "", "", "needs a topic prefix"},
      {"a CA without TLS", "mqtt://broker.plant", "line4", "", "", "ca.pem", "a CA file needs an mqtts:// broker"},
      {"a password without a user", "mqtt://broker.plant", "line4", "", "secret", "",
       "a password needs a user name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture serves all rows, so whatever a row leaves behind has to go before the next one.
    panel = {};
    store.values.clear();
    kept.reset();
    published.clear();
    auto dialog = Make();
    dialog->OnInitDialog();
    Fill(c.url, c.prefix, c.user, c.password, c.ca);
    dialog->Apply();
    EXPECT_NE(panel.texts[IDC_PUBLISH_STATE].find(c.says), std::string::npos) << panel.texts[IDC_PUBLISH_STATE];
    EXPECT_TRUE(published.empty());
    // No setting at all is stored, so a refused apply cannot leave half of the fields for the next
    // start.
    EXPECT_TRUE(store.values.empty());
    EXPECT_FALSE(kept);
    // The publisher's state does not hide it until an apply succeeds.
    dialog->ShowStatus({.on = false});
    // A status with publishing off would otherwise turn the line into "off", as the next test
    // shows.
    EXPECT_NE(panel.texts[IDC_PUBLISH_STATE].find(c.says), std::string::npos);
  }
}

TEST_F(PublishPanel, TheStateLineFollowsThePublisherAndOffStopsIt) {
  auto dialog = Make();
  dialog->OnInitDialog();
  Fill("mqtt://broker.plant", "line4/gauge7");
  dialog->Apply();
  dialog->ShowStatus({.on = true, .connected = true, .host = "broker.plant"});
  EXPECT_EQ(panel.texts[IDC_PUBLISH_STATE], "connected to broker.plant");
  panel.checks[IDC_PUBLISH_ON] = false;
  dialog->Apply();
  // Turning it off reaches the publisher as a second choice with on false; the hook is called for
  // a stop as well as for a start.
  ASSERT_EQ(published.size(), 2u);
  EXPECT_FALSE(published[1].on);
  // If the setting were missing, operator[] would give an empty text and the comparison would
  // fail.
  EXPECT_EQ(store.values[kPublishOnSetting], "0");
  dialog->ShowStatus({.on = false});
  EXPECT_EQ(panel.texts[IDC_PUBLISH_STATE], "off");
}

}  // namespace
}  // namespace movra::dialog
