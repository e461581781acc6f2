#include "demo.h"

#include <cstdio>
#include <utility>

#include "block_fields.h"
#include "io/blank_bytes.h"

namespace kovrel {
namespace sim {
namespace {

constexpr uint8_t kUmts = 2;

/// A small linear congruential step: the same wobble every run.
uint32_t NextRandom(DemoState* state, uint32_t range) {
  state->Random = state->Random * 1103515245u + 12345u;
  return (state->Random >> 16) % range;
}

void SetSignal(DemoState* state, uint8_t strength) {
  state->SignalStrength = strength;
  state->SignalPercent = static_cast<uint8_t>(strength * 100 / 31);
  state->SignalDbm = static_cast<int16_t>(-113 + 2 * strength);
}

std::string WithoutTrailingBlanks(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlankByte(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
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

void GoOnline(DemoState* state) {
  state->Online = true;
  state->OnlineSeconds = 0;
  state->NetworkMode = kUmts;
  state->Message = "Connected to " + state->NetworkName;
  state->MiniMessage = "Online";
  state->TextsChanged = true;
}

void GoOffline(DemoState* state) {
  state->Online = false;
  state->OnlineSeconds = 0;
  state->OfflineSeconds = 0;
  state->UpSpeed = 0;
  state->DownSpeed = 0;
  state->NetworkMode = 0;
  state->Message = "Disconnected on request";
  state->MiniMessage = "Offline";
  state->TextsChanged = true;
}

std::string Status(const DemoState& state) {
  const std::string signal = "signal " + std::to_string(state.SignalPercent) +
                             " % (" + std::to_string(state.SignalDbm) + " dBm)";
  if (!state.Online) {
    return "Offline for " + Duration(state.OfflineSeconds) + ", " + signal +
           ".";
  }
  return "Online on " + state.NetworkName + " for " +
         Duration(state.OnlineSeconds) + ", down " + Rate(state.DownSpeed) +
         ", up " + Rate(state.UpSpeed) + ", " + signal + ".";
}

std::string DemoHelpText();

/// The demo's commands. A ":" line names one right after its colon; the
/// ones marked Bare act without the colon too, silently.
struct CommandSpec {
  const char* Name;
  const char* Help;
  bool Bare;
  DemoAnswer (*Run)(DemoState* state);
};

DemoAnswer Reply(std::string text, uint32_t delay_ms = 0) {
  DemoAnswer answer;
  answer.Replies = true;
  answer.Text = std::move(text);
  answer.DelayMs = delay_ms;
  return answer;
}

constexpr uint32_t kSlowMs = 5000;

const CommandSpec kCommands[] = {
    {"help", "this list", false,
     [](DemoState*) { return Reply(DemoHelpText()); }},
    {"status", "the connection in one line", false,
     [](DemoState* state) { return Reply(Status(*state)); }},
    {"connect", "go online", true,
     [](DemoState* state) {
       if (state->Online) return Reply("Already online.");
       GoOnline(state);
       return Reply("Connected to " + state->NetworkName + ".");
     }},
    {"disconnect", "go offline", true,
     [](DemoState* state) {
       if (!state->Online) return Reply("Already offline.");
       GoOffline(state);
       return Reply("Disconnected.");
     }},
    {"slow", "answers after 5 seconds", false,
     [](DemoState*) { return Reply("This answer took 5 seconds.", kSlowMs); }},
    {"never", "never answers; Ctrl+C ends the wait", false,
     [](DemoState*) { return DemoAnswer(); }},
};

std::string DemoHelpText() {
  std::string text = "Demo commands:\r\n";
  for (const CommandSpec& command : kCommands) {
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

void DemoTakeNumbers(DemoState* state, const volatile InterfaceBlock* block) {
  state->ProcessCounter = block->ProcessCounter;
  state->TotalVolumeKB = block->TotalVolumeKB;
  state->TotalOnlineMinutes = block->TotalOnlineMinutes;
  state->OnlineSeconds = block->OnlineSeconds;
  state->OfflineSeconds = block->OfflineSeconds;
  state->UpSpeed = block->UpSpeed;
  state->DownSpeed = block->DownSpeed;
  state->NetworkMode = block->NetworkMode;
  state->Online = state->NetworkMode != 0;
  const uint8_t strength = block->SignalStrength;
  SetSignal(state, strength > 31 ? 31 : strength);
}

DemoState DemoStateFrom(const volatile InterfaceBlock* block) {
  DemoState state;
  DemoTakeNumbers(&state, block);
  for (std::size_t i = 0; i < sizeof block->NetworkName; ++i) {
    const char c = block->NetworkName[i];
    if (c == '\0') break;
    state.NetworkName.push_back(c);
  }
  if (state.NetworkName.empty()) state.NetworkName = "the network";
  return state;
}

void DemoTick(DemoState* state) {
  ++state->ProcessCounter;
  // The signal wanders by one step now and then, within 14..24.
  const uint32_t step = NextRandom(state, 6);
  uint8_t strength = state->SignalStrength;
  if (step == 0 && strength > 14) --strength;
  if (step == 1 && strength < 24) ++strength;
  if (strength < 14) ++strength;
  if (strength > 24) --strength;
  SetSignal(state, strength);
  if (!state->Online) {
    ++state->OfflineSeconds;
    return;
  }
  if (++state->OnlineSeconds % 60 == 0) ++state->TotalOnlineMinutes;
  // Rates in bytes per second, rarely a whole number of kBytes.
  state->DownSpeed = 250000 + NextRandom(state, 200000);
  state->UpSpeed = 40000 + NextRandom(state, 90000);
  const uint32_t bytes =
      state->VolumeBytes + state->DownSpeed % 1024 + state->UpSpeed % 1024;
  state->TotalVolumeKB +=
      state->DownSpeed / 1024 + state->UpSpeed / 1024 + bytes / 1024;
  state->VolumeBytes = bytes % 1024;
}

void DemoPublish(DemoState* state, volatile InterfaceBlock* block) {
  block->ProcessCounter = state->ProcessCounter;
  block->TotalVolumeKB = state->TotalVolumeKB;
  block->TotalOnlineMinutes = state->TotalOnlineMinutes;
  block->OnlineSeconds = state->OnlineSeconds;
  block->OfflineSeconds = state->OfflineSeconds;
  block->UpSpeed = state->UpSpeed;
  block->DownSpeed = state->DownSpeed;
  block->NetworkMode = state->NetworkMode;
  block->SignalStrength = state->SignalStrength;
  block->SignalPercent = state->SignalPercent;
  block->SignalDbm = state->SignalDbm;
  if (state->TextsChanged) {
    StoreText(block->Message, state->Message);
    StoreText(block->MiniMessage, state->MiniMessage);
    state->TextsChanged = false;
  }
}

DemoAnswer DemoCommand(DemoState* state, const std::string& command) {
  const bool colon = !command.empty() && command[0] == ':';
  const std::string word =
      Lower(WithoutTrailingBlanks(colon ? command.substr(1) : command));
  for (const CommandSpec& spec : kCommands) {
    if (word != spec.Name || !(colon || spec.Bare)) continue;
    const DemoAnswer answer = spec.Run(state);
    return colon ? answer : DemoAnswer();
  }
  return colon ? Reply("Unknown command: " + command) : DemoAnswer();
}

}  // namespace sim
}  // namespace kovrel
