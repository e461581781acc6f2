/*
 * Checks the choice of exposition against a table of Accept headers, then the Content-Type given
 * for each choice. The rows cover an empty header, wildcards, letter case, zero weights, ties and
 * a weight out of range. Each row stands alone, as the function under test takes nothing but the
 * header.
 */
#include "ctl/serve/exposition.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ExpositionTest, OpenMetricsOnlyWhenTheScraperAsksForIt) {
  const struct {
    const char* accept;
    Exposition exposition;
  } cases[] = {
      {"", Exposition::Prometheus},
      {"*/*", Exposition::Prometheus},
      {"text/plain;version=0.0.4", Exposition::Prometheus},
      // What Prometheus 2.x sends.
      {"application/openmetrics-text;version=1.0.0,application/"
       "openmetrics-text;version=0.0.1;q=0.75,text/plain;version=0.0.4;q=0.5,"
       "*/*;q=0.1",
       Exposition::OpenMetrics},
      {"Application/OpenMetrics-Text; q=0.3", Exposition::OpenMetrics},
      {"application/openmetrics-text;q=0", Exposition::Prometheus},
      {"application/openmetrics-text; q=0.0, text/plain",
       Exposition::Prometheus},
      {"application/openmetrics-textual", Exposition::Prometheus},
      // Weights decide, whatever the order.
      {"text/plain;q=1, application/openmetrics-text;q=0.001",
       Exposition::Prometheus},
      {"text/*;q=0.2, application/openmetrics-text;q=0.3",
       Exposition::OpenMetrics},
      {"*/*, application/openmetrics-text;q=0.9", Exposition::Prometheus},
      {"application/openmetrics-text, text/plain", Exposition::OpenMetrics},
      {"application/openmetrics-text;q=2", Exposition::Prometheus},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpositionForAccept(c.accept), c.exposition) << c.accept;
  }
  // Only a part is compared, so the charset is not checked here.
  EXPECT_TRUE(Has(ExpositionContentType(Exposition::OpenMetrics),
                  "application/openmetrics-text; version=1.0.0"));
  EXPECT_TRUE(Has(ExpositionContentType(Exposition::Prometheus),
                  "text/plain; version=0.0.4"));
}

}  // namespace
}  // namespace kovrel
