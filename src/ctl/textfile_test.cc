#include "ctl/textfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ctl/instances.h"

namespace kovrel {
namespace {

namespace fs = std::filesystem;

class TextfileTest : public ::testing::Test {
 protected:
  TextfileTest()
      : dir_(fs::temp_directory_path() /
             ("kovrel-textfile-" + std::to_string(CurrentProcessId()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~TextfileTest() override { fs::remove_all(dir_); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(TextfileTest, ReplacesTheFileAndLeavesNothingBeside) {
  const fs::path target = dir_ / "bramlink.prom";
  std::string error;
  ASSERT_TRUE(ReplaceFile(target.string(), "first\n", &error)) << error;
  ASSERT_TRUE(ReplaceFile(target.string(), "second\r\n", &error)) << error;
  EXPECT_EQ(Read(target), "second\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"bramlink.prom"});
}

TEST_F(TextfileTest, AFailureKeepsTheOldFileAndRemovesTheTemporaryOne) {
  // The target is a folder with something in it: the rename must fail.
  fs::create_directories(dir_ / "taken.prom" / "inside");
  std::string error;
  EXPECT_FALSE(ReplaceFile((dir_ / "taken.prom").string(), "x", &error));
  EXPECT_NE(error.find("taken.prom"), std::string::npos) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"taken.prom"});

  error.clear();
  EXPECT_FALSE(
      ReplaceFile((dir_ / "missing" / "b.prom").string(), "x", &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"taken.prom"});
}

}  // namespace
}  // namespace kovrel
