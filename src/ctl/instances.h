// Where the blocks of the manager's instances are, as the system lists them.
#ifndef KOVREL_CTL_INSTANCES_H_
#define KOVREL_CTL_INSTANCES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kovrel {

struct InstanceObject {
  std::string Name;    // the full object name the console opens
  std::string Suffix;  // what follows the prefix
  bool Global = false;
  bool SizeKnown = false;
  uint64_t Size = 0;
  std::string Owner;  // user name or number; empty where unknown
};

struct Mapper {
  int Pid = 0;
  std::string Program;
};

/// Splits an object name into scope and suffix; false when it names no
/// instance (neither prefix).
bool ParseInstanceName(const std::string& name, bool* global,
                       std::string* suffix);

/// Every object with either prefix that this user can see, sorted by name.
/// False with `error` set when the system would not list them.
bool FindInstances(std::vector<InstanceObject>* found, std::string* error);

/// True where FindMappers can tell who maps an object (Linux: /proc).
bool MappersKnown();

/// The processes that have the object mapped, as far as this user may see
/// (other users' processes stay hidden), ours included.
std::vector<Mapper> FindMappers(const std::string& name);

/// Object name -> its mappers, sorted by pid: one object's list or many.
using MapperIndex = std::map<std::string, std::vector<Mapper>>;

/// FindMappers for every object at once, from one look at each process, so
/// that a list of many objects costs no more than one.
MapperIndex FindAllMappers();

/// Whether that one process has the object mapped; as FindMappers, for one.
bool MapsObject(int pid, const std::string& name);

int CurrentProcessId();

}  // namespace kovrel

#endif  // KOVREL_CTL_INSTANCES_H_
