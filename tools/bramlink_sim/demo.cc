#include "demo.h"

#include <cstdio>
#include <utility>

#include "block_fields.h"
#include "host/command_exchange.h"
#include "io/ascii_case.h"
#include "io/blank_bytes.h"

namespace kovrel {
namespace sim {
namespace {

constexpr uint8_t kUmts = 2;
constexpr uint8_t kMaxSignal = 31;

bool Online(const volatile InterfaceBlock* block) {
  return block->NetworkMode != 0;
}

void SetSignal(volatile InterfaceBlock* block, uint8_t strength) {
  block->SignalStrength = strength;
  block->SignalPercent = static_cast<uint8_t>(strength * 100 / kMaxSignal);
  block->SignalDbm = static_cast<int16_t>(-113 + 2 * strength);
}

/// NetworkName up to its NUL, or a stand-in when it is empty.
std::string NetworkName(const volatile InterfaceBlock* block) {
  std::string name;
  for (std::size_t i = 0; i < sizeof block->NetworkName; ++i) {
    const char c = block->NetworkName[i];
    if (c == '\0') break;
    name.push_back(c);
  }
  return name.empty() ? "the network" : name;
}

std::string Duration(uint32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lu:%02lu:%02lu",
                static_cast<unsigned long>(seconds / 3600),
                static_cast<unsigned long>(seconds / 60 % 60),
                static_cast<unsigned long>(seconds % 60));
  return text;
}

std::string Rate(uint32_t bytes_per_second) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f kB/s", bytes_per_second / 1024.0);
  return text;
}

void GoOnline(volatile InterfaceBlock* block) {
  block->OnlineSeconds = 0;
  block->NetworkMode = kUmts;
  StoreText(block->Message, "Connected to " + NetworkName(block));
  StoreText(block->MiniMessage, "Online");
}

void GoOffline(volatile InterfaceBlock* block) {
  block->OnlineSeconds = 0;
  block->OfflineSeconds = 0;
  block->UpSpeed = 0;
  block->DownSpeed = 0;
  block->NetworkMode = 0;
  StoreText(block->Message, "Disconnected on request");
  StoreText(block->MiniMessage, "Offline");
}

std::string Status(const volatile InterfaceBlock* block) {
  const std::string signal = "signal " + std::to_string(block->SignalPercent) +
                             " % (" + std::to_string(block->SignalDbm) +
                             " dBm)";
  if (!Online(block)) {
    return "Offline for " + Duration(block->OfflineSeconds) + ", " + signal +
           ".";
  }
  return "Online on " + NetworkName(block) + " for " +
         Duration(block->OnlineSeconds) + ", down " + Rate(block->DownSpeed) +
         ", up " + Rate(block->UpSpeed) + ", " + signal + ".";
}

std::string DemoHelpText();

/// The demo's commands. A ":" line names one right after its colon; the
/// ones marked Bare act without the colon too, silently.
struct CommandRow {
  const char* Name;
  const char* Help;
  bool Bare;
  DemoAnswer (*Run)(volatile InterfaceBlock* block);
};

DemoAnswer Reply(std::string text, uint32_t delay_ms = 0) {
  DemoAnswer answer;
  answer.Replies = true;
  answer.Text = std::move(text);
  answer.DelayMs = delay_ms;
  return answer;
}

constexpr uint32_t kSlowMs = 5000;

const CommandRow kCommands[] = {
    {"help", "this list", false,
     [](volatile InterfaceBlock*) { return Reply(DemoHelpText()); }},
    {"status", "the connection in one line", false,
     [](volatile InterfaceBlock* block) { return Reply(Status(block)); }},
    {"connect", "go online", true,
     [](volatile InterfaceBlock* block) {
       if (Online(block)) return Reply("Already online.");
       GoOnline(block);
       return Reply("Connected to " + NetworkName(block) + ".");
     }},
    {"disconnect", "go offline", true,
     [](volatile InterfaceBlock* block) {
       if (!Online(block)) return Reply("Already offline.");
       GoOffline(block);
       return Reply("Disconnected.");
     }},
    {"slow", "answers after 5 seconds", false,
     [](volatile InterfaceBlock*) {
       return Reply("This answer took 5 seconds.", kSlowMs);
     }},
    {"never", "never answers; Ctrl+C ends the wait", false,
     [](volatile InterfaceBlock*) { return DemoAnswer(); }},
};

std::string DemoHelpText() {
  std::string text = "Demo commands:\r\n";
  for (const CommandRow& command : kCommands) {
    std::string line = std::string(":") + command.Name;
    line.resize(13, ' ');
    text += line + command.Help + "\r\n";
  }
  return text +
         "Only a line that starts with \":\" gets a reply, and only for such "
         "a\r\n"
         "line does the console wait. The word follows the colon at once;\r\n"
         "letter case and blanks after it do not matter: \":Status \" is\r\n"
         ":status, but \"  :status\" is a plain line and gets no reply.\r\n"
         "connect and disconnect without the colon act without a reply.";
}

}  // namespace

void DemoTick(DemoState* state, volatile InterfaceBlock* block) {
  block->ProcessCounter = block->ProcessCounter + 1;
  // The signal wanders by one step now and then, within 14..24.
  const uint32_t step = state->Random.Below(6);
  uint8_t strength = block->SignalStrength;
  if (strength > kMaxSignal) strength = kMaxSignal;
  if (step == 0 && strength > 14) --strength;
  if (step == 1 && strength < 24) ++strength;
  if (strength < 14) ++strength;
  if (strength > 24) --strength;
  SetSignal(block, strength);
  if (!Online(block)) {
    block->OfflineSeconds = block->OfflineSeconds + 1;
    return;
  }
  const uint32_t online = block->OnlineSeconds + 1;
  block->OnlineSeconds = online;
  if (online % 60 == 0) {
    block->TotalOnlineMinutes = block->TotalOnlineMinutes + 1;
  }
  // Rates in bytes per second, rarely a whole number of kBytes.
  const uint32_t down = 250000 + state->Random.Below(200000);
  const uint32_t up = 40000 + state->Random.Below(90000);
  block->DownSpeed = down;
  block->UpSpeed = up;
  const uint32_t bytes = state->VolumeBytes + down % 1024 + up % 1024;
  block->TotalVolumeKB =
      block->TotalVolumeKB + down / 1024 + up / 1024 + bytes / 1024;
  state->VolumeBytes = bytes % 1024;
}

DemoAnswer DemoCommand(volatile InterfaceBlock* block,
                       const std::string& command) {
  const bool colon = !command.empty() && command[0] == ReplyWaitPrefix;
  const std::string word =
      AsciiLowerCase(TrimTrailingBlanks(colon ? command.substr(1) : command));
  for (const CommandRow& row : kCommands) {
    if (word != row.Name || !(colon || row.Bare)) continue;
    const DemoAnswer answer = row.Run(block);
    return colon ? answer : DemoAnswer();
  }
  return colon ? Reply("Unknown command: " + command) : DemoAnswer();
}

}  // namespace sim
}  // namespace kovrel
