// The block in Prometheus' terms: counters with _total in base units, gauges,
// a state set for the radio mode and stable info series, written as the
// Prometheus text format or as OpenMetrics from one table.
#ifndef KOVREL_CTL_METRICS_H_
#define KOVREL_CTL_METRICS_H_

#include <string>
#include <vector>

#include "ctl/stat_record.h"

namespace kovrel {

enum class Exposition {
  Prometheus,   // text format 0.0.4: what textfile collectors read
  OpenMetrics,  // 1.0.0: units and counter families, for direct scrapes
};

/// What an exporter says of itself, after the instances' series.
struct ExporterSelf {
  std::string Version;       // kovrelctl_build_info's label
  double ScrapeSeconds = 0;  // this scrape's reading of every instance
  unsigned long long ScrapeErrors = 0;  // readings that failed, since start
};

/// Every instance's series, families in a fixed order. `bramlink_up` is
/// there for every reading; the rest only for readings that are up. Cell
/// identity goes into `bramlink_cell_info` only when `cell_labels` is set.
/// An exporter adds its own series (`self`).
std::string FormatMetrics(const std::vector<StatRecord>& records,
                          Exposition exposition, bool cell_labels,
                          const ExporterSelf* self = nullptr);

}  // namespace kovrel

#endif  // KOVREL_CTL_METRICS_H_
