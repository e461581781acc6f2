// Where the blocks of the manager's instances are, as the system lists them.
#ifndef KOVREL_CTL_INSTANCES_H_
#define KOVREL_CTL_INSTANCES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kovrel {

/// Which object a name led to when it was looked at: its device (major and
/// minor) and inode, as /proc/PID/maps shows them for a mapping.
struct ObjectId {
  uint64_t Major = 0;
  uint64_t Minor = 0;
  uint64_t Inode = 0;
  bool Known = false;
  bool operator==(const ObjectId& other) const {
    return Known && other.Known && Major == other.Major &&
           Minor == other.Minor && Inode == other.Inode;
  }
};

struct InstanceObject {
  std::string Name;    // the full object name the console opens
  std::string Suffix;  // what follows the prefix
  bool Global = false;
  bool SizeKnown = false;
  uint64_t Size = 0;
  std::string Owner;  // user name or number; empty where unknown
  ObjectId Id;        // where the system tells it
};

struct Mapper {
  int Pid = 0;
  std::string Program;  // raw bytes, as the system gives the name
};

/// Splits an object name into scope and suffix; false when it names no
/// instance (neither prefix).
bool ParseInstanceName(const std::string& name, bool* global,
                       std::string* suffix);

/// The suffix an instance argument stands for: a full object name, as list
/// shows it ("Global\BRAMLINK_IO7", "BRAMLINK_IO7"), gives its suffix; any
/// other text is a suffix already and comes back as given.
std::string SuffixOfArgument(const std::string& given);

/// Every object with either prefix that this user can see, sorted by name.
/// False with `error` set when the system would not list them.
bool FindInstances(std::vector<InstanceObject>* found, std::string* error);

/// The object under the name now; false where the system cannot tell.
bool IdentifyObject(const std::string& name, ObjectId* id);

/// The object of an attachment's device and inode (Attachment::device());
/// not Known where the system gives none.
ObjectId ObjectIdOf(uint64_t device, uint64_t inode);

/// The object a line of /proc/PID/maps maps ("ADDR PERMS OFFSET MM:mm INODE
/// PATH"): its device and inode columns, whatever the path says (" (deleted)"
/// or a name that was given to another object since). False for a line
/// without them or without a file (inode 0).
bool ParseMapsLine(const std::string& line, ObjectId* id);

/// True where FindMappers can tell who maps an object (Linux: /proc).
bool MappersKnown();

/// Who maps each of a set of objects, from one pass over the processes.
struct MapperScan {
  std::vector<std::vector<Mapper>> Mappers;  // per object, ours included
  bool Complete = false;                     // every process could be looked at
};

/// What a scan is for: the mappers seen, as far as the processes may be
/// looked at; or counts, which one hidden process makes unknown, so the
/// scan gives up there.
enum class MapperScanUse { AsFarAsSeen, WholeOnly };

/// For each object, the processes that have it mapped, sorted by pid. One
/// pass over the processes, whatever the number of objects. Not Complete
/// when some process could not be looked at (another user's, for a user
/// without the right): that process may map any of them.
MapperScan FindMappers(const std::vector<ObjectId>& objects,
                       MapperScanUse use = MapperScanUse::AsFarAsSeen);

/// A program name as kovrelctl shows it: UTF-8 kept where it is valid,
/// every other byte as \xHH (the system may have cut a name mid-character).
std::string ProgramNameText(const std::string& bytes);

int CurrentProcessId();

}  // namespace kovrel

#endif  // KOVREL_CTL_INSTANCES_H_
