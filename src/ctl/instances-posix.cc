// Linux: the objects are the files of /dev/shm, and /proc/PID/maps names
// every shared-memory object a process has mapped.
#include "ctl/instances.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace kovrel {
namespace {

constexpr const char* ShmDirectory = "/dev/shm";

std::string OwnerName(uid_t uid) {
  struct passwd entry;
  struct passwd* result = nullptr;
  char buffer[1024];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &result) == 0 && result) {
    return entry.pw_name;
  }
  return std::to_string(uid);
}

bool AllDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string ProgramOf(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

bool FindInstances(std::vector<InstanceObject>* found, std::string* error) {
  found->clear();
  DIR* directory = opendir(ShmDirectory);
  if (!directory) {
    *error = std::string(ShmDirectory) + ": " + std::strerror(errno);
    return false;
  }
  // A user lookup may read the whole user database; objects share owners.
  std::map<uid_t, std::string> owners;
  while (const struct dirent* entry = readdir(directory)) {
    InstanceObject object;
    object.Name = entry->d_name;
    if (!ParseInstanceName(object.Name, &object.Global, &object.Suffix)) {
      continue;
    }
    struct stat info;
    const std::string path = std::string(ShmDirectory) + "/" + object.Name;
    if (lstat(path.c_str(), &info) == 0) {
      object.SizeKnown = true;
      object.Size = static_cast<uint64_t>(info.st_size);
      const auto known = owners.find(info.st_uid);
      object.Owner = known != owners.end()
                         ? known->second
                         : (owners[info.st_uid] = OwnerName(info.st_uid));
    }
    found->push_back(std::move(object));
  }
  closedir(directory);
  std::sort(found->begin(), found->end(),
            [](const InstanceObject& a, const InstanceObject& b) {
              return a.Name < b.Name;
            });
  return true;
}

bool MappersKnown() { return true; }

std::vector<Mapper> FindMappers(const std::string& name) {
  MapperIndex index = FindAllMappers();
  const auto found = index.find(name);
  return found == index.end() ? std::vector<Mapper>()
                              : std::move(found->second);
}

MapperIndex FindAllMappers() {
  MapperIndex index;
  const std::string objects = std::string(" ") + ShmDirectory + "/";
  const std::string deleted = " (deleted)";
  DIR* proc = opendir("/proc");
  if (!proc) return index;
  while (const struct dirent* entry = readdir(proc)) {
    if (!AllDigits(entry->d_name)) continue;
    // Unreadable for other users' processes: those stay hidden.
    std::ifstream maps(std::string("/proc/") + entry->d_name + "/maps");
    const int pid = std::atoi(entry->d_name);
    std::string line, program;
    const auto add = [&](const std::string& name) {
      std::vector<Mapper>& mappers = index[name];
      if (!mappers.empty() && mappers.back().Pid == pid) return;
      if (program.empty()) program = ProgramOf(entry->d_name);
      mappers.push_back(Mapper{pid, program});
    };
    while (std::getline(maps, line)) {
      // The path is the last column; the five before it hold no "/".
      const std::size_t at = line.find(objects);
      if (at == std::string::npos) continue;
      const std::string name = line.substr(at + objects.size());
      if (name.find('/') != std::string::npos) continue;
      add(name);
      // Unlinked but still mapped; or an object whose name ends so.
      if (EndsWith(name, deleted)) {
        add(name.substr(0, name.size() - deleted.size()));
      }
    }
  }
  closedir(proc);
  for (auto& named : index) {
    std::sort(named.second.begin(), named.second.end(),
              [](const Mapper& a, const Mapper& b) { return a.Pid < b.Pid; });
  }
  return index;
}

namespace {

/// The processes among `pids` that map the object.
std::vector<Mapper> FindMappersOf(const std::vector<std::string>& pids,
                                  const std::string& name) {
  std::vector<Mapper> mappers;
  const std::string path = std::string(ShmDirectory) + "/" + name;
  const std::string deleted = path + " (deleted)";
  for (const std::string& pid : pids) {
    // Unreadable for other users' processes: those stay hidden.
    std::ifstream maps("/proc/" + pid + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
      // The path is the last column, after five others and their blanks.
      if (!EndsWith(line, " " + path) && !EndsWith(line, " " + deleted)) {
        continue;
      }
      Mapper mapper;
      mapper.Pid = std::atoi(pid.c_str());
      mapper.Program = ProgramOf(pid);
      mappers.push_back(std::move(mapper));
      break;
    }
  }
  return mappers;
}

}  // namespace

bool MapsObject(int pid, const std::string& name) {
  for (const Mapper& mapper : FindMappersOf({std::to_string(pid)}, name)) {
    if (mapper.Pid == pid) return true;
  }
  return false;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

}  // namespace kovrel
