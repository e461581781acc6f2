#include "host/field_table.h"

#include <cstring>

#include "io/ascii_case.h"

namespace kovrel {

const BlockField* FieldAt(std::size_t offset) {
  for (const BlockField& field : BlockFields) {
    if (field.Offset == offset) return &field;
  }
  return nullptr;
}

const BlockField* FindField(const std::string& name) {
  for (const BlockField& field : BlockFields) {
    if (std::strlen(field.Name) != name.size()) continue;
    std::size_t i = 0;
    while (i < name.size() && AsciiLower(name[i]) == AsciiLower(field.Name[i]))
      ++i;
    if (i == name.size()) return &field;
  }
  return nullptr;
}

}  // namespace kovrel
