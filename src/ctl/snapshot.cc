#include "ctl/snapshot.h"

#include <cstring>

namespace kovrel {
namespace {

template <typename T>
struct MemberType;
template <typename T>
struct MemberType<T InterfaceBlock::*> {
  using type = T;
};

template <auto Field>
bool LoadNumber(const BlockView& view, int64_t* value) {
  typename MemberType<decltype(Field)>::type loaded{};
  if (!view.Load(Field, &loaded)) return false;
  *value = loaded;
  return true;
}

template <auto Field>
bool ReadText(const BlockView& view, std::string* bytes) {
  return view.ReadText(Field, bytes);
}

}  // namespace

const std::array<NumberField, NumberFieldCount> NumberFields = {{
    {"StructLength", LoadNumber<&InterfaceBlock::StructLength>,
     "bramlink_struct_length_bytes", "bytes",
     "Length of the structure as the manager states it."},
    {"StructVersion", LoadNumber<&InterfaceBlock::StructVersion>,
     "bramlink_struct_version", "", "Version of the structure."},
    {"ProgramVersion", LoadNumber<&InterfaceBlock::ProgramVersion>,
     "bramlink_program_version", "",
     "Version of the manager, major times 256 plus minor."},
    {"ProcessCounter", LoadNumber<&InterfaceBlock::ProcessCounter>,
     "bramlink_process_counter", "", "Counter kept by the manager."},
    {"TotalVolumeKB", LoadNumber<&InterfaceBlock::TotalVolumeKB>,
     "bramlink_total_volume_kilobytes", "kilobytes", "Summed data volume."},
    {"TotalOnlineMinutes", LoadNumber<&InterfaceBlock::TotalOnlineMinutes>,
     "bramlink_total_online_minutes", "minutes", "Summed time online."},
    {"OnlineSeconds", LoadNumber<&InterfaceBlock::OnlineSeconds>,
     "bramlink_online_seconds", "seconds", "Time online."},
    {"OfflineSeconds", LoadNumber<&InterfaceBlock::OfflineSeconds>,
     "bramlink_offline_seconds", "seconds", "Time offline."},
    {"UpSpeed", LoadNumber<&InterfaceBlock::UpSpeed>,
     "bramlink_up_speed_bytes_per_second", "bytes_per_second", "Upload rate."},
    {"DownSpeed", LoadNumber<&InterfaceBlock::DownSpeed>,
     "bramlink_down_speed_bytes_per_second", "bytes_per_second",
     "Download rate."},
    {"NetworkMode", LoadNumber<&InterfaceBlock::NetworkMode>,
     "bramlink_network_mode", "", "Radio mode code: 1 GPRS, 2 UMTS."},
    {"SignalStrength", LoadNumber<&InterfaceBlock::SignalStrength>,
     "bramlink_signal_strength", "", "Signal level as a raw value."},
    {"SignalPercent", LoadNumber<&InterfaceBlock::SignalPercent>,
     "bramlink_signal_percent", "percent", "Signal level in percent."},
    {"SignalDbm", LoadNumber<&InterfaceBlock::SignalDbm>, "bramlink_signal_dbm",
     "dbm", "Signal level in dBm."},
}};

const std::array<TextField, TextFieldCount> TextFields = {{
    {"NetworkName", ReadText<&InterfaceBlock::NetworkName>, "network_name"},
    {"Plmn", ReadText<&InterfaceBlock::Plmn>, "plmn"},
    {"Lac", ReadText<&InterfaceBlock::Lac>, "lac"},
    {"CellId", ReadText<&InterfaceBlock::CellId>, "cell_id"},
    {"Message", ReadText<&InterfaceBlock::Message>, "message"},
    {"MiniMessage", ReadText<&InterfaceBlock::MiniMessage>, "mini_message"},
    {"ErrorMessage", ReadText<&InterfaceBlock::ErrorMessage>, "error_message"},
}};

int64_t Snapshot::Number(const char* name) const {
  for (std::size_t i = 0; i < NumberFieldCount; ++i) {
    if (std::strcmp(NumberFields[i].Name, name) == 0) {
      return Numbers[i];
    }
  }
  return 0;
}

const std::string& Snapshot::Text(const char* name) const {
  for (std::size_t i = 0; i < TextFieldCount; ++i) {
    if (std::strcmp(TextFields[i].Name, name) == 0) return Texts[i];
  }
  static const std::string none;
  return none;
}

bool ReadFields(const BlockView& view, Snapshot* snapshot) {
  for (std::size_t i = 0; i < NumberFieldCount; ++i) {
    if (!NumberFields[i].Load(view, &snapshot->Numbers[i])) return false;
  }
  for (std::size_t i = 0; i < TextFieldCount; ++i) {
    if (!TextFields[i].Read(view, &snapshot->Texts[i])) return false;
  }
  return true;
}

SnapshotOutcome ReadSnapshot(const std::function<bool(Snapshot*)>& read,
                             Snapshot* snapshot, int tries) {
  Snapshot previous;
  if (!read(&previous)) return SnapshotOutcome::Faulted;
  for (int made = 1; made < tries; ++made) {
    Snapshot next;
    if (!read(&next)) return SnapshotOutcome::Faulted;
    if (next == previous) {
      *snapshot = std::move(next);
      return SnapshotOutcome::Steady;
    }
    previous = std::move(next);
  }
  *snapshot = std::move(previous);
  return SnapshotOutcome::Moving;
}

}  // namespace kovrel
