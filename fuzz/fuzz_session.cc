// A whole console session against an in-memory block, fake mappings, a fake
// reply waiter and fuzzed standard input. Checks that the session writes
// nothing in the block outside Command and Reply (and exactly what the relay
// rules say inside them), never reads the ranges it does not use, prints no
// byte from outside the printed fields, and that its transcript is exactly
// what the loop's rules give.
//
// Input (FuzzedDataProvider): the access mode and attach variant, the
// output kind, the decimal separator, the instance argument, the waiter's
// plan, the block's bytes, the cuts of standard input, then standard input.
//
// Every byte the console must never print (unused ranges, Command, the
// initial Reply, text behind a field's NUL) is set to kMarker, and kMarker
// is mapped away from everything it may print, so any kMarker in the output
// is a leak.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "console/command_loop.h"
#include "console/console_output.h"
#include "host/interface_block.h"
#include "reference_lines.h"
#include "testing/doubles.h"

namespace {

using kovrel_fuzz::Check;
using kovrel_fuzz::CheckNoMisuse;

using kovrel::InterfaceBlock;
using kovrel::InterfaceBlockSize;

constexpr unsigned char kMarker = 0xFE;
constexpr std::size_t kCommandOffset = offsetof(InterfaceBlock, Command);
constexpr std::size_t kReplyOffset = offsetof(InterfaceBlock, Reply);
const char kProgramName[] = "kovrel.exe";

std::string WithoutMarker(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) == kMarker)
      c = static_cast<char>(kMarker - 1);
  }
  return text;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

