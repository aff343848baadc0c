// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish_dialog.h"

namespace movra::dialog {
namespace {

// The fields whose texts are kept, with their settings.
struct Kept {
  int id;
  const char* setting;
};
constexpr Kept kKept[] = {
    {IDC_PUBLISH_URL, kPublishUrlSetting},
    {IDC_PUBLISH_PREFIX, kPublishPrefixSetting},
    {IDC_PUBLISH_CA, kPublishCaSetting},
    {IDC_PUBLISH_USER, kPublishUserSetting},
};

}  // namespace

PublishDialog::PublishDialog(IPublishPanelView& view, Options options) : m_view(view), m_options(std::move(options)) {}

// The kept texts must be in the controls before Start runs, because Start reads the URL, prefix,
// CA file and user from the view. A setting with no stored text leaves its control untouched.
// Start gets no typed password, so it asks the keeper for one.
void PublishDialog::OnInitDialog() {
  bool on = false;
  if (m_options.settings) {
    for (const Kept& k : kKept)
      if (const auto text = m_options.settings->Load(k.setting)) m_view.SetText(k.id, *text);
    // Only the exact text "1" means on; a missing setting counts as "0".
    on = m_options.settings->Load(kPublishOnSetting).value_or("0") == "1";
  }
  m_view.SetText(IDC_PUBLISH_PASSWORD, "");
  m_view.SetCheck(IDC_PUBLISH_ON, on);
  std::string error;
  if (on && !Start(true, {}, &error)) Say(error);
}

void PublishDialog::Say(std::string problem) {
  m_problem = std::move(problem);
  ShowLine();
}

// A problem hides the publisher's state until Say gets an empty text. Status comes in several
// times a second, so the control is written only when the text differs from m_shown.
void PublishDialog::ShowLine() {
  const std::string& text = m_problem.empty() ? m_stateLine : m_problem;
  if (text == m_shown) return;
  m_shown = text;
  m_view.SetText(IDC_PUBLISH_STATE, text);
}

// Builds the choice from the controls and hands it to publish only after each check passes; a
// failed check sets *error and returns first. With on false the fields are neither read nor
// checked, so bad texts cannot stop a switch-off.
bool PublishDialog::Start(bool on, const std::string& typed, std::string* error) {
  PublishChoice choice;
  choice.on = on;
  if (on) {
    const std::string url = m_view.GetText(IDC_PUBLISH_URL);
    const std::string prefix = m_view.GetText(IDC_PUBLISH_PREFIX);
    // movra-cli's own URL, of the panel's two fields: "mqtt://HOST[:PORT]" and "PREFIX".
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos || url.find('/', scheme + 3) != std::string::npos) {
      *error = "the broker is mqtt://HOST[:PORT] or mqtts://HOST[:PORT], its topic prefix apart";
      return false;
    }
    choice.url = url + "/" + prefix;
    const std::string wrong = m_options.checkUrl ? m_options.checkUrl(choice.url) : std::string();
    if (!wrong.empty()) {
      *error = wrong;
      return false;
    }
    choice.caFile = m_view.GetText(IDC_PUBLISH_CA);
    if (!choice.caFile.empty() && !url.starts_with("mqtts://")) {
      *error = "a CA file needs an mqtts:// broker";
      return false;
    }
    choice.user = m_view.GetText(IDC_PUBLISH_USER);
    if (!choice.user.empty()) {
      if (!typed.empty()) {
        choice.password = typed;
      } else if (m_options.keptPassword) {
        // The keeper writes straight into choice.password, so another user's password has to be
        // cleared again here.
        std::string keptUser, why;
        // None kept, or another user's: no password.
        if (m_options.keptPassword(&keptUser, &choice.password, &why) && keptUser != choice.user)
          choice.password.clear();
      }
    }
  }
  return !m_options.publish || m_options.publish(choice, error);
}

void PublishDialog::Apply() {
  const bool on = m_view.GetCheck(IDC_PUBLISH_ON);
  const std::string typed = m_view.GetText(IDC_PUBLISH_PASSWORD);
  const std::string user = m_view.GetText(IDC_PUBLISH_USER);
  std::string error;
  if (!typed.empty() && user.empty()) return Say("a password needs a user name");
  // Start comes before anything is stored, so a choice that is turned down leaves the kept
  // settings and password as they were.
  if (!Start(on, typed, &error)) return Say(error);
  std::string problem;
  // Never shown back, and kept for the user alone.
  m_view.SetText(IDC_PUBLISH_PASSWORD, "");
  if (!typed.empty() && m_options.keepPassword && !m_options.keepPassword(user, typed, &error))
    problem = "the password is not kept for the next start: " + error;
  bool kept = true;
  if (m_options.settings) {
    // Store stands left of &&, so one failed setting does not keep the later ones from being
    // stored.
    for (const Kept& k : kKept) kept = m_options.settings->Store(k.setting, m_view.GetText(k.id)) && kept;
    kept = m_options.settings->Store(kPublishOnSetting, on ? "1" : "0") && kept;
  }
  if (!kept && problem.empty()) problem = "the settings are not kept for the next start";
  // An empty problem clears the last one and brings the publisher's state back.
  Say(problem);
}

void PublishDialog::ShowStatus(const PublishingStatus& status) {
  m_stateLine = PublishingStateLine(status);
  ShowLine();
}

}  // namespace movra::dialog
