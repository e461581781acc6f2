// What the recorder's tests share: looks built field by field, and a
// database file of its own per test, removed with the test.
#ifndef KOVREL_CTL_RECORD_RECORD_TEST_SUPPORT_H_
#define KOVREL_CTL_RECORD_RECORD_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ctl/record/recorder.h"
#include "ctl/record/sample.h"

namespace kovrel {

/// A look of a host that is up and online, with the fields a test changes.
struct LookBuilder {
  Sample Look;

  explicit LookBuilder(std::int64_t time,
                       RecordedState state = RecordedState::Up) {
    Look.Time = time;
    Look.State = state;
    Number(offsetof(InterfaceBlock, NetworkMode), 2);
    Number(offsetof(InterfaceBlock, SignalDbm), -75);
    Text(offsetof(InterfaceBlock, NetworkName), "Demo");
    Text(offsetof(InterfaceBlock, Plmn), "26201");
    Text(offsetof(InterfaceBlock, Lac), "1A2B");
    Text(offsetof(InterfaceBlock, CellId), "3C4D");
    Text(offsetof(InterfaceBlock, Message), "Connected");
  }
  LookBuilder& Number(std::size_t offset, std::int64_t value) {
    Look.Fields.Numbers[FieldIndex(*FieldAt(offset))] = value;
    return *this;
  }
  LookBuilder& Text(std::size_t offset, const std::string& value) {
    Look.Fields.Texts[FieldIndex(*FieldAt(offset))] = value;
    return *this;
  }
  LookBuilder& Volume(std::uint32_t kb) {
    return Number(offsetof(InterfaceBlock, TotalVolumeKB), kb);
  }
  LookBuilder& Online(std::uint32_t seconds) {
    return Number(offsetof(InterfaceBlock, OnlineSeconds), seconds);
  }
  /// Off line for `seconds`: no radio mode, no online time.
  LookBuilder& Offline(std::uint32_t seconds) {
    Number(offsetof(InterfaceBlock, NetworkMode), 0);
    Number(offsetof(InterfaceBlock, OnlineSeconds), 0);
    return Number(offsetof(InterfaceBlock, OfflineSeconds), seconds);
  }
  operator Sample() const { return Look; }
};

/// Looks at scripted instances: each round gives what the test set last.
class ScriptSampler : public InstanceSampler {
 public:
  std::map<std::string, Sample> Now;
  std::vector<std::string> Suffixes() override {
    std::vector<std::string> suffixes;
    for (const auto& entry : Now) suffixes.push_back(entry.first);
    return suffixes;
  }
  Sample Look(const std::string& suffix) override { return Now.at(suffix); }
};

/// A folder of the test's own under the system's temporary one.
class TempFolder {
 public:
  TempFolder() {
    const testing::TestInfo* test =
        testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (std::string("kovrel-record-") + test->test_suite_name() + "-" +
             test->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const {
    return (path_ / name).u8string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_RECORD_TEST_SUPPORT_H_
