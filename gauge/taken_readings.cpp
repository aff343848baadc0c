// SPDX-License-Identifier: GPL-3.0-or-later
#include "taken_readings.h"

#include "number_text.h"
#include "whole_file.h"

namespace movra::gauge {
namespace {

// Numbers the readings as they are taken and turns rows into text. CsvText and TabSeparatedText
// differ only in the separator they hand to Lines, which writes this header and then the cells
// CellsOf gives for each row, so the order here has to match the order there.
constexpr std::array<const char*, 4> kHeader{"number", "time", "value", "judgement"};

// No cell holds the separator, a quote or a line end, so none is quoted.
std::string Lines(std::span<const TakenReading> rows, char separator) {
  std::string text;
  text.reserve((rows.size() + 1) * 56);  // a row is some 50 characters
  auto line = [&](const auto& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += separator;
      text += cells[i];
    }
    text += "\r\n";
  };
  line(kHeader);
  for (const TakenReading& row : rows) line(CellsOf(row));
  return text;
}

}  // namespace

TakenReading TakenReadings::Take(WallTime time, double value, std::optional<Judgement> judgement) {
  // The counter is read before it goes up, so the first row after Clear is 1 and the next 2. The
  // row is returned as a copy, which stays valid when the vector grows.
  return m_rows.emplace_back(TakenReading{m_next++, time, value, judgement});
}

void TakenReadings::Clear() {
  m_rows.clear();
  m_next = 1;
}

std::array<std::string, 4> CellsOf(const TakenReading& row) {
  return {std::to_string(row.number), LocalTimeText(row.time), FormatFixed(row.value),
          row.judgement ? JudgementName(*row.judgement) : ""};
}

std::string CsvText(std::span<const TakenReading> rows) { return Lines(rows, ','); }

std::string TabSeparatedText(std::span<const TakenReading> rows) { return Lines(rows, '\t'); }

bool SaveCsv(const std::string& path, std::span<const TakenReading> rows, std::string* error) {
  return WriteWholeFile(path, CsvText(rows), error);
}

}  // namespace movra::gauge