/// The text of a fixed field: up to the first NUL or the whole width.
std::string FieldText(const unsigned char* field, std::size_t width) {
  std::size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

enum class Mode { None = 0, Read = 1, Write = 2, All = 3 };

const char* ModeWord(Mode mode) {
  static const char* const kWords[] = {"NONE", "READ", "WRITE", "ALL"};
  return kWords[static_cast<int>(mode)];
}

/// The object refuses what it does not grant at the open, or opens with any
/// right and refuses at the map (the handle must then be closed again).
enum class Refusal { AtOpen, AtMap };

/// The rights an object grants under each mode.
std::vector<kovrel::MappingAccess> Granted(Mode mode) {
  using A = kovrel::MappingAccess;
  switch (mode) {
    case Mode::All:
      return {A::All, A::Write, A::Read};
    case Mode::Write:
      return {A::Write, A::Read};
    case Mode::Read:
      return {A::Read};
    default:
      return {};
  }
}

/// At most six tries and everything let go at the end; the fake notes a map
/// with another right than its open, or a second view, as misuse.
void CheckMappingCalls(const kovrel::FakeMapping& mapping) {
  CheckNoMisuse(mapping.misuse);
  Check(mapping.Released(), "handle or view still held at the end");
  int opens = 0;
  for (const std::string& call : mapping.log) {
    if (call.rfind("open ", 0) == 0) ++opens;
  }
  Check(opens <= 6, "more than six tries");
}

/// What the manager does for one waiting line.
struct WaitPlan {
  int polls = 0;        // sleeps that pass before the reply lands
  bool cancel = false;  // the user breaks the wait off instead
  std::string reply;    // all 600 bytes as the manager writes them
};

/// Plays the manager and the user during reply waits, plan by plan; once
/// the plans run out, every wait gets the reply "OK" at the first poll.
class PlannedWaiter : public kovrel::FakeWaiter {
 public:
  PlannedWaiter(const std::vector<WaitPlan>& plans, unsigned char* block)
      : plans_(plans) {
    on_sleep = [this, block](int sleeps) {
      const WaitPlan& plan = PlanFor(waits());
      Check(sleeps <= plan.polls + 1, "polled on after the reply");
      if (sleeps <= plan.polls) return true;
      if (plan.cancel) return false;
      std::memcpy(block + kReplyOffset, plan.reply.data(), kovrel::ReplySize);
      return true;
    };
  }

  static WaitPlan DefaultPlan() {
    WaitPlan plan;
    plan.reply.assign(kovrel::ReplySize, '\0');
    plan.reply.replace(0, 2, "OK");
    return plan;
  }

  const WaitPlan& PlanFor(std::size_t wait) const {
    static const WaitPlan kDefault = DefaultPlan();
    return wait < plans_.size() ? plans_[wait] : kDefault;
  }

  void End() override {
    Check(sleeps_in_wait() == PlanFor(waits()).polls + 1,
          "wait ended before the reply or the cancel");
    kovrel::FakeWaiter::End();
  }

  /// Waits ended so far; during a wait, the number of the current one.
  std::size_t waits() const { return static_cast<std::size_t>(ends); }

 private:
  const std::vector<WaitPlan>& plans_;
};

// --- The block ---------------------------------------------------------

struct TextField {
  std::size_t offset;
  std::size_t width;
};

const TextField kTextFields[] = {
    {offsetof(InterfaceBlock, NetworkName), 32},
    {offsetof(InterfaceBlock, Plmn), 7},
    {offsetof(InterfaceBlock, Lac), 5},
    {offsetof(InterfaceBlock, CellId), 5},
    {offsetof(InterfaceBlock, Message), 65},
    {offsetof(InterfaceBlock, MiniMessage), 49},
    {offsetof(InterfaceBlock, ErrorMessage), 33},
};

struct Range {
  std::size_t offset;
  std::size_t size;
};

/// Ranges the console must neither read nor write.
const Range kUnusedRanges[] = {{8, 12}, {151, 1}, {350, 34}};

void FillBlock(const std::string& bytes, unsigned char* block) {
  // Pad a short block with a byte that is neither NUL nor the marker, so
  // that a stray NUL written into a number field shows.
  std::memset(block, 'Z', InterfaceBlockSize);
  std::memcpy(block, bytes.data(), bytes.size());
  for (const Range& range : kUnusedRanges) {
    std::memset(block + range.offset, kMarker, range.size);
  }
  std::memset(block + kCommandOffset, kMarker, kovrel::CommandSize);
  std::memset(block + kReplyOffset, kMarker, kovrel::ReplySize);
  for (const TextField& field : kTextFields) {
    unsigned char* text = block + field.offset;
    std::size_t i = 0;
    for (; i < field.width && text[i] != 0; ++i) {
      if (text[i] == kMarker) text[i] = kMarker - 1;
    }
    for (++i; i < field.width; ++i) text[i] = kMarker;
  }
}

void PoisonUnusedRanges(unsigned char* block, bool poison) {
  for (const Range& range : kUnusedRanges) {
    if (poison) {
      ASAN_POISON_MEMORY_REGION(block + range.offset, range.size);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(block + range.offset, range.size);
    }
  }
}

// --- The expected transcript --------------------------------------------

template <typename T>
T Number(const unsigned char* block, std::size_t offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

std::string Rate(uint32_t bytes_per_second, char separator) {
  std::string text = std::to_string(bytes_per_second / 1000);
  const uint32_t rest = bytes_per_second % 1000;
  if (rest == 0) return text;
  std::string decimals = std::to_string(1000 + rest).substr(1);
  while (decimals.back() == '0') decimals.pop_back();
  return text + separator + decimals;
}

std::string Report(const unsigned char* b, char separator) {
  using B = InterfaceBlock;
  auto u32 = [&](std::size_t offset) {
    return std::to_string(Number<uint32_t>(b, offset));
  };
  auto text = [&](std::size_t offset, std::size_t width) {
    return FieldText(b + offset, width);
  };
  const uint16_t version = Number<uint16_t>(b, offsetof(B, ProgramVersion));
  const unsigned mode = b[offsetof(B, NetworkMode)];
  const char* mode_name = mode == 1 ? "GPRS" : mode == 2 ? "UMTS" : "unknown";
  const std::string lines[] = {
      "Laenge der Struktur: " + u32(offsetof(B, StructLength)),
      "Strukturversion    : " +
          std::to_string(Number<uint16_t>(b, offsetof(B, StructVersion))),
      "Programmversion    : " + std::to_string(version >> 8) + "." +
          std::to_string(version & 0xFF),
      "Prozesszaehler     : " + u32(offsetof(B, ProcessCounter)),
      "",
      "Summiertes Datenvolumen: " + u32(offsetof(B, TotalVolumeKB)) + " kBytes",
      "Summierte Onlinezeit   : " + u32(offsetof(B, TotalOnlineMinutes)) +
          " Minuten",
      "",
      "Aktuelle Onlinezeit        : " + u32(offsetof(B, OnlineSeconds)) +
          " Sekunden",
      "Aktuelle/Letzte Offlinezeit: " + u32(offsetof(B, OfflineSeconds)) +
          " Sekunden",
      "",
      "Upspeed  : " +
          Rate(Number<uint32_t>(b, offsetof(B, UpSpeed)), separator) +
          " kBytes/s",
      "Downspeed: " +
          Rate(Number<uint32_t>(b, offsetof(B, DownSpeed)), separator) +
          " kBytes/s",
      "",
      "Betriebsart  : " + std::to_string(mode) + " (" + mode_name + ")",
      "Signalstaerke: " + std::to_string(b[offsetof(B, SignalStrength)]) +
          " = " + std::to_string(b[offsetof(B, SignalPercent)]) + "% = " +
          std::to_string(Number<int16_t>(b, offsetof(B, SignalDbm))) + " DBM",
      "",
      "Netzname: " + text(offsetof(B, NetworkName), 32),
      "PLMN    : " + text(offsetof(B, Plmn), 7),
      "LAC     : " + text(offsetof(B, Lac), 5),
      "Cell-ID : " + text(offsetof(B, CellId), 5),
      "",
      "Meldung      : " + text(offsetof(B, Message), 65),
      "Mini-Meldung : " + text(offsetof(B, MiniMessage), 49),
      "Fehlermeldung: " + text(offsetof(B, ErrorMessage), 33),
  };
  std::string report;
  for (const std::string& line : lines) report += line + "\r\n";
  return report;
}

struct Expected {
  std::string transcript;
  std::vector<unsigned char> block;  // after the session
  std::size_t waits = 0;
};

/// Plays the session by the loop's and the relay's rules.
Expected Model(const std::vector<unsigned char>& initial, Mode mode,
               const std::string& suffix, char separator,
               const std::string& input, const PlannedWaiter& waiter) {
  Expected e;
  e.block = initial;
  std::string& out = e.transcript;
  auto line = [&out](const std::string& text) { out += text + "\r\n"; };
  line("Kovrel 1.4.5c [Bramlink 4.5 release (09.10.2008)]");
  line(
      "A console for the Bramlink connection manager, by the Kovrel "
      "developers.");
  line("");
  line("(compatible with Bramlink 4.1 to 4.5)");
  line("");
  line("Usage:");
  line(std::string("> ") + kProgramName + " [INSTANCE]");
  line("");
  line("");
  line("Instance   : " + suffix);
  line(std::string("Access Mode: ") + ModeWord(mode));
  line("");
  line("Commands available:");
  line("  QUIT - close application");
  if (mode != Mode::None) line("  STAT - print connection statistics");
  line("");

  const bool writable = mode == Mode::Write || mode == Mode::All;
  for (const std::string& typed : kovrel_fuzz::ReferenceLines(input)) {
    out += "> ";
    line("");
    if (Trimmed(typed).empty()) continue;
    const std::string lowered = Lowered(typed);
    if (lowered == "stat") {
      if (mode == Mode::None) {
        line("The execution has been denied.");
        line("You do not have READ access.");
      } else {
        out += Report(initial.data(), separator);
      }
    } else if (lowered != "quit") {
      if (!writable) {
        line("The execution has been denied.");
        line("You do not have WRITE access.");
      } else if (typed.size() >= kovrel::CommandSize) {
        line("The execution has been denied.");
        line("The command is longer than 99 bytes.");
      } else if (typed.find('\0') != std::string::npos) {
        line("The execution has been denied.");
        line("The command contains a NUL byte.");
      } else {
        unsigned char* reply = e.block.data() + kReplyOffset;
        std::memset(reply, 0, kovrel::ReplySize);
        std::memcpy(e.block.data() + kCommandOffset, typed.data(),
                    typed.size());
        e.block[kCommandOffset + typed.size()] = 0;
        if (typed[0] != ':') {
          line("");
        } else {
          const WaitPlan& plan = waiter.PlanFor(e.waits++);
          if (plan.cancel) {
            line("The wait for the reply has been cancelled.");
          } else {
            std::memcpy(reply, plan.reply.data(), kovrel::ReplySize);
            line(FieldText(reply, kovrel::ReplySize));
          }
        }
      }
    }
    line("");
    if (lowered == "quit") return e;
  }
  out += "> ";
  return e;
}

// --- Decoding the input -------------------------------------------------

std::vector<WaitPlan> DecodePlans(FuzzedDataProvider& in) {
  std::vector<WaitPlan> plans(in.ConsumeIntegralInRange<std::size_t>(0, 4));
  for (WaitPlan& plan : plans) {
    plan.polls = in.ConsumeIntegralInRange<int>(0, 3);
    plan.cancel = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    const std::size_t length =
        in.ConsumeIntegralInRange<std::size_t>(1, kovrel::ReplySize);
    std::string text = WithoutMarker(in.ConsumeBytesAsString(length));
    text.resize(length, 'r');
    if (text[0] == '\0') text[0] = 'r';  // the manager answers with text
    plan.reply = text;
    if (length < kovrel::ReplySize) {
      // Behind the reply's NUL: bytes that must never be printed.
      plan.reply += '\0';
      plan.reply.resize(kovrel::ReplySize, static_cast<char>(kMarker));
    }
    // Bytes of the text behind an inner NUL are not printed either, but
    // they came from the input; keep them free of the marker (done above).
  }
  return plans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Mode mode = static_cast<Mode>(in.ConsumeIntegralInRange<int>(0, 3));
  const bool global_name = in.ConsumeBool();
  const Refusal refusal = in.ConsumeBool() ? Refusal::AtMap : Refusal::AtOpen;
  const bool output_is_console = in.ConsumeBool();
  char separator = static_cast<char>(in.ConsumeIntegral<unsigned char>());
  if (static_cast<unsigned char>(separator) == kMarker) separator = ',';
  const std::size_t input_cut = in.ConsumeIntegralInRange<std::size_t>(1, 300);
  const std::string argument =
      WithoutMarker(in.ConsumeRandomLengthString(2048));
  const std::vector<WaitPlan> plans = DecodePlans(in);

  // The block sits alone in a heap allocation of its exact size, so that
  // ASan reports any touch past offset 983.
  unsigned char* block = new unsigned char[InterfaceBlockSize];
  FillBlock(in.ConsumeBytesAsString(
                in.ConsumeIntegralInRange<std::size_t>(0, InterfaceBlockSize)),
            block);
  const std::vector<unsigned char> initial(block, block + InterfaceBlockSize);
  const std::string input = WithoutMarker(in.ConsumeRemainingBytesAsString());

  const std::string suffix = Trimmed(argument);
  // Under None the object refuses every right, at the open or at the map.
  kovrel::FakeMapping mapping;
  mapping.exact_rights = true;  // the console maps with the right it opened
  kovrel::FakeMapping::Object& object = mapping.Add(
      std::string(global_name ? "Global\\BRAMLINK_IO" : "BRAMLINK_IO") + suffix,
      Granted(mode));
  object.refuse_at_map = refusal == Refusal::AtMap;
  object.place = reinterpret_cast<volatile InterfaceBlock*>(block);
  PlannedWaiter waiter(plans, block);
  kovrel::StringSource stdin_bytes(input, input_cut);
  kovrel::StringSink output;

  kovrel::ConsoleSession session;
  session.Input = &stdin_bytes;
  session.Output = &output;
  session.OutputIsConsole = output_is_console;
  session.Mapping = &mapping;
  session.Waiter = &waiter;
  session.ProgramName = kProgramName;
  session.InstanceArgument = argument;
  session.DecimalSeparator = separator;

  PoisonUnusedRanges(block, true);
  std::string diagnostic;
  const int exit_code = kovrel::RunCommandLoop(session, &diagnostic);
  PoisonUnusedRanges(block, false);
  const Expected expected =
      Model(initial, mode, suffix, separator, input, waiter);
  if (std::getenv("KOVREL_FUZZ_TRACE") != nullptr) {
    // To read a reproducer: KOVREL_FUZZ_TRACE=1 ./fuzz_session crash-...
    std::fprintf(stderr, "mode %s, exit %d\n--- output ---\n", ModeWord(mode),
                 exit_code);
    std::fwrite(output.text.data(), 1, output.text.size(), stderr);
    std::fprintf(stderr, "\n--- expected ---\n");
    std::fwrite(expected.transcript.data(), 1, expected.transcript.size(),
                stderr);
    std::fprintf(stderr, "\n--- end ---\n");
  }
  Check(exit_code == 0, "exit code is not 0");
  Check(diagnostic.empty(), "a diagnostic");
  CheckMappingCalls(mapping);
  CheckNoMisuse(waiter.misuse);
  CheckNoMisuse(stdin_bytes.misuse);
  Check(!waiter.waiting(), "a wait still open");
  for (unsigned sleep : waiter.sleeps) {
    Check(sleep == kovrel::ReplyPollIntervalMs, "poll interval");
  }
  Check(output.text.find(static_cast<char>(kMarker)) == std::string::npos,
        "the output holds a byte from outside the printed fields");

  for (std::size_t i = 0; i < InterfaceBlockSize; ++i) {
    const bool command =
        i >= kCommandOffset && i < kCommandOffset + kovrel::CommandSize;
    const bool reply = i >= kReplyOffset;
    if (mode == Mode::None || mode == Mode::Read || !(command || reply)) {
      Check(block[i] == initial[i], "a byte of the block changed that may not");
    }
  }

  Check(std::memcmp(block, expected.block.data(), InterfaceBlockSize) == 0,
        "Command or Reply differ from the relay's rules");
  Check(waiter.waits() == expected.waits, "number of reply waits");
  Check(output.text == expected.transcript,
        "transcript differs from the loop's rules");

  // Into a file or pipe the buffer is passed on only when full and at the
  // end; on a console never more than a buffer at a time either.
  for (std::size_t i = 0; i < output.writes.size(); ++i) {
    Check(output.writes[i] > 0 && output.writes[i] <= kovrel::OutputBufferSize,
          "a write larger than the output buffer");
    if (!output_is_console && i + 1 < output.writes.size()) {
      Check(output.writes[i] == kovrel::OutputBufferSize,
            "a partial buffer passed on early");
    }
  }

  delete[] block;
  return 0;
}
