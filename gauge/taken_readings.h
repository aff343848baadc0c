// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "local_time_text.h"
#include "tolerance.h"

namespace movra::gauge {

// One reading the operator took (F9, a foot pedal, the panel's button).
struct TakenReading {
  std::uint64_t number = 0;            // 1, 2, ... since the list was cleared
  WallTime time;                       // the reading's own time, shown as local time
  double value = 0;                    // display units, shown as "%f"
  std::optional<Judgement> judgement;  // none when no limit was set
};

// The list the panel shows and the files and the clipboard get. The window's
// thread alone uses it.
class TakenReadings {
 public:
  // Adds the current reading and returns its row. Only a reading that is
  // current may be taken: the caller never takes one gone stale (its key
  // then beeps instead), nor the time-out marker.
  TakenReading Take(WallTime time, double value, std::optional<Judgement> judgement);
  // Empties the list; the next reading taken is number 1 again.
  void Clear();
  const std::vector<TakenReading>& rows() const { return m_rows; }

 private:
  std::vector<TakenReading> m_rows;
  std::uint64_t m_next = 1;
};

// A row's four cells, as the list, the file and the clipboard show them:
// "3", "2026-12-22T14:03:07.250+08:00", "10.012000", "within" (or "").
std::array<std::string, 4> CellsOf(const TakenReading& row);

// CSV: UTF-8 (all ASCII), the header line "number,time,value,judgement",
// one line per row, lines ending in CR LF as the record files' do, a point
// as the decimal separator whatever the locale.
std::string CsvText(std::span<const TakenReading> rows);
// The same lines with tabs between the cells, for a spreadsheet's paste.
std::string TabSeparatedText(std::span<const TakenReading> rows);
// CsvText into path through WriteWholeFile: all of it or, with the reason in
// *error, nothing.
bool SaveCsv(const std::string& path, std::span<const TakenReading> rows, std::string* error = nullptr);

}  // namespace movra::gauge
