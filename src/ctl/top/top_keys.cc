#include "ctl/top/top_keys.h"

#include <string>

#include "host/command_exchange.h"

namespace kovrel {
namespace {

KeyAction Typing(const KeyPress& key, TopUi* ui) {
  std::string& line = *ui->Typed;
  switch (key.Kind) {
    case KeyKind::Character:
      // Command carries bytes of the host's code page: printable ASCII
      // is the same in all of them, and every command word is ASCII.
      if (key.Text.size() == 1 && key.Text[0] >= 0x20 && key.Text[0] < 0x7F &&
          line.size() < CommandSize - 1) {
        line += key.Text;
      }
      break;
    case KeyKind::Backspace:
      line.pop_back();
      if (line.empty()) ui->Typed.reset();
      break;
    case KeyKind::Escape:
      ui->Typed.reset();
      break;
    case KeyKind::Enter:
      return KeyAction::SendTyped;
    case KeyKind::Interrupt:
      break;
  }
  return KeyAction::None;
}

}  // namespace

KeyAction ApplyKey(const KeyPress& key, TopUi* ui) {
  if (key.Kind == KeyKind::Interrupt) return KeyAction::Interrupt;
  if (ui->Typed) return Typing(key, ui);
  ui->Notice.clear();
  if (key.Kind == KeyKind::Escape) ui->Help = false;
  if (key.Kind != KeyKind::Character) return KeyAction::None;
  if (key.Text == "q") return KeyAction::Quit;
  if (key.Text == "?") ui->Help = !ui->Help;
  if (key.Text == "r") return KeyAction::ResetPeaks;
  if (key.Text == std::string(1, ReplyWaitPrefix)) {
    ui->Typed = key.Text;
    ui->Help = false;
  }
  return KeyAction::None;
}

}  // namespace kovrel
