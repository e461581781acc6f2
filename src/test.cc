#include "test.h"

#include <algorithm>
#include <cstring>

namespace kovrel {

std::size_t StringSource::Read(char* buffer, std::size_t size) {
  ++reads_;
  const std::size_t take = std::min({size, chunk_, data_.size() - position_});
  if (take == 0 && fail_at_end) throw ConsoleError("Read error", "fake");
  std::memcpy(buffer, data_.data() + position_, take);
  position_ += take;
  return take;
}

void StringSink::Write(const char* data, std::size_t size) {
  if (text.size() + size > capacity) throw ConsoleError("Write error", "fake");
  text.append(data, size);
  writes.push_back(size);
}

const char* MappingAccessName(MappingAccess access) {
  switch (access) {
    case MappingAccess::All:
      return "ALL";
    case MappingAccess::Write:
      return "WRITE";
    default:
      return "READ";
  }
}

FakeMapping::Object& FakeMapping::Add(const std::string& name,
                                      std::vector<MappingAccess> granted) {
  names_[name] = objects_.size();
  objects_.push_back(std::make_unique<Object>());
  objects_.back()->granted = std::move(granted);
  return *objects_.back();
}

FakeMapping::Object& FakeMapping::AddAll(const std::string& name) {
  return Add(name,
             {MappingAccess::All, MappingAccess::Write, MappingAccess::Read});
}

MappingOutcome FakeMapping::Open(const std::string& name, MappingAccess access,
                                 MappingHandle* handle) {
  log.push_back("open " + name + " " + MappingAccessName(access));
  auto found = names_.find(name);
  if (found == names_.end()) return MappingOutcome::NoObject;
  const Object& object = *objects_[found->second];
  if (std::find(object.granted.begin(), object.granted.end(), access) ==
      object.granted.end()) {
    return object.refusal;
  }
  ++open_handles;
  handle->value = static_cast<std::intptr_t>(found->second);
  handle->open = true;
  return MappingOutcome::Granted;
}

MappingOutcome FakeMapping::Map(const MappingHandle& handle,
                                MappingAccess access, std::size_t size,
                                MappedView* view) {
  log.push_back(std::string("map ") + MappingAccessName(access));
  Object& object = *objects_.at(static_cast<std::size_t>(handle.value));
  if (size != InterfaceBlockSize) return MappingOutcome::OtherFailure;
  if (object.map_outcome != MappingOutcome::Granted) return object.map_outcome;
  ++mapped_views;
  view->address = object.place != nullptr
                      ? const_cast<InterfaceBlock*>(object.place)
                      : &object.block;
  view->length = size;
  return MappingOutcome::Granted;
}

void FakeMapping::Unmap(const MappedView& /*view*/) {
  log.push_back("unmap");
  --mapped_views;
}

void FakeMapping::Close(const MappingHandle& /*handle*/) {
  log.push_back("close");
  --open_handles;
}

bool FakeWaiter::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  return on_sleep ? on_sleep(static_cast<int>(sleeps.size())) : true;
}

}  // namespace kovrel
