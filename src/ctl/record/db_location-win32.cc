/*
 * Builds the database paths from Windows environment variables and hands every name on as UTF-8.
 */
#include "ctl/record/db_location.h"

#include <cstdlib>

#include "io/code_page.h"
#include "windows_api.h"

namespace kovrel {
namespace {

/// An environment variable as UTF-8; empty when unset.
std::string Variable(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  std::string text;
  if (value == nullptr || !ToNarrow(value, wcslen(value), CP_UTF8, &text)) {
    return "";
  }
  return text;
}

std::string Under(const wchar_t* variable) {
  const std::string base = Variable(variable);
  // Without the variable the result stays empty; appending anyway would give a path at the root of
  // the current drive.
  return base.empty() ? "" : base + "\\Kovrel\\record.db";
}

}  // namespace

std::string UserDatabase() { return Under(L"LOCALAPPDATA"); }

std::string SystemDatabase() { return Under(L"ProgramData"); }

bool RecordsForSystem() { return false; }

std::string DatabaseFileName(const std::string& given) {
  return AnsiToUtf8(given);
}

}  // namespace kovrel
