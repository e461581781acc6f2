// TokenizeCommandLine and LastPathComponent on arbitrary bytes.
// Input: one byte choosing the code page (even: single-byte, odd: every byte
// from 0x81 up leads a double-byte character), then the command line, which
// also serves as the program path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "console/process_command_line.h"

namespace {

bool AllHighLeadBytes(unsigned char byte) { return byte >= 0x81; }

bool IsSeparator(unsigned char byte) { return byte >= 0x01 && byte <= 0x20; }

using kovrel_fuzz::Check;

/// Splits text into characters as the tokeniser steps over them: a lead
/// byte takes the next byte with it unless it is the last byte.
std::vector<std::string> Characters(const std::string& text,
                                    kovrel::LeadByteTest is_lead_byte) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t width =
        is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()
            ? 2
            : 1;
    characters.push_back(text.substr(i, width));
    i += width;
  }
  return characters;
}

/// True when every byte of `part` occurs in `whole` in the same order.
bool IsSubsequence(const std::string& part, const std::string& whole) {
  std::size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

/// Plain split on separator runs: the whole rule when there are no quotes.
std::vector<std::string> SplitOnSeparators(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : line) {
    if (IsSeparator(static_cast<unsigned char>(c))) {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

void CheckTokens(const std::string& input, kovrel::LeadByteTest is_lead_byte) {
  const std::vector<std::string> tokens =
      kovrel::TokenizeCommandLine(input, is_lead_byte);
  const std::string line = input.substr(0, input.find('\0'));
  const bool quoted = line.find('"') != std::string::npos;

  std::string joined;
  for (const std::string& token : tokens) {
    Check(token.size() <= line.size(), "token longer than the command line");
    Check(token.find('\0') == std::string::npos,
          "token holds a byte past the NUL");
    for (const std::string& character : Characters(token, is_lead_byte)) {
      if (character.size() != 1) continue;  // a double-byte character is opaque
      const unsigned char byte = static_cast<unsigned char>(character[0]);
      Check(byte != '"', "token holds a quote");
      Check(quoted || !IsSeparator(byte),
            "separator in a token without quotes");
    }
    joined += token;
  }
  Check(joined.size() <= line.size(), "tokens longer than the command line");
  Check(IsSubsequence(joined, line),
        "token bytes not taken in order from the line");

  if (is_lead_byte == kovrel::NoLeadBytes && !quoted) {
    Check(tokens == SplitOnSeparators(line),
          "unquoted line not split on separators");
  }
}

void CheckLastComponent(const std::string& path,
                        kovrel::LeadByteTest is_lead_byte) {
  const std::string last = kovrel::LastPathComponent(path, "\\:", is_lead_byte);
  Check(last.size() <= path.size(), "component longer than the path");
  const std::size_t start = path.size() - last.size();
  Check(path.compare(start, std::string::npos, last) == 0,
        "component is no suffix");
  if (start > 0) {
    Check(path[start - 1] == '\\' || path[start - 1] == ':',
          "cut not after a separator");
  }
  for (const std::string& character : Characters(last, is_lead_byte)) {
    Check(character != "\\" && character != ":",
          "separator left in the component");
  }
  if (is_lead_byte == kovrel::NoLeadBytes) {
    const std::size_t cut = path.find_last_of("\\:");
    Check(last == (cut == std::string::npos ? path : path.substr(cut + 1)),
          "component differs from the text after the last separator");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const kovrel::LeadByteTest is_lead_byte =
      (data[0] & 1) != 0 ? AllHighLeadBytes : kovrel::NoLeadBytes;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckTokens(input, is_lead_byte);
  CheckLastComponent(input, is_lead_byte);
  return 0;
}
