#include "input_reader.h"

#include <mutex>
#include <thread>
#include <utility>

#include "sim_text.h"

namespace kovrel {
namespace sim {

struct InputReader::Shared {
  std::mutex lock;
  std::vector<std::string> lines;
  bool ended = false;
};

InputReader::InputReader(ReadFunction read)
    : shared_(std::make_shared<Shared>()) {
  std::thread([read = std::move(read), shared = shared_] {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const std::size_t got = read(buffer, sizeof buffer);
      std::vector<std::string> lines;
      if (got > 0) {
        SplitLines(&pending, buffer, got, &lines);
      } else {
        FlushLines(&pending, &lines);
      }
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->lines.insert(shared->lines.end(), lines.begin(), lines.end());
      if (got == 0) {
        shared->ended = true;
        return;
      }
    }
  }).detach();
}

void InputReader::Take(std::vector<std::string>* lines, bool* ended) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  lines->swap(shared_->lines);
  shared_->lines.clear();
  *ended = shared_->ended && lines->empty();
}

}  // namespace sim
}  // namespace kovrel
