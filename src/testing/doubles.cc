#include "testing/doubles.h"

#include <algorithm>
#include <cstring>

#include "host/block_view.h"

namespace kovrel {

std::size_t StringSource::Read(char* buffer, std::size_t size) {
  ++reads_;
  if (size == 0) misuse.push_back("read of 0 bytes");
  if (ended_) misuse.push_back("read again after the end");
  std::size_t take = std::min(size, data_.size() - position_);
  if (!cuts_.empty()) take = std::min(take, cuts_[next_cut_++ % cuts_.size()]);
  if (take == 0 && fail_at_end) throw StreamError("Read error", "fake");
  std::memcpy(buffer, data_.data() + position_, take);
  position_ += take;
  ended_ = take == 0 && size != 0;
  return take;
}

void StringSource::Rewind() {
  position_ = 0;
  next_cut_ = 0;
  ended_ = false;
}

std::size_t MarkedLineSource::Read(char* buffer, std::size_t size) {
  if (line_ < lines_.size() && position_ == lines_[line_].bytes.size()) {
    ++line_;
    position_ = 0;
  }
  if (line_ == lines_.size()) {
    unencodable_ = false;
    return 0;
  }
  const Line& line = lines_[line_];
  const std::size_t take = std::min(size, line.bytes.size() - position_);
  std::memcpy(buffer, line.bytes.data() + position_, take);
  position_ += take;
  unencodable_ = line.unencodable;
  return take;
}

void StringSink::Write(const char* data, std::size_t size) {
  if (bytes + size > capacity) throw StreamError("Write error", "fake");
  bytes += size;
  ++write_count;
  if (!keep) return;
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

void FakeMapping::Remove(const std::string& name) { names_.erase(name); }

namespace {

bool Grants(const FakeMapping::Object& object, MappingAccess access) {
  return std::find(object.granted.begin(), object.granted.end(), access) !=
         object.granted.end();
}

/// Removes one `value` from `held`; false when it was not there.
template <typename T>
bool Release(std::vector<T>& held, T value) {
  auto found = std::find(held.begin(), held.end(), value);
  if (found == held.end()) return false;
  held.erase(found);
  return true;
}

/// True when a view with `wanted` lies within what an open with `opened`
/// gave: every right covers reading, and all covers writing too.
bool Covers(MappingAccess opened, MappingAccess wanted) {
  return opened == wanted || opened == MappingAccess::All ||
         wanted == MappingAccess::Read;
}

}  // namespace

MappingOutcome FakeMapping::Open(const std::string& name, MappingAccess access,
                                 MappingHandle* handle) {
  log.push_back("open " + name + " " + MappingAccessName(access));
  auto found = names_.find(name);
  if (found == names_.end()) return Told(MappingOutcome::NoObject);
  const MappingOutcome refusal = OpenRefusal(*objects_[found->second], access);
  if (refusal != MappingOutcome::Granted) return Told(refusal);
  ++open_handles;
  handle->value = static_cast<std::intptr_t>(found->second);
  handle->open = true;
  handles_.push_back({handle->value, access});
  return MappingOutcome::Granted;
}

MappingOutcome FakeMapping::Map(const MappingHandle& handle,
                                MappingAccess access, std::size_t size,
                                MappedView* view) {
  log.push_back(std::string("map ") + MappingAccessName(access));
  // Handles of one object look alike: a map takes one without a view,
  // preferring one whose open covers the right asked for.
  Held* held = nullptr;
  bool open = false;
  for (Held& h : handles_) {
    if (!handle.open || h.object != handle.value) continue;
    open = true;
    if (h.view != nullptr) continue;
    if (held == nullptr || Covers(h.access, access)) held = &h;
    if (Covers(h.access, access)) break;
  }
  if (held == nullptr) {
    misuse.push_back(open ? "second view of a handle"
                          : "map of a handle that is not open");
    return MappingOutcome::SystemError;
  }
  Object& object = *objects_[static_cast<std::size_t>(handle.value)];
  if (size != InterfaceBlockSize) misuse.push_back("map of another size");
  if (!Covers(held->access, access))
    misuse.push_back("map with a right the open did not ask for");
  else if (exact_rights && held->access != access)
    misuse.push_back("map with another right than the open");
  MappingOutcome refusal = MapRefusal(object, access);
  if (refusal == MappingOutcome::Granted && object.size < size)
    refusal = MappingOutcome::TooSmall;
  if (refusal != MappingOutcome::Granted) return Told(refusal);
  ++mapped_views;
  view->address = object.place != nullptr
                      ? const_cast<InterfaceBlock*>(object.place)
                      : &object.block;
  view->length = size;
  views_.push_back(view->address);
  held->view = view->address;
  return MappingOutcome::Granted;
}

void FakeMapping::Unmap(const MappedView& view) {
  log.push_back("unmap");
  if (view.length != InterfaceBlockSize)
    misuse.push_back("unmap of another size");
  if (!Release(views_, view.address)) {
    misuse.push_back("unmap of a view not held");
    return;
  }
  for (Held& h : handles_) {
    if (h.view == view.address) {
      h.view = nullptr;
      break;
    }
  }
  --mapped_views;
}

void FakeMapping::Close(const MappingHandle& handle) {
  log.push_back("close");
  auto found = std::find_if(
      handles_.begin(), handles_.end(),
      [&handle](const Held& h) { return h.object == handle.value; });
  if (!handle.open || found == handles_.end()) {
    misuse.push_back("close of a handle not open");
    return;
  }
  handles_.erase(found);
  --open_handles;
}

bool FakeMapping::HoldsSize(const MappingHandle& handle, std::size_t size) {
  if (!handle.open) misuse.push_back("size of a handle not open");
  return objects_.at(static_cast<std::size_t>(handle.value))->size >= size;
}

NamedObject FakeMapping::LookAtName(const MappingHandle& handle,
                                    const std::string& name, std::size_t size) {
  if (!handle.open) misuse.push_back("name of a handle not open");
  auto found = names_.find(name);
  if (found == names_.end() ||
      static_cast<std::intptr_t>(found->second) != handle.value) {
    return NamedObject::Other;
  }
  return objects_[found->second]->size >= size ? NamedObject::Held
                                               : NamedObject::Shrunk;
}

LockOutcome FakeMapping::TryLockExchange(const MappingHandle& handle,
                                         const std::string&) {
  Object& object = *objects_.at(static_cast<std::size_t>(handle.value));
  if (!object.lock_available) return LockOutcome::Unavailable;
  log.push_back(object.locked ? "lock busy" : "lock");
  if (object.locked) return LockOutcome::Busy;
  object.locked = true;
  return LockOutcome::Taken;
}

void FakeMapping::UnlockExchange(const MappingHandle& handle) {
  log.push_back("unlock");
  Object& object = *objects_.at(static_cast<std::size_t>(handle.value));
  if (!object.locked) misuse.push_back("unlock of a lock not held");
  object.locked = false;
}

MappingOutcome FakeMapping::Diagnose(const std::string& name,
                                     MappingAccess access,
                                     MappingAccess view_access,
                                     std::size_t size, MappingOutcome failed) {
  log.push_back("diagnose " + name + " " + MappingAccessName(access));
  if (!reasons_on_request) return failed;
  auto found = names_.find(name);
  if (found == names_.end()) return MappingOutcome::NoObject;
  const Object& object = *objects_[found->second];
  MappingOutcome reason = OpenRefusal(object, access);
  if (reason == MappingOutcome::Granted)
    reason = MapRefusal(object, view_access);
  if (reason == MappingOutcome::Granted && object.size < size)
    reason = MappingOutcome::TooSmall;
  return reason == MappingOutcome::Granted ? failed : reason;
}

MappingOutcome FakeMapping::OpenRefusal(const Object& object,
                                        MappingAccess access) {
  return object.refuse_at_map || Grants(object, access)
             ? MappingOutcome::Granted
             : object.refusal;
}

MappingOutcome FakeMapping::MapRefusal(const Object& object,
                                       MappingAccess access) {
  if (object.refuse_at_map && !Grants(object, access)) return object.refusal;
  return object.map_outcome;
}

MappingOutcome FakeMapping::Told(MappingOutcome reason) const {
  return reasons_on_request ? MappingOutcome::SystemError : reason;
}

void FakeWaiter::Begin() {
  if (waiting_) misuse.push_back("wait begun twice");
  waiting_ = true;
  sleeps_in_wait_ = 0;
  ++begins;
}

bool FakeWaiter::Sleep(unsigned milliseconds) {
  if (!waiting_) misuse.push_back("sleep outside a wait");
  sleeps.push_back(milliseconds);
  if (++sleeps_in_wait_ >= sleep_bound) {
    misuse.push_back("a wait reached " + std::to_string(sleep_bound) +
                     " sleeps");
    return false;
  }
  return on_sleep ? on_sleep(sleeps_in_wait_) : true;
}

void FakeWaiter::End() {
  if (!waiting_) misuse.push_back("wait ended outside a wait");
  waiting_ = false;
  ++ends;
}

MappingOutcome OpenAndMap(MappingApi& api, const std::string& name,
                          MappingAccess access) {
  MappingHandle handle;
  MappingOutcome outcome = api.Open(name, access, &handle);
  if (outcome != MappingOutcome::Granted) return outcome;
  MappedView view;
  outcome = api.Map(handle, access, InterfaceBlockSize, &view);
  if (outcome == MappingOutcome::Granted) api.Unmap(view);
  api.Close(handle);
  return outcome;
}

std::string ReadOnlyViewWriteProblem(MappingApi& api, const std::string& name) {
  MappingHandle handle;
  if (api.Open(name, MappingAccess::All, &handle) != MappingOutcome::Granted)
    return "open refused";
  MappedView view;
  if (api.Map(handle, MappingAccess::Read, InterfaceBlockSize, &view) !=
      MappingOutcome::Granted) {
    api.Close(handle);
    return "read-only map refused";
  }
  BlockView block(static_cast<volatile InterfaceBlock*>(view.address));
  std::string problem;
  uint32_t length = 1;
  if (block.EndCommand(0))
    problem = "the write did not fault";
  else if (!block.Load(&InterfaceBlock::StructLength, &length))
    problem = "the read faulted";
  else if (length != 0)
    problem = "the read gave " + std::to_string(length);
  api.Unmap(view);
  api.Close(handle);
  return problem;
}

}  // namespace kovrel
