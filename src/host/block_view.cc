#include "host/block_view.h"

namespace kovrel {

bool BlockView::ReplyHasBegun(bool* begun) const {
  char first = 0;
  const volatile char* reply = block_->Reply;
  auto body = [&] { first = reply[0]; };
  if (!FaultGuarded(block_, InterfaceBlockSize, body)) return false;
  *begun = first != '\0';
  return true;
}

bool BlockView::ClearReply() {
  volatile char* reply = block_->Reply;
  auto body = [&] {
    for (std::size_t i = 0; i < ReplySize; ++i) reply[i] = 0;
  };
  return FaultGuarded(block_, InterfaceBlockSize, body);
}

bool BlockView::PostCommand(const char* text, std::size_t size) {
  if (size >= CommandSize) return false;
  volatile char* command = block_->Command;
  // The text first, then its NUL: the manager may read the field at any
  // moment and must never see our NUL before the bytes in front of it.
  auto body = [&] {
    for (std::size_t i = 0; i < size; ++i) command[i] = text[i];
    command[size] = '\0';
  };
  return FaultGuarded(block_, InterfaceBlockSize, body);
}

}  // namespace kovrel
