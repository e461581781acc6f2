// A block as a live manager fills it, for the tests and the benchmark that
// need realistic contents and change only what they look at.
#ifndef KOVREL_TESTING_SAMPLE_BLOCK_H_
#define KOVREL_TESTING_SAMPLE_BLOCK_H_

#include <cstddef>
#include <string>

#include "host/interface_block.h"

namespace kovrel {

/// Every header and statistics field set (online on UMTS, texts ending in a
/// NUL); Command, Reply and the reserved ranges zero.
InterfaceBlock SampleBlock();

/// Writes `text` from the field's first byte, cut to the field, and zeros
/// behind it: a text as long as the field has no NUL.
void SetText(char* field, std::size_t width, const std::string& text);
template <std::size_t N>
void SetText(char (&field)[N], const std::string& text) {
  SetText(field, N, text);
}

}  // namespace kovrel

#endif  // KOVREL_TESTING_SAMPLE_BLOCK_H_
