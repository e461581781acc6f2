#include "ctl/textfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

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

TEST_F(TextfileTest, AReaderSeesTheOldFileOrTheNewOneNeverAPart) {
  // Two versions of different lengths, long enough that writing one takes
  // many reads' time: a file written in place shows empty or cut here.
  const std::string versions[] = {std::string(256 * 1024, 'a') + "\n",
                                  std::string(64 * 1024, 'b') + "\n"};
  const fs::path target = dir_ / "bramlink.prom";
  std::string error;
  ASSERT_TRUE(ReplaceFile(target.string(), versions[0], &error)) << error;
  std::atomic<bool> done{false};
  std::vector<std::string> seen_cut;
  std::thread reader([&] {
    while (!done && seen_cut.size() < 3) {
      // Windows may refuse the open while the name is being replaced: a
      // reader then sees no file this once, never a part of one.
      std::ifstream in(target, std::ios::binary);
      if (!in) continue;
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      if (text != versions[0] && text != versions[1]) {
        seen_cut.push_back(std::to_string(text.size()) + " bytes");
      }
    }
  });
  bool replaced = false;
  for (int i = 1; i <= 100; ++i) {
    // Windows will not rename over a file while a reader has it open; the
    // old one then stays whole, which the reader checks as any other.
    replaced |= ReplaceFile(target.string(), versions[i % 2], &error);
  }
  done = true;
  reader.join();
  EXPECT_EQ(seen_cut, std::vector<std::string>());
  EXPECT_TRUE(replaced) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"bramlink.prom"});
}

}  // namespace
}  // namespace kovrel
