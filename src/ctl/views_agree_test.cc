// stat, check, list, serve and top tell one story about an instance: each
// case below is looked at by all of them.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "ctl/cli.h"
#include "ctl/commands.h"
#include "ctl/exit_code.h"
#include "ctl/metrics.h"
#include "ctl/serve/scraper.h"
#include "ctl/top/top_reading.h"
#include "testing/doubles.h"
#include "testing/sample_block.h"

namespace kovrel {
namespace {

const char* const Name = "Global\\BRAMLINK_IO7";

void Live(FakeMapping& mapping) { mapping.AddAll(Name).block = SampleBlock(); }

struct Case {
  const char* What;
  std::function<void(FakeMapping&)> Before;  // what the first look meets
  std::function<void(FakeMapping&)> Then;    // changed before a second look
  const char* Once;      // the state a single look tells (stat, check, list)
  int Code;              // their exit code
  const char* Followed;  // what serve and top tell at their second look
};

class ViewsAgreeTest : public ::testing::TestWithParam<Case> {
 protected:
  ViewsAgreeTest() {
    system_.Output = &output_;
    system_.Error = [](const std::string&) {};
    system_.Mapping = &mapping_;
    system_.Waiter = &waiter_;
    system_.Instances = [this](std::vector<InstanceObject>* found,
                               std::string*) {
      found->clear();
      if (mapping_.Has(Name)) {
        InstanceObject object;
        object.Name = Name;
        object.Suffix = "7";
        object.Global = true;
        found->push_back(object);
      }
      return true;
    };
  }

  /// A subcommand's JSON state and exit code.
  std::pair<std::string, int> Once(const char* subcommand) {
    output_.text.clear();
    std::vector<const char*> args = {"kovrelctl", subcommand, "--format",
                                     "json"};
    if (std::string(subcommand) != "list") {
      args.insert(args.end(), {"-i", " 7"});
    }
    const ParsedCommandLine parsed =
        ParseCommandLine(static_cast<int>(args.size()), args.data());
    const int code = RunCtl(parsed.Options, system_);
    auto json = nlohmann::json::parse(output_.text);
    if (json.is_array()) {
      if (json.empty()) return {"(not listed)", code};
      json = json[0];
    }
    return {json["state"].get<std::string>(), code};
  }

  StringSink output_;
  FakeMapping mapping_;
  FakeWaiter waiter_;
  CtlSystem system_;
};

TEST_P(ViewsAgreeTest, EveryViewTellsTheSameState) {
  const Case& c = GetParam();
  c.Before(mapping_);
  for (const char* subcommand : {"stat", "check", "list"}) {
    const auto [state, code] = Once(subcommand);
    // list shows only what is there; what is not is not listed.
    if (std::string(subcommand) == "list" && state == "(not listed)") {
      EXPECT_EQ(c.Code, ExitNoInstance) << subcommand;
      continue;
    }
    EXPECT_EQ(state, c.Once) << subcommand;
    if (std::string(subcommand) != "list") {
      EXPECT_EQ(code, c.Code) << subcommand;
    }
  }

  Scraper scraper(system_, {"7"});
  InstanceFollower top(mapping_, "7", ViewRights::AsGranted);
  std::string access;
  const auto now = Heartbeat::Clock::now();
  std::vector<StatRecord> scraped;
  std::string error;
  ASSERT_TRUE(scraper.ReadAll(&scraped, &error));
  ReadFrame(top, now, &access);
  if (c.Then) c.Then(mapping_);
  ASSERT_TRUE(scraper.ReadAll(&scraped, &error));
  const TopFrame frame = ReadFrame(top, now, &access);
  ASSERT_EQ(scraped.size(), 1u);
  EXPECT_STREQ(StateName(scraped[0].State), c.Followed) << "serve";
  EXPECT_STREQ(StateName(frame.State), c.Followed) << "top";
  const std::string metrics =
      FormatMetrics(scraped, Exposition::Prometheus, false);
  EXPECT_NE(
      metrics.find(std::string("bramlink_state=\"") + c.Followed + "\"} 1\n"),
      std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find(std::string("bramlink_up{suffix=\"7\"} ") +
                         (IsUp(scraped[0].State) ? "1" : "0")),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewsAgreeTest,
    ::testing::Values(
        Case{"live", Live, nullptr, "up", ExitSuccess, "up"},
        Case{"stopped", Live, [](FakeMapping& m) { m.Remove(Name); }, "up",
             ExitSuccess, "gone"},
        Case{"replaced", Live,
             [](FakeMapping& m) {
               m.Remove(Name);
               Live(m);
             },
             "up", ExitSuccess, "replaced"},
        Case{"never started", [](FakeMapping&) {}, nullptr, "absent",
             ExitNoInstance, "absent"},
        Case{"still all zero", [](FakeMapping& m) { m.AddAll(Name); }, nullptr,
             "starting", ExitNoInstance, "starting"},
        Case{"too small", [](FakeMapping& m) { m.AddAll(Name).size = 500; },
             nullptr, "unusable", ExitUnusable, "unusable"},
        Case{"not readable",
             [](FakeMapping& m) { m.Add(Name, {}).block = SampleBlock(); },
             nullptr, "access_denied", ExitAccessDenied, "access_denied"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (const char* c = info.param.What; *c; ++c) {
        if (*c != ' ') name += *c;
      }
      return name;
    });

}  // namespace
}  // namespace kovrel
