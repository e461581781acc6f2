// Linux: the objects are the files of /dev/shm, and /proc/PID/maps names
// every shared-memory object a process has mapped.
#include "ctl/instances.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "io/number_text.h"

namespace kovrel {
namespace {

constexpr const char* ShmDirectory = "/dev/shm";

std::string OwnerName(uid_t uid) {
  // Thousands of objects have few owners: ask the user database once each.
  static std::map<uid_t, std::string> known;
  auto found = known.find(uid);
  if (found != known.end()) return found->second;
  struct passwd entry;
  struct passwd* result = nullptr;
  char buffer[1024];
  std::string name = std::to_string(uid);
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &result) == 0 && result) {
    name = entry.pw_name;
  }
  return known[uid] = name;
}

/// The name the kernel keeps for the process, whole: it may hold a line
/// feed of its own before the one the kernel adds.
std::string ProgramOf(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm", std::ios::binary);
  std::string name((std::istreambuf_iterator<char>(comm)),
                   std::istreambuf_iterator<char>());
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

ObjectId IdOf(const struct stat& info) {
  return ObjectIdOf(static_cast<uint64_t>(info.st_dev),
                    static_cast<uint64_t>(info.st_ino));
}

/// A process whose mappings we may not read (another user's): it might map
/// anything. One that ended meanwhile maps nothing.
bool HiddenProcess(const std::string& pid) {
  const int fd = open(("/proc/" + pid + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno != ENOENT && errno != ESRCH;
}

}  // namespace

ObjectId ObjectIdOf(uint64_t device, uint64_t inode) {
  ObjectId id;
  if (inode == 0) return id;
  id.Major = major(static_cast<dev_t>(device));
  id.Minor = minor(static_cast<dev_t>(device));
  id.Inode = inode;
  id.Known = true;
  return id;
}

bool FindInstances(std::vector<InstanceObject>* found, std::string* error) {
  found->clear();
  DIR* directory = opendir(ShmDirectory);
  if (!directory) {
    *error = std::string(ShmDirectory) + ": " + std::strerror(errno);
    return false;
  }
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
      object.Owner = OwnerName(info.st_uid);
      object.Id = IdOf(info);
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

bool IdentifyObject(const std::string& name, ObjectId* id) {
  struct stat info;
  const std::string path = std::string(ShmDirectory) + "/" + name;
  if (lstat(path.c_str(), &info) != 0) return false;
  *id = IdOf(info);
  return true;
}

bool MappersKnown() { return true; }

MapperScan FindMappers(const std::vector<ObjectId>& objects,
                       MapperScanUse use) {
  MapperScan scan;
  scan.Mappers.resize(objects.size());
  // Only the objects asked about; most mappings of a process are files.
  std::map<std::tuple<uint64_t, uint64_t, uint64_t>, std::size_t> wanted;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].Known) {
      wanted.emplace(
          std::make_tuple(objects[i].Major, objects[i].Minor, objects[i].Inode),
          i);
    }
  }
  if (wanted.empty()) {
    scan.Complete = true;
    return scan;
  }
  // Listing /proc costs more than the rest of a scrape: a count that init,
  // the first process listed, already makes unknown is given up before.
  if (use == MapperScanUse::WholeOnly && HiddenProcess("1")) return scan;
  DIR* proc = opendir("/proc");
  if (!proc) return scan;
  std::vector<int> pids;
  while (const struct dirent* entry = readdir(proc)) {
    const std::optional<uint64_t> pid = ParseDigits(entry->d_name, 10, INT_MAX);
    if (pid) pids.push_back(static_cast<int>(*pid));
  }
  closedir(proc);
  std::sort(pids.begin(), pids.end());
  scan.Complete = true;
  char* line = nullptr;
  std::size_t capacity = 0;
  for (int pid : pids) {
    const std::string number = std::to_string(pid);
    std::FILE* maps = std::fopen(("/proc/" + number + "/maps").c_str(), "re");
    if (!maps) {
      // A process that ended meanwhile maps nothing; one we may not look at
      // (another user's) might map anything.
      if (errno != ENOENT && errno != ESRCH) scan.Complete = false;
      if (!scan.Complete && use == MapperScanUse::WholeOnly) break;
      continue;
    }
    std::set<std::size_t> mapped;  // a block may be mapped more than once
    while (getline(&line, &capacity, maps) > 0) {
      ObjectId id;
      if (!ParseMapsLine(line, &id)) continue;
      auto found = wanted.find(std::make_tuple(id.Major, id.Minor, id.Inode));
      if (found != wanted.end()) mapped.insert(found->second);
    }
    // Opened but refused at the read: just as hidden.
    if (ferror(maps)) scan.Complete = false;
    std::fclose(maps);
    if (!scan.Complete && use == MapperScanUse::WholeOnly) break;
    if (mapped.empty()) continue;
    const std::string program = ProgramOf(number);
    for (std::size_t index : mapped) {
      scan.Mappers[index].push_back({pid, program});
    }
  }
  std::free(line);
  return scan;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

}  // namespace kovrel
