// Windows: the named sections of the global namespace (\BaseNamedObjects)
// and of this session's, listed with the ntdll directory-object calls, which
// have no documented Win32 counterpart.
#include "windows_api.h"
// winternl.h needs the types of windows.h first.
#include <winternl.h>

#include <algorithm>
#include <string>

#include "ctl/instances.h"
#include "io/code_page.h"

namespace kovrel {
namespace {

constexpr ACCESS_MASK DirectoryQuery = 0x0001;
constexpr ACCESS_MASK SectionQuery = 0x0001;
constexpr NTSTATUS StatusNoMoreEntries = static_cast<NTSTATUS>(0x8000001AL);

struct DirectoryEntry {
  UNICODE_STRING Name;
  UNICODE_STRING TypeName;
};

struct SectionBasicInformation {
  PVOID BaseAddress;
  ULONG Attributes;
  LARGE_INTEGER Size;
};

using OpenDirectoryFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK,
                                         POBJECT_ATTRIBUTES);
using QueryDirectoryFn = NTSTATUS(NTAPI*)(HANDLE, PVOID, ULONG, BOOLEAN,
                                          BOOLEAN, PULONG, PULONG);
using QuerySectionFn = NTSTATUS(NTAPI*)(HANDLE, int, PVOID, SIZE_T, PSIZE_T);

template <typename Fn>
Fn NtdllFunction(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll ? reinterpret_cast<Fn>(
                     reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
               : nullptr;
}

/// A name as the ANSI calls spell it.
std::string ToAnsi(const wchar_t* text, std::size_t length) {
  std::string out;
  ToNarrow(text, length, CP_ACP, &out);
  return out;
}

void SizeOf(InstanceObject* object) {
  static const QuerySectionFn query =
      NtdllFunction<QuerySectionFn>("NtQuerySection");
  if (!query) return;
  HANDLE section = OpenFileMappingA(SectionQuery | FILE_MAP_READ, FALSE,
                                    object->Name.c_str());
  if (!section) return;
  SectionBasicInformation info = {};
  if (query(section, 0, &info, sizeof info, nullptr) >= 0) {
    object->SizeKnown = true;
    object->Size = static_cast<uint64_t>(info.Size.QuadPart);
  }
  CloseHandle(section);
}

/// Adds the sections of one directory whose names carry the prefix;
/// `name_prefix` is what the console puts before the name to reach them.
bool ListDirectory(const std::wstring& directory,
                   const std::string& name_prefix,
                   std::vector<InstanceObject>* found, std::string* error) {
  static const OpenDirectoryFn open_directory =
      NtdllFunction<OpenDirectoryFn>("NtOpenDirectoryObject");
  static const QueryDirectoryFn query_directory =
      NtdllFunction<QueryDirectoryFn>("NtQueryDirectoryObject");
  if (!open_directory || !query_directory) {
    *error = "ntdll lacks the directory-object calls";
    return false;
  }
  UNICODE_STRING path;
  path.Buffer = const_cast<PWSTR>(directory.c_str());
  path.Length = static_cast<USHORT>(directory.size() * sizeof(wchar_t));
  path.MaximumLength = path.Length;
  OBJECT_ATTRIBUTES attributes = {};
  attributes.Length = sizeof attributes;
  attributes.ObjectName = &path;
  HANDLE handle = nullptr;
  const NTSTATUS opened = open_directory(&handle, DirectoryQuery, &attributes);
  if (opened < 0) {
    char code[16];
    wsprintfA(code, "%08lX", static_cast<unsigned long>(opened));
    *error = "cannot open " + ToAnsi(directory.c_str(), directory.size()) +
             " (NTSTATUS 0x" + code + ")";
    return false;
  }
  // One entry per call keeps the buffer small and its handling simple.
  alignas(8) unsigned char buffer[4096];
  ULONG context = 0;
  for (BOOLEAN restart = TRUE;; restart = FALSE) {
    ULONG returned = 0;
    const NTSTATUS status = query_directory(handle, buffer, sizeof buffer, TRUE,
                                            restart, &context, &returned);
    if (status == StatusNoMoreEntries || status < 0) break;
    const DirectoryEntry* entry = reinterpret_cast<DirectoryEntry*>(buffer);
    const std::wstring type(entry->TypeName.Buffer,
                            entry->TypeName.Length / sizeof(wchar_t));
    if (type != L"Section") continue;
    InstanceObject object;
    object.Name = name_prefix + ToAnsi(entry->Name.Buffer,
                                       entry->Name.Length / sizeof(wchar_t));
    if (!ParseInstanceName(object.Name, &object.Global, &object.Suffix)) {
      continue;
    }
    SizeOf(&object);
    found->push_back(std::move(object));
  }
  CloseHandle(handle);
  return true;
}

}  // namespace

bool FindInstances(std::vector<InstanceObject>* found, std::string* error) {
  found->clear();
  if (!ListDirectory(L"\\BaseNamedObjects", "Global\\", found, error)) {
    return false;
  }
  // In session 0 the local namespace is the global one.
  DWORD session = 0;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &session) && session != 0) {
    const std::wstring local =
        L"\\Sessions\\" + std::to_wstring(session) + L"\\BaseNamedObjects";
    if (!ListDirectory(local, "", found, error)) return false;
  }
  std::sort(found->begin(), found->end(),
            [](const InstanceObject& a, const InstanceObject& b) {
              return a.Name < b.Name;
            });
  return true;
}

bool IdentifyObject(const std::string&, ObjectId*) { return false; }

ObjectId ObjectIdOf(uint64_t, uint64_t) { return ObjectId(); }

bool MappersKnown() { return false; }

MapperScan FindMappers(const std::vector<ObjectId>& objects, MapperScanUse) {
  MapperScan scan;
  scan.Mappers.resize(objects.size());
  return scan;
}

int CurrentProcessId() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace kovrel
