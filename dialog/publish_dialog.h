// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "publishing_status.h"
#include "settings_store.h"

namespace movra::dialog {

// The publishing panel's controls.
inline constexpr int IDC_PUBLISH_URL = 1201;       // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
inline constexpr int IDC_PUBLISH_PREFIX = 1202;    // the topic prefix
inline constexpr int IDC_PUBLISH_CA = 1203;        // mqtts: the CA file; empty: the system's
inline constexpr int IDC_PUBLISH_USER = 1204;      // empty: anonymous
inline constexpr int IDC_PUBLISH_PASSWORD = 1205;  // empty: the kept one; never shown back
inline constexpr int IDC_PUBLISH_ON = 1206;        // a check box
inline constexpr int IDC_PUBLISH_APPLY = 1207;
inline constexpr int IDC_PUBLISH_STATE = 1208;     // the state line (PublishingStateLine), or what is wrong

// What a front end does for the publishing panel: it reads and sets the
// panel's controls; Apply comes from the apply button (Enter). No logic.
class IPublishPanelView {
 public:
  virtual ~IPublishPanelView() = default;
  virtual std::string GetText(int id) = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual bool GetCheck(int id) = 0;
  virtual void SetCheck(int id, bool checked) = 0;
};

// What publishing is to be, as the panel applies it: the URL movra-cli's
// --mqtt takes (mqtt://HOST[:PORT]/PREFIX), the CA file, the credentials.
struct PublishChoice {
  bool on = false;
  std::string url{};
  std::string caFile{};
  std::string user{};
  std::string password{};  // the kept one, or the one just typed
};

// The panel's logic, once for every front end: its fields kept per user
// (ISettingsStore: the URL, prefix, CA file, user name and on/off; never
// the password, which the password keeper holds: DPAPI on Windows, a file
// of mode 600 elsewhere), checked with movra-cli's own rules before
// anything is kept, and handed to the window's publisher (the same
// MqttPublisher movra-cli uses).
class PublishDialog {
 public:
  struct Options {
    ISettingsStore* settings = nullptr;
    // The URL's check (publish::ParseBrokerUrl): empty when it can be used,
    // else what is wrong with it.
    std::function<std::string(const std::string& url)> checkUrl;
    // The password keeper: false with why.
    std::function<bool(const std::string& user, const std::string& password, std::string* error)> keepPassword;
    std::function<bool(std::string* user, std::string* password, std::string* error)> keptPassword;
    // Publishing as chosen, from now on (stopping what was): false with why
    // when it cannot start (a CA file without a certificate).
    std::function<bool(const PublishChoice& choice, std::string* error)> publish;
  };

  PublishDialog(IPublishPanelView& view, Options options);

  // The window's start-up: the fields as kept, the password field empty,
  // and publishing as it was when the window last closed.
  void OnInitDialog();
  // The apply button: checks the fields, keeps them, publishes as they say.
  // What is wrong goes to the state line, and nothing is kept or changed;
  // a password typed is kept by the keeper and the field emptied.
  void Apply();
  // The publisher's state, as often as the window looks (a few times a second).
  void ShowStatus(const PublishingStatus& status);

 private:
  bool Start(bool on, const std::string& password, std::string* error);
  // What is wrong with the last apply (empty: nothing) stands on the state
  // line in place of the publisher's state until an apply succeeds.
  void Say(std::string problem);
  void ShowLine();

  IPublishPanelView& m_view;
  Options m_options;
  std::string m_stateLine;  // the publisher's
  std::string m_problem;
  std::string m_shown;      // what the state line shows
};

// The settings' names.
inline constexpr const char* kPublishUrlSetting = "PublishUrl";
inline constexpr const char* kPublishPrefixSetting = "PublishPrefix";
inline constexpr const char* kPublishCaSetting = "PublishCaFile";
inline constexpr const char* kPublishUserSetting = "PublishUser";
inline constexpr const char* kPublishOnSetting = "PublishOn";

}  // namespace movra::dialog
