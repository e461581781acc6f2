// How events and recorded looks are printed: events as text lines or JSON
// objects, looks as CSV rows or JSON objects. The CSV's header names the
// block's fields as the JSON keys do, so bramlink-sim --replay reads either.
#ifndef KOVREL_CTL_RECORD_RECORD_FORMATS_H_
#define KOVREL_CTL_RECORD_RECORD_FORMATS_H_

#include <cstdint>
#include <string>

#include "ctl/record/record_store.h"
#include "ctl/record/sample.h"

namespace kovrel {

/// "2026-12-17 11:00:05" in local time.
std::string LocalTimeText(std::int64_t time);
/// "2026-12-17T10:00:05.000Z".
std::string UtcTimeText(std::int64_t time);

/// One line: local time, instance, kind, and "before -> after" where the
/// kind has them; control characters escaped.
std::string FormatEventText(const StoredEvent& event);
/// One JSON object on one line.
std::string FormatEventJson(const StoredEvent& event);

/// The CSV header line: time, instance, state, consistent, every field.
std::string HistoryCsvHeader();
/// One CSV line; the fields are empty where the look has none.
std::string FormatLookCsv(const std::string& instance, const Sample& look);
/// One JSON object on one line; the fields only where the look has them.
std::string FormatLookJson(const std::string& instance, const Sample& look);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_RECORD_FORMATS_H_
