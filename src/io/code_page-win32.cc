// Windows: the system's ANSI code page, through the wide-character
// conversions.
#include "io/code_page.h"

#include <algorithm>
#include <climits>
#include <string>

#include "io/utf8.h"
#include "windows_api.h"

namespace kovrel {

std::wstring ToWide(const char* data, std::size_t size, unsigned code_page) {
  if (size == 0) return std::wstring();
  const int length = static_cast<int>(size);
  const int units = MultiByteToWideChar(code_page, 0, data, length, nullptr, 0);
  std::wstring wide(units > 0 ? units : 0, L'\0');
  if (units > 0) {
    MultiByteToWideChar(code_page, 0, data, length, &wide[0], units);
  }
  return wide;
}

bool ToNarrow(const wchar_t* wide, std::size_t size, unsigned code_page,
              std::string* bytes) {
  bytes->clear();
  if (size == 0) return true;
  const int length = static_cast<int>(size);
  // UTF-8 holds every character; only an unpaired surrogate has no form, and
  // that page reports it as an error, not as a used default.
  const bool utf8 = code_page == CP_UTF8;
  // No best fit: an "ä" outside the page must not pass as an "a".
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = utf8 ? nullptr : &used_default;
  int count = WideCharToMultiByte(code_page, flags, wide, length, nullptr, 0,
                                  nullptr, used);
  bool lost = false;
  if (count == 0) {
    lost = utf8;
    flags = 0;
    used = nullptr;
    count = WideCharToMultiByte(code_page, 0, wide, length, nullptr, 0, nullptr,
                                nullptr);
  }
  if (count <= 0) return false;
  bytes->resize(count);
  WideCharToMultiByte(code_page, flags, wide, length, &(*bytes)[0], count,
                      nullptr, used);
  return !lost && !used_default;
}

std::string AnsiToCodePage(const std::string& bytes, unsigned code_page) {
  const std::wstring wide = ToWide(bytes.data(), bytes.size(), GetACP());
  std::string converted;
  ToNarrow(wide.data(), wide.size(), code_page, &converted);
  return converted;
}

std::string AnsiToOemPage(const std::string& bytes) {
  std::string oem = bytes;
  // Converts in place (the documented same-buffer case).
  if (!oem.empty()) {
    CharToOemBuffA(&oem[0], &oem[0], static_cast<DWORD>(oem.size()));
  }
  return oem;
}

std::size_t IncompleteTail(const std::string& bytes, unsigned code_page) {
  const std::size_t size = bytes.size();
  if (code_page == CP_UTF8) return Utf8CutTail(bytes);
  CPINFO info;
  if (!GetCPInfo(code_page, &info) || info.MaxCharSize < 2) return 0;
  // A trail byte can look like a lead byte: only a walk from a known
  // character start tells them apart.
  std::size_t at = 0;
  while (at < size) {
    at += IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[at])) ? 2 : 1;
  }
  return at - size;  // 1 when the last byte is a lone lead byte
}

std::string AnsiToUtf8(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX / 2) return Cp1252ToUtf8(bytes);
  // Without MB_ERR_INVALID_CHARS a byte the page leaves unassigned still
  // yields a character, as on the other systems.
  const std::wstring wide = ToWide(bytes.data(), bytes.size(), CP_ACP);
  std::string utf8;
  if (wide.empty() ||
      (!ToNarrow(wide.data(), wide.size(), CP_UTF8, &utf8) && utf8.empty())) {
    return Cp1252ToUtf8(bytes);
  }
  return utf8;
}

std::string NameToUtf8(const std::string& bytes) { return AnsiToUtf8(bytes); }

std::string LowerCaseAnsi(const std::string& text) {
  std::string lowered = text;
  // CharLowerBuffA takes a DWORD length and stops at nothing, NULs included.
  constexpr std::size_t MaxPiece = 1u << 30;
  for (std::size_t done = 0; done < lowered.size(); done += MaxPiece) {
    const std::size_t piece = std::min(lowered.size() - done, MaxPiece);
    CharLowerBuffA(&lowered[done], static_cast<DWORD>(piece));
  }
  return lowered;
}

}  // namespace kovrel
