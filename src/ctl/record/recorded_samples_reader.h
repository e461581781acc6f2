// The recording's looks for the live view's graphs: the database opened
// read-only at each read, beside a running recorder (a write-ahead log's
// reader takes no lock the recorder waits for).
#ifndef KOVREL_CTL_RECORD_RECORDED_SAMPLES_READER_H_
#define KOVREL_CTL_RECORD_RECORDED_SAMPLES_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ctl/recorded_samples.h"

namespace kovrel {

class RecordedSamplesReader : public RecordedSamplesSource {
 public:
  explicit RecordedSamplesReader(std::string file) : file_(std::move(file)) {}

  bool Read(const std::string& suffix, std::int64_t since, std::int64_t until,
            std::int64_t step, std::vector<RecordedSample>* samples,
            std::string* error) override;

 private:
  std::string file_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_RECORDED_SAMPLES_READER_H_
