// The block in Prometheus' terms: counters with _total in base units, gauges,
// a state set for the radio mode and stable info series, written as the
// Prometheus text format or as OpenMetrics from one table.
#ifndef KOVREL_CTL_METRICS_H_
#define KOVREL_CTL_METRICS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ctl/stat_record.h"

namespace kovrel {

enum class Exposition {
  Prometheus,   // text format 0.0.4: what textfile collectors read
  OpenMetrics,  // 1.0.0: units and counter families, for direct scrapes
};

enum class MetricKind { Counter, Gauge };

/// How a field's raw number becomes the metric's base unit.
enum class MetricScale { Same, Thousand, Sixty, Hundredth };

/// One metric taken from one number field of the block.
struct BlockMetric {
  std::size_t Offset;  // the field's: offsetof(InterfaceBlock, ...)
  const char* Name;    // the family's name; a counter's samples add _total
  MetricKind Kind;
  MetricScale Scale;
  const char* Unit;  // the OpenMetrics unit, last in the name; or empty
  const char* Help;
};

constexpr std::size_t BlockMetricCount = 9;
extern const std::array<BlockMetric, BlockMetricCount> BlockMetrics;

/// The raw value in the metric's unit, as exact decimal text.
std::string ScaledValueText(int64_t raw, MetricScale scale);

/// Every instance's series, families in a fixed order. `bramlink_up` is
/// there for every reading; the rest only for readings that are up. Cell
/// identity goes into `bramlink_cell_info` only when `cell_labels` is set.
std::string FormatMetrics(const std::vector<StatRecord>& records,
                          Exposition exposition, bool cell_labels);

}  // namespace kovrel

#endif  // KOVREL_CTL_METRICS_H_
