#include "replay.h"

#include <cstdio>
#include <cstdlib>

#include "host/field_table.h"
#include "io/code_page.h"
#include "sim_text.h"

namespace kovrel {
namespace sim {
namespace {

/// The cells of one CSV record starting at `at`; moves `at` past its line
/// end. Quoted cells may hold separators, doubled quotes and line ends.
std::vector<std::string> ReadRecord(const std::string& csv, std::size_t* at) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  std::size_t i = *at;
  for (; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else if (c == '\n') {
      ++i;
      break;
    } else if (c != '\r') {
      cells.back() += c;
    }
  }
  *at = i;
  return cells;
}

/// "2026-12-18T00:28:04.000Z" as seconds since 1970; false otherwise.
bool ParseUtc(const std::string& text, double* seconds) {
  int y, mo, d, h, mi;
  double s;
  char zone = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf%c", &y, &mo, &d, &h, &mi,
                  &s, &zone) != 7 ||
      zone != 'Z') {
    return false;
  }
  // Days from the civil date (proleptic Gregorian).
  const long long yy = y - (mo <= 2);
  const long long era = (yy >= 0 ? yy : yy - 399) / 400;
  const long long yoe = yy - era * 400;
  const long long doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 719468;
  *seconds = static_cast<double>(days * 86400 + h * 3600 + mi * 60) + s;
  return true;
}

/// "total_volume_kb" names TotalVolumeKB: the same letters, any case.
const BlockField* FieldOfKey(const std::string& key) {
  std::string letters;
  for (char c : key) {
    if (c != '_') letters += c;
  }
  const BlockField* field = FindField(letters);
  return field != nullptr && !field->Exchange ? field : nullptr;
}

}  // namespace

bool ParseReplay(const std::string& csv, std::vector<ReplayStep>* steps,
                 std::string* err) {
  std::size_t at = 0;
  const std::vector<std::string> header = ReadRecord(csv, &at);
  int time_column = -1, state_column = -1;
  std::vector<const BlockField*> fields(header.size(), nullptr);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "time") time_column = static_cast<int>(i);
    if (header[i] == "state") state_column = static_cast<int>(i);
    fields[i] = FieldOfKey(header[i]);
  }
  if (time_column < 0 || state_column < 0) {
    *err = "no time and state columns: not a kovrelctl history CSV export";
    return false;
  }
  double first = 0;
  bool any = false;
  for (int line = 2; at < csv.size(); ++line) {
    const std::vector<std::string> cells = ReadRecord(csv, &at);
    if (cells.size() == 1 && cells[0].empty()) continue;
    if (cells.size() != header.size()) {
      *err = "line " + std::to_string(line) + " has " +
             std::to_string(cells.size()) + " cells, the header " +
             std::to_string(header.size());
      return false;
    }
    double time = 0;
    if (!ParseUtc(cells[time_column], &time)) {
      *err = "line " + std::to_string(line) +
             ": not a time: " + cells[time_column];
      return false;
    }
    if (!any) first = time;
    any = true;
    const std::string& state = cells[state_column];
    if (state != "up" && state != "stalled" && state != "replaced") continue;
    ReplayStep step;
    step.AtSeconds = time - first;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (fields[i] == nullptr) continue;
      std::string value = cells[i];
      if (fields[i]->Kind == FieldKind::Text) {
        std::string bytes;
        if (Utf8ToCp1252(value, &bytes)) value = bytes;
        // As --set takes a text, escapes and all.
        value = EscapeBytes(value);
      }
      BlockEdit edit;
      if (!ParseFieldSetting(std::string(fields[i]->Name) + "=" + value, &edit,
                             err)) {
        *err = "line " + std::to_string(line) + ": " + *err;
        return false;
      }
      step.Edits.push_back(edit);
    }
    steps->push_back(std::move(step));
  }
  return true;
}

std::vector<const ReplayStep*> Replay::Due(double elapsed) {
  std::vector<const ReplayStep*> due;
  while (next_ < steps_.size() && steps_[next_].AtSeconds / speed_ <= elapsed) {
    due.push_back(&steps_[next_++]);
  }
  return due;
}

}  // namespace sim
}  // namespace kovrel
