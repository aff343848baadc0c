// SPDX-License-Identifier: GPL-3.0-or-later
// The find dialog's view without a toolkit: texts, lists, the bar, the rows
// and the controls disabled; Run plays the operator's part through a
// script the test gives, as a modal loop would run it.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "find_view.h"

namespace movra::dialog::test {

class FakeFindView final : public IFindView {
 public:
  void Run() override {
    ++runs;
    running = true;
    if (script) script();
    running = false;
  }
  void End() override {
    running = false;
    ++ends;
  }
  std::string GetText(int id) override { return texts[id]; }
  void SetText(int id, std::string_view text) override { texts[id] = std::string(text); }
  void SetItems(int id, std::span<const std::string> list, int selected) override {
    items[id].assign(list.begin(), list.end());
    selection[id] = selected;
  }
  void EnableControls(std::span<const int> ids, bool enabled) override {
    for (int id : ids) {
      if (enabled) disabled.erase(id);
      else disabled.insert(id);
    }
  }
  void SetProgress(int, int permille) override { progress.push_back(permille); }
  void AddRow(int, std::span<const std::string> cells) override { rows.emplace_back(cells.begin(), cells.end()); }
  void ClearRows(int) override { rows.clear(); }
  int GetSelectedRow(int) override { return selectedRow; }

  std::function<void()> script;      // the operator, while the dialog shows
  bool running = false;
  int runs = 0;
  int ends = 0;
  std::map<int, std::string> texts;
  std::map<int, std::vector<std::string>> items;
  std::map<int, int> selection;  // the list's own
  std::set<int> disabled;
  std::vector<int> progress;
  std::vector<std::vector<std::string>> rows;
  int selectedRow = -1;
};

}  // namespace movra::dialog::test
