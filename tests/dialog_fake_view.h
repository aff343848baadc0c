// SPDX-License-Identifier: GPL-3.0-or-later
// A view of the dialog's logic without a toolkit: controls as texts, item
// lists and flags, message boxes collected, posted calls run by the test's
// thread, which plays the window's thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dialog_view.h"
#include "gauge_panel_view.h"
#include "settings_store.h"

namespace movra::dialog::test {

class FakeView final : public IDialogView {
 public:
  std::string GetText(int id) override { return texts[id]; }
  void SetText(int id, std::string_view text) override { texts[id] = std::string(text); }
  void SetItems(int id, std::span<const std::string> list, int selected) override {
    items[id].assign(list.begin(), list.end());
    selection[id] = selected;
    ++itemSets[id];
  }
  std::vector<std::string> GetItems(int id) override { return items[id]; }
  void SetSelection(int id, int position) override {
    const auto& list = items[id];
    selection[id] = position >= 0 && position < static_cast<int>(list.size()) ? position : -1;
    texts[id] = selection[id] >= 0 ? list[static_cast<std::size_t>(position)] : std::string();
  }
  void EnableControls(std::span<const int> ids, bool enabled) override {
    for (int id : ids) {
      if (enabled) disabled.erase(id);
      else disabled.insert(id);
    }
  }
  int FocusedControl() override { return focus && !boxOpen ? *focus : -1; }
  void FocusControl(int id) override {
    if (id == -1) focus.reset();
    else if (!disabled.count(id)) focus = id;
    focusGiven.push_back(id);
  }
  void SetReadOnly(std::span<const int> ids, bool on) override {
    for (int id : ids) {
      if (on) readOnly.insert(id);
      else readOnly.erase(id);
    }
  }
  void SetWaitCursor(bool on) override { wait = on; }
  void ShowMessage(std::string_view text) override {
    boxes.emplace_back(text);
    cursorUnderBox.push_back(wait);
    boxOpen = true;
    if (onMessage) onMessage(std::string(text));
    boxOpen = false;
  }
  void ShowAbout() override { ++abouts; }
  void ShowReading(const ShownReading& reading) override { readings.push_back(reading); }
  void ShowMark(const DisplayMark& shown) override {
    mark = shown;
    marks.push_back(shown);
    const bool on = shown.judgement == DisplayJudgement::Stale;
    if (on != stale) staleChanges.push_back(on);
    stale = on;
  }
  void Beep() override { ++beeps; }
  void Post(std::function<void()> call) override {
    {
      std::lock_guard lock(m_mutex);
      m_posted.push_back(std::move(call));
      ++posts;
    }
    m_wake.notify_all();
  }
  void End(int result) override { ended = result; }

  // Runs what was posted, on the calling thread, until done() holds; false
  // after within.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
      // The queue runs before done() is asked and before the deadline is checked, so even a zero
      // wait does both once.
      RunPosted();
      if (done()) return true;
      std::unique_lock lock(m_mutex);
      if (std::chrono::steady_clock::now() >= until) return false;
      // Waking after 10 ms at the latest lets done() notice a condition that came true without a
      // post.
      m_wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return !m_posted.empty(); });
    }
  }
  void RunFor(std::chrono::milliseconds d) {
    RunUntil([] { return false; }, d);
  }
  void RunPosted() {
    for (;;) {
      std::function<void()> call;
      {
        // The lock covers taking the call out, not running it, so a call can post again or enter
        // RunUntil itself without locking m_mutex twice.
        std::lock_guard lock(m_mutex);
        if (m_posted.empty()) return;
        call = std::move(m_posted.front());
        m_posted.pop_front();
      }
      call();
    }
  }

  std::map<int, std::string> texts;
  std::map<int, std::vector<std::string>> items;
  std::map<int, int> selection;  // the list's own (CB_GETCURSEL), not the dialog's reading of it
  std::map<int, int> itemSets;   // SetItems calls per list
  std::set<int> disabled;
  std::set<int> readOnly;
  std::optional<int> focus;      // none: no control has it
  std::vector<int> focusGiven;   // every FocusControl, in order
  bool boxOpen = false;          // a box has the focus while it shows
  bool wait = false;
  std::vector<std::string> boxes;
  std::vector<bool> cursorUnderBox;  // the wait cursor while each box was open
  std::function<void(const std::string&)> onMessage;
  int abouts = 0;
  std::vector<ShownReading> readings;
  DisplayMark mark;
  std::vector<DisplayMark> marks;  // every ShowMark, in order
  bool stale = false;              // the mark is Stale
  std::vector<bool> staleChanges;
  int beeps = 0;
  std::optional<int> ended;
  std::size_t posts = 0;  // guarded by m_mutex

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_posted;
};

// The gauge panel without a toolkit: texts, the list's rows, the buttons
// disabled, and the operator's answers to the save dialog and the question
// set by the test.
class FakePanel final : public IGaugePanelView {
 public:
  void Show() override {
    shown = true;
    ++shows;
  }
  void Hide() override { shown = false; }
  std::string GetText(int id) override { return texts[id]; }
  void SetText(int id, std::string_view text) override {
    texts[id] = std::string(text);
    ++sets[id];
  }
  void EnableControls(std::span<const int> ids, bool enabled) override {
    for (int id : ids) {
      if (enabled) disabled.erase(id);
      else disabled.insert(id);
    }
  }
  void AddRow(int, std::span<const std::string> cells) override { rows.emplace_back(cells.begin(), cells.end()); }
  void ClearRows(int) override { rows.clear(); }
  std::optional<std::string> AskSaveFileName(std::string_view suggested) override {
    suggestedNames.emplace_back(suggested);
    return saveAs;
  }
  bool CopyText(std::string_view text) override {
    if (!clipboardFree) return false;
    clipboard = std::string(text);
    return true;
  }
  bool Confirm(std::string_view text) override {
    questions.emplace_back(text);
    return answerYes;
  }
  void ShowHistogram(const gauge::HistogramPicture& picture) override { histograms.push_back(picture); }
  void ShowRunChart(const gauge::RunChartPicture& chart) override { runCharts.push_back(chart); }
  std::optional<std::string> AskSaveReportName(std::string_view suggested) override {
    suggestedNames.emplace_back(suggested);
    return reportAs;
  }
  void ShowMessage(std::string_view text) override { boxes.emplace_back(text); }

  bool shown = false;
  int shows = 0;
  std::map<int, std::string> texts;
  std::map<int, int> sets;  // SetText calls per control
  std::set<int> disabled;
  std::vector<std::vector<std::string>> rows;
  std::optional<std::string> saveAs;  // what the save dialog returns
  std::vector<std::string> suggestedNames;
  bool clipboardFree = true;
  std::string clipboard;
  bool answerYes = false;
  std::vector<std::string> questions;
  std::vector<gauge::HistogramPicture> histograms;  // each ShowHistogram
  std::vector<gauge::RunChartPicture> runCharts;
  std::optional<std::string> reportAs;  // what the report's save dialog returns
  std::vector<std::string> boxes;  // shown over the panel
};

// Settings in memory; a store can be made to fail.
class FakeSettings final : public ISettingsStore {
 public:
  std::optional<std::string> Load(std::string_view name) override {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool Store(std::string_view name, std::string_view text) override {
    if (!writable) return false;
    values[std::string(name)] = std::string(text);
    return true;
  }
  std::string Unreadable(std::string_view) override { return unreadable; }
  std::map<std::string, std::string> values;
  bool writable = true;
  std::string unreadable;  // no text, and this is why
};

}  // namespace movra::dialog::test
