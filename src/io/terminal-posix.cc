#include "io/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "io/byte_stream.h"
#include "io/system_error.h"

namespace kovrel {
namespace {

// The handlers only write the signal's number into a pipe that Wait polls
// beside the terminal: a signal wakes the wait, and nothing but a write
// happens inside the handler.
int g_wake_pipe[2] = {-1, -1};

void OnSignal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  ssize_t ignored = write(g_wake_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

constexpr int HandledSignals[] = {SIGTERM,  SIGHUP,  SIGINT, SIGQUIT,
                                  SIGWINCH, SIGTSTP, SIGCONT};
constexpr int StopIndex = 5;  // SIGTSTP's place above
constexpr int HandledCount = sizeof HandledSignals / sizeof HandledSignals[0];

class PosixTerminal : public Terminal {
 public:
  PosixTerminal(const termios& original, const termios& raw)
      : original_(original), raw_(raw) {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < HandledCount; ++i) {
      sigaction(HandledSignals[i], nullptr, &previous_[i]);
      // A signal the process was started to ignore stays ignored.
      if (previous_[i].sa_handler == SIG_IGN && HandledSignals[i] != SIGWINCH &&
          HandledSignals[i] != SIGCONT) {
        continue;
      }
      sigaction(HandledSignals[i], &action, nullptr);
    }
  }

  ~PosixTerminal() override {
    // A closed terminal refuses this; there is nothing to give back then.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &original_);
    for (int i = 0; i < HandledCount; ++i) {
      sigaction(HandledSignals[i], &previous_[i], nullptr);
    }
    close(g_wake_pipe[0]);
    close(g_wake_pipe[1]);
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }

  TerminalSize Size() override {
    winsize size = {};
    TerminalSize result;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
      result.Columns = size.ws_col;
      result.Rows = size.ws_row;
    }
    return result;
  }

  void Write(const std::string& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written =
          write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0)
        throw StreamError("Write error", SystemErrorText(errno));
      done += static_cast<std::size_t>(written);
    }
  }

  TerminalEvent Wait(unsigned milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(milliseconds);
    TerminalEvent event;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - Clock::now())
                            .count();
      pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0},
                           {g_wake_pipe[0], POLLIN, 0}};
      const int ready = poll(watched, 2, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return event;  // Timeout
      if (watched[1].revents & POLLIN) {
        unsigned char signals[16];
        const ssize_t count = read(g_wake_pipe[0], signals, sizeof signals);
        for (ssize_t i = 0; i < count; ++i) {
          if (signals[i] == SIGWINCH) {
            event.What = TerminalEvent::Resized;
          } else if (signals[i] == SIGTSTP) {
            event.What = TerminalEvent::Suspend;
            return event;
          } else if (signals[i] == SIGCONT) {
            // A stop we could not see (SIGSTOP) may have let the shell set
            // its own modes.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_);
            event.What = TerminalEvent::Resumed;
            return event;
          } else {
            event.What = TerminalEvent::Ended;
            event.Signal = signals[i];
            return event;
          }
        }
        if (event.What == TerminalEvent::Resized) return event;
      }
      if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {  // the terminal has gone
          event.What = TerminalEvent::Ended;
          return event;
        }
        pending_.append(buffer, static_cast<std::size_t>(count));
        event.Keys = DecodeKeys(&pending_);
        if (!event.Keys.empty()) {
          event.What = TerminalEvent::KeysPressed;
          return event;
        }
      }
      if (left <= 0) return event;
    }
  }

  bool Suspend() override {
    if (previous_[StopIndex].sa_handler == SIG_IGN) return false;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &original_);
    struct sigaction stop = {}, ours = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    // Stops here until SIGCONT; in an orphaned process group, which no
    // shell would continue, the system drops the signal instead.
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_);
    return true;
  }

 private:
  termios original_;
  termios raw_;
  struct sigaction previous_[HandledCount] = {};
  std::string pending_;
};

}  // namespace

std::unique_ptr<Terminal> OpenTerminal(std::string* error) {
  termios original;
  if (!isatty(STDOUT_FILENO) || !isatty(STDIN_FILENO) ||
      tcgetattr(STDIN_FILENO, &original) != 0) {
    *error = "standard input and output must be a terminal";
    return nullptr;
  }
  if (pipe(g_wake_pipe) != 0) {
    *error = "cannot make a pipe: " + SystemErrorText(errno);
    return nullptr;
  }
  for (int end : g_wake_pipe) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, O_NONBLOCK);
  }
  termios raw = original;
  raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
    *error = "cannot set the terminal's modes: " + SystemErrorText(errno);
    close(g_wake_pipe[0]);
    close(g_wake_pipe[1]);
    return nullptr;
  }
  return std::unique_ptr<Terminal>(new PosixTerminal(original, raw));
}

bool TerminalIsDumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool TerminalHasColours() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace kovrel
