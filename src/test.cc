#include "test.h"

#include <algorithm>
#include <cstring>

namespace kovrel {

std::size_t StringSource::Read(char* buffer, std::size_t size) {
  ++reads_;
  const std::size_t take =
      std::min({size, chunk_, data_.size() - position_});
  if (take == 0 && fail_at_end) throw ConsoleError("Read error", "fake");
  std::memcpy(buffer, data_.data() + position_, take);
  position_ += take;
  return take;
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
  if (text.size() + size > capacity) throw ConsoleError("Write error", "fake");
  text.append(data, size);
  writes.push_back(size);
}

FakeMapping::Object& FakeMapping::Add(const std::string& name,
                                      std::vector<uint32_t> granted) {
  std::unique_ptr<Object>& object = objects_[name];
  object.reset(new Object);
  object->granted = std::move(granted);
  return *object;
}

MappingHandle FakeMapping::Open(const std::string& name,
                                uint32_t desired_access) {
  log.push_back("open " + name + " " + std::to_string(desired_access));
  auto found = objects_.find(name);
  if (found == objects_.end()) return nullptr;
  const std::vector<uint32_t>& granted = found->second->granted;
  if (std::find(granted.begin(), granted.end(), desired_access) ==
      granted.end()) {
    return nullptr;
  }
  ++open_handles;
  return found->second.get();
}

void* FakeMapping::Map(MappingHandle handle, uint32_t /*desired_access*/,
                       std::size_t size) {
  log.push_back("map");
  Object* object = static_cast<Object*>(handle);
  if (!object->mappable || size != InterfaceBlockSize) return nullptr;
  ++mapped_views;
  return &object->block;
}

void FakeMapping::Unmap(void* /*view*/, std::size_t /*size*/) {
  log.push_back("unmap");
  --mapped_views;
}

void FakeMapping::Close(MappingHandle /*handle*/) {
  log.push_back("close");
  --open_handles;
}

bool FakeWaiter::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  return on_sleep ? on_sleep(static_cast<int>(sleeps.size())) : true;
}

}  // namespace kovrel
