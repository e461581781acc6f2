#include "test.h"

#include <algorithm>
#include <cstring>

namespace kovrel {

std::size_t StringSource::Read(char* buffer, std::size_t size) {
  ++reads_;
  if (size == 0) misuse.push_back("read of 0 bytes");
  if (ended_) misuse.push_back("read again after the end");
  std::size_t take = std::min(size, data_.size() - position_);
  if (!cuts_.empty()) take = std::min(take, cuts_[next_cut_++ % cuts_.size()]);
  if (take == 0 && fail_at_end) throw ConsoleError("Read error", "fake");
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

void StringSink::Write(const char* data, std::size_t size) {
  if (bytes + size > capacity) throw ConsoleError("Write error", "fake");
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

}  // namespace

MappingOutcome FakeMapping::Open(const std::string& name, MappingAccess access,
                                 MappingHandle* handle) {
  log.push_back("open " + name + " " + MappingAccessName(access));
  auto found = names_.find(name);
  if (found == names_.end()) return MappingOutcome::NoObject;
  const Object& object = *objects_[found->second];
  if (!object.refuse_at_map && !Grants(object, access)) return object.refusal;
  ++open_handles;
  handle->value = static_cast<std::intptr_t>(found->second);
  handle->open = true;
  handles_.push_back(handle->value);
  return MappingOutcome::Granted;
}

MappingOutcome FakeMapping::Map(const MappingHandle& handle,
                                MappingAccess access, std::size_t size,
                                MappedView* view) {
  log.push_back(std::string("map ") + MappingAccessName(access));
  if (!handle.open || std::find(handles_.begin(), handles_.end(),
                                handle.value) == handles_.end()) {
    misuse.push_back("map of a handle that is not open");
    return MappingOutcome::OtherFailure;
  }
  Object& object = *objects_[static_cast<std::size_t>(handle.value)];
  if (size != InterfaceBlockSize) misuse.push_back("map of another size");
  if (object.refuse_at_map && !Grants(object, access)) return object.refusal;
  if (object.map_outcome != MappingOutcome::Granted) return object.map_outcome;
  ++mapped_views;
  view->address = object.place != nullptr
                      ? const_cast<InterfaceBlock*>(object.place)
                      : &object.block;
  view->length = size;
  views_.push_back(view->address);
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
  --mapped_views;
}

void FakeMapping::Close(const MappingHandle& handle) {
  log.push_back("close");
  if (!handle.open || !Release(handles_, handle.value)) {
    misuse.push_back("close of a handle not open");
    return;
  }
  --open_handles;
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
  ++sleeps_in_wait_;
  return on_sleep ? on_sleep(sleeps_in_wait_) : true;
}

void FakeWaiter::End() {
  if (!waiting_) misuse.push_back("wait ended outside a wait");
  waiting_ = false;
  ++ends;
}

}  // namespace kovrel
