#include "ctl/serve/http_fields.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(HttpFieldsTest, AbsoluteFormTargetsBecomeTheirPath) {
  const struct {
    const char* target;
    const char* origin;
  } cases[] = {
      {"/metrics?x=1", "/metrics?x=1"},
      {"http://127.0.0.1/metrics", "/metrics"},
      {"HTTP://127.0.0.1:19984/metrics?a=b", "/metrics?a=b"},
      {"https://[::1]:9/", "/"},
      {"http://host", "/"},
      {"http://host?x", "/?x"},
      {"ftp://host/metrics", "ftp://host/metrics"},
      {"*", "*"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OriginForm(c.target), c.origin);
}

TEST(HttpFieldsTest, WeightsComeFromTheMostSpecificEntry) {
  const struct {
    const char* header;
    unsigned gzip;  // weight of gzip, falling back to *
  } cases[] = {
      {"", 0},
      {"gzip", 1000},
      {"GZIP;q=0.5, deflate", 500},
      {"gzip;q=0", 0},
      {"gzip;q=0.000, *", 0},  // named and refused: the wildcard is no way in
      {"deflate, *;q=0.1", 100},
      {"gzip;q=1.5", 0},     // not a weight: the entry is left out
      {"gzip;q=0.1234", 0},  // four decimals
      {"gzip ; q=0.25 , br", 250},
      {"br, gzip;q=0.3, gzip;q=0.7", 700},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WeightOf(WeightedList(c.header), {"gzip", "*"}), c.gzip)
        << c.header;
  }
}

}  // namespace
}  // namespace kovrel
