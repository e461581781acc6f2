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
    default:
      break;
  }
  return KeyAction::None;
}

/// The log's keys; false for any other key.
bool Scroll(const KeyPress& key, TopUi* ui, int page) {
  // The layout holds the place to the lines there are.
  constexpr int Oldest = 1 << 30;
  switch (key.Kind) {
    case KeyKind::Up:
      ui->LogScroll += 1;
      return true;
    case KeyKind::Down:
      ui->LogScroll -= 1;
      break;
    case KeyKind::PageUp:
      ui->LogScroll += page;
      return true;
    case KeyKind::PageDown:
      ui->LogScroll -= page;
      break;
    case KeyKind::Home:
      ui->LogScroll = Oldest;
      return true;
    case KeyKind::End:
      ui->LogScroll = 0;
      return true;
    default:
      return false;
  }
  if (ui->LogScroll < 0) ui->LogScroll = 0;
  return true;
}

}  // namespace

KeyAction ApplyKey(const KeyPress& key, TopUi* ui, int page) {
  if (key.Kind == KeyKind::Interrupt) return KeyAction::Interrupt;
  if (key.Kind == KeyKind::Suspend) return KeyAction::Suspend;
  if (key.Kind == KeyKind::Redraw) return KeyAction::Redraw;
  if (Scroll(key, ui, page)) return KeyAction::None;
  if (ui->Typed) return Typing(key, ui);
  ui->Notice.clear();
  if (key.Kind == KeyKind::Escape) ui->Help = false;
  if (key.Kind != KeyKind::Character) return KeyAction::None;
  if (key.Text == "q") return KeyAction::Quit;
  if (key.Text == "?") ui->Help = !ui->Help;
  if (key.Text == "r") return KeyAction::ResetPeaks;
  if (key.Text == "p") return KeyAction::Pause;
  if (key.Text == "b") ui->Bits = !ui->Bits;
  if (key.Text == std::string(1, ReplyWaitPrefix)) {
    ui->Typed = key.Text;
    ui->Help = false;
  }
  return KeyAction::None;
}

}  // namespace kovrel
