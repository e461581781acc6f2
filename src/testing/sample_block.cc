#include "testing/sample_block.h"

#include <cstring>

namespace kovrel {

InterfaceBlock SampleBlock() {
  InterfaceBlock block = {};
  block.StructLength = InterfaceBlockSize;
  block.StructVersion = 1;
  block.ProgramVersion = 0x0405;
  block.ProcessCounter = 4711;
  block.TotalVolumeKB = 1234567;
  block.TotalOnlineMinutes = 98765;
  block.OnlineSeconds = 3600;
  block.OfflineSeconds = 42;
  block.UpSpeed = 12345;
  block.DownSpeed = 456789;
  block.NetworkMode = 2;
  block.SignalStrength = 21;
  block.SignalPercent = 68;
  block.SignalDbm = -71;
  SetText(block.NetworkName, "Demo Mobile");
  SetText(block.Plmn, "26299");
  SetText(block.Lac, "1A2B");
  SetText(block.CellId, "3C4D");
  SetText(block.Message, "Connected");
  SetText(block.MiniMessage, "online");
  return block;
}

void SetText(char* field, std::size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

}  // namespace kovrel
