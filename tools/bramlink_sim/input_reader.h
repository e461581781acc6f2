// Standard input read on a thread of its own, so that the poll loop never
// blocks on it: the loop takes whole lines whenever it comes by.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_INPUT_READER_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_INPUT_READER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovrel {
namespace sim {

class InputReader {
 public:
  /// Reads up to `size` bytes into `buffer`; 0 at the end of the input or
  /// on an error, which both end it.
  using ReadFunction =
      std::function<std::size_t(char* buffer, std::size_t size)>;

  /// Starts the thread. It is never joined: it may sit in a read that only
  /// the end of the process ends, and it keeps what it shares alive itself.
  explicit InputReader(ReadFunction read);

  /// Moves the lines read so far (line ends removed) into `lines`. `ended`
  /// turns true once the input has ended and every line has been taken.
  void Take(std::vector<std::string>* lines, bool* ended);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_INPUT_READER_H_
