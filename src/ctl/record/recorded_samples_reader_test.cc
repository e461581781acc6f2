/*
 * Writes recordings with a real Recorder and reads them back through RecordedSamplesReader, which
 * opens the file itself. Each look's speed is set from its time, so a sample shows which look it
 * came from. The tests cover the window and its gaps, the thinning by step, an older schema, and
 * the faults told to the caller.
 */
#include "ctl/record/recorded_samples_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctl/record/record_store.h"
#include "ctl/record/record_test_support.h"
#include "ctl/record/recorder.h"

namespace kovrel {
namespace {

/// A look of a host that is up, moving `down` bytes a second.
Sample Moving(std::uint32_t down, std::uint8_t signal = 61) {
  // The two speeds differ by a factor of ten, so a mix-up of the fields would show: 1010 down
  // gives 101 up. The time 0 is replaced by the round's.
  return LookBuilder(0)
      .Number(offsetof(InterfaceBlock, DownSpeed), down)
      .Number(offsetof(InterfaceBlock, UpSpeed), down / 10)
      .Number(offsetof(InterfaceBlock, SignalPercent), signal);
}

/// A recorder over `file` whose rounds the test calls.
struct Recording {
  explicit Recording(const std::string& file)
      : store(RecordStore::OpenForWriting(file)),
        recorder(*store, sampler, utc, RecorderSettings(),
                 [](const std::string&) {}) {}
  // The order of these members matters: the recorder keeps references to the calendar, the sampler
  // and the store, so it is built after them and destroyed before them.
  FixedOffsetCalendar utc;
  ScriptSampler sampler;
  std::unique_ptr<RecordStore> store;
  Recorder recorder;
};

std::vector<std::int64_t> Times(const std::vector<RecordedSample>& samples) {
  std::vector<std::int64_t> times;
  for (const RecordedSample& sample : samples) times.push_back(sample.Time);
  return times;
}

TEST(RecordedSamplesReader, TheWindowOfItsOwnInstanceWithItsGapsAsTheyAre) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  {
    Recording recording(file);
    ScriptSampler& sampler = recording.sampler;
    // Every 10 s from 1000; no host at 1040; no recorder from 1060 to 1100.
    for (std::int64_t t = 1000; t <= 1120; t += 10) {
      if (t > 1050 && t < 1100) continue;
      sampler.Now["7"] = t == 1040 ? Sample(LookBuilder(0, InstanceState::Gone))
                                   : Moving(static_cast<std::uint32_t>(t));
      // A second instance whose name begins like the first. Its signal of 20 would give away a
      // look picked up from the wrong one.
      sampler.Now["70"] = Moving(5, 20);
      recording.recorder.Round(t);
    }
  }
  RecordedSamplesReader reader(file);
  std::vector<RecordedSample> samples;
  std::string error;
  // Looks are at least 10 s apart, so a step of one second drops none of them.
  ASSERT_TRUE(reader.Read("7", 1010, 1110, 1, &samples, &error)) << error;
  // Both ends included, nothing outside them, nothing made up in the gap.
  EXPECT_EQ(Times(samples), (std::vector<std::int64_t>{1010, 1020, 1030, 1040,
                                                       1050, 1100, 1110}));
  ASSERT_EQ(samples.size(), 7u);
  EXPECT_EQ(samples[0].State, InstanceState::Up);
  EXPECT_EQ(samples[0].DownSpeed, 1010u);
  EXPECT_EQ(samples[0].UpSpeed, 101u);
  EXPECT_EQ(samples[0].SignalPercent, 61);
  // The look at 1040 is kept as a sample of its own, with zeros for what a missing host cannot
  // tell.
  EXPECT_EQ(samples[3].State, InstanceState::Gone);
  EXPECT_EQ(samples[3].DownSpeed, 0u);
  EXPECT_EQ(samples[3].SignalPercent, 0);

  // A name the recording does not hold has no looks, and is no fault.
  EXPECT_TRUE(reader.Read("8", 0, 2000, 1, &samples, &error));
  EXPECT_TRUE(samples.empty());
}

TEST(RecordedSamplesReader, OfADenserRecordingTheLastLookOfEachStep) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  {
    Recording recording(file);
    // One look each second, from 990 to 1059; the first ten lie before the window read below.
    for (std::int64_t t = 990; t < 1060; ++t) {
      recording.sampler.Now["7"] = Moving(static_cast<std::uint32_t>(t));
      recording.recorder.Round(t);
    }
  }
  std::vector<RecordedSample> samples;
  std::string error;
  ASSERT_TRUE(
      RecordedSamplesReader(file).Read("7", 1000, 1059, 10, &samples, &error))
      << error;
  // Steps are counted back from the end: 1050 to 1059 is one, 1040 to 1049 the next, down to 1000
  // to 1009. Each gives its last look, not an average.
  EXPECT_EQ(Times(samples),
            (std::vector<std::int64_t>{1009, 1019, 1029, 1039, 1049, 1059}));
  EXPECT_EQ(samples.back().DownSpeed, 1059u);
}

TEST(RecordedSamplesReader, ReadsTheOlderSchemaAndSaysWhyItCannotRead) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  std::vector<RecordedSample> samples;
  std::string error;
  // Nothing has created the file yet, so the read fails and the text says there is no recording.
  EXPECT_FALSE(
      RecordedSamplesReader(file).Read("7", 0, 2000, 1, &samples, &error));
  EXPECT_NE(error.find("no recording at"), std::string::npos) << error;
  {
    Recording recording(file);
    recording.sampler.Now["7"] = Moving(300);
    recording.recorder.Round(1000);
    // As a recorder of the first schema left it.
    recording.store->database().Execute(
        "DROP TABLE event_counts; PRAGMA user_version=1");
  }
  ASSERT_TRUE(
      RecordedSamplesReader(file).Read("7", 0, 2000, 1, &samples, &error))
      << error;
  EXPECT_EQ(Times(samples), std::vector<std::int64_t>{1000});
  {
    Database db(file, Database::Access::ReadWrite, 0);
    db.Execute("PRAGMA user_version=9");
  }
  // A leftover sample, to show that a failed read empties the caller's list too.
  samples.push_back(RecordedSample());
  EXPECT_FALSE(
      RecordedSamplesReader(file).Read("7", 0, 2000, 1, &samples, &error));
  EXPECT_TRUE(samples.empty());
  EXPECT_NE(error.find("newer kovrelctl"), std::string::npos) << error;
}

}  // namespace
}  // namespace kovrel
