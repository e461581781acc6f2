#include "ctl/record/recorded_samples_reader.h"

#include <cstddef>
#include <memory>

#include "ctl/record/record_commands.h"
#include "ctl/record/record_store.h"

namespace kovrel {

bool RecordedSamplesReader::Read(const std::string& suffix, std::int64_t since,
                                 std::int64_t until, std::int64_t step,
                                 std::vector<RecordedSample>* samples,
                                 std::string* error) {
  samples->clear();
  try {
    // The view waits a second at most for a recorder's transaction.
    const std::unique_ptr<RecordStore> store =
        RecordStore::OpenForReading(file_, 1000);
    const std::optional<std::int64_t> id = store->FindInstance(suffix);
    if (!id) return true;
    store->ForEachLastLook(*id, since, until, step, [&](const Sample& look) {
      using B = InterfaceBlock;
      RecordedSample sample;
      sample.Time = look.Time;
      sample.State = look.State;
      if (IsUp(look.State)) {
        sample.UpSpeed = look.Unsigned(offsetof(B, UpSpeed));
        sample.DownSpeed = look.Unsigned(offsetof(B, DownSpeed));
        sample.SignalPercent = static_cast<std::uint8_t>(
            look.Unsigned(offsetof(B, SignalPercent)));
      }
      samples->push_back(sample);
    });
    return true;
  } catch (const DatabaseError& fault) {
    samples->clear();
    DatabaseFailure(fault, file_, false, error);
    return false;
  }
}

}  // namespace kovrel
