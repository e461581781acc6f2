/*
 * Turns recorded looks into the samples of a graph, at most one for each step, over a store opened
 * for the one call.
 */
#include "ctl/record/recorded_samples_reader.h"

#include <cstddef>
#include <optional>

#include "ctl/record/read_recording.h"

namespace kovrel {

bool RecordedSamplesReader::Read(const std::string& suffix, std::int64_t since,
                                 std::int64_t until, std::int64_t step,
                                 std::vector<RecordedSample>* samples,
                                 std::string* error) {
  samples->clear();
  const bool read = ReadRecording(file_, error, [&](RecordStore& store) {
    const std::optional<std::int64_t> id = store.FindInstance(suffix);
    // A name never recorded is no fault: the read succeeds with an empty list.
    if (!id) return;
    store.ForEachLastLook(*id, since, until, step, [&](const Sample& look) {
      using B = InterfaceBlock;
      RecordedSample sample;
      sample.Time = look.Time;
      sample.State = look.State;
      // Without a host up, speeds and signal keep the sample's defaults.
      if (IsUp(look.State)) {
        sample.UpSpeed = look.Unsigned(offsetof(B, UpSpeed));
        sample.DownSpeed = look.Unsigned(offsetof(B, DownSpeed));
        sample.SignalPercent = static_cast<std::uint8_t>(
            look.Unsigned(offsetof(B, SignalPercent)));
      }
      samples->push_back(sample);
    });
  });
  // A fault may come after some samples were added; a failed read hands none of them on.
  if (!read) samples->clear();
  return read;
}

}  // namespace kovrel
