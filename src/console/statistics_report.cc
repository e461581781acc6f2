#include "console/statistics_report.h"

#include <new>
#include <string>

#include "console/denial_lines.h"
#include "host/display.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

/// The view went away under us (the object shrank or was unmapped). Thrown
/// only here and caught only by StatisticsReport.
struct BlockFault {};

/// Reads the block for one report; every accessor goes to the view anew.
class FieldReader {
 public:
  explicit FieldReader(const BlockView& view) : view_(view) {}

  template <typename T>
  T Number(T InterfaceBlock::*field) const {
    T value;
    if (!view_.Load(field, &value)) throw BlockFault();
    return value;
  }

  template <std::size_t N>
  std::string Text(char (InterfaceBlock::*field)[N]) const {
    std::string text;
    if (!view_.ReadText(field, &text)) throw BlockFault();
    return text;
  }

 private:
  const BlockView& view_;
};

void WriteReport(const FieldReader& block, ConsoleOutput& out, char sep) {
  using B = InterfaceBlock;
  auto u32 = [&](uint32_t B::*field) {
    return UnsignedText(block.Number(field));
  };
  auto rate = [&](uint32_t B::*field) {
    return FormatRate(block.Number(field), sep);
  };

  out.WriteLine("Laenge der Struktur: " + u32(&B::StructLength));
  out.WriteLine("Strukturversion    : " +
                UnsignedText(block.Number(&B::StructVersion)));
  out.WriteLine("Programmversion    : " +
                FormatVersionWord(block.Number(&B::ProgramVersion)));
  out.WriteLine("Prozesszaehler     : " + u32(&B::ProcessCounter));
  out.WriteLine("");
  out.WriteLine("Summiertes Datenvolumen: " + u32(&B::TotalVolumeKB) +
                " kBytes");
  out.WriteLine("Summierte Onlinezeit   : " + u32(&B::TotalOnlineMinutes) +
                " Minuten");
  out.WriteLine("");
  out.WriteLine("Aktuelle Onlinezeit        : " + u32(&B::OnlineSeconds) +
                " Sekunden");
  out.WriteLine("Aktuelle/Letzte Offlinezeit: " + u32(&B::OfflineSeconds) +
                " Sekunden");
  out.WriteLine("");
  out.WriteLine("Upspeed  : " + rate(&B::UpSpeed) + " kBytes/s");
  out.WriteLine("Downspeed: " + rate(&B::DownSpeed) + " kBytes/s");
  out.WriteLine("");
  const uint8_t mode = block.Number(&B::NetworkMode);
  out.WriteLine("Betriebsart  : " + UnsignedText(mode) + " (" +
                NetworkModeName(NetworkModeKindOf(mode)) + ")");
  // Left to right within the line: strength, percent, then dBm.
  std::string signal =
      "Signalstaerke: " + UnsignedText(block.Number(&B::SignalStrength));
  signal += " = " + UnsignedText(block.Number(&B::SignalPercent));
  signal += "% = " + SignedText(block.Number(&B::SignalDbm)) + " DBM";
  out.WriteLine(signal);
  out.WriteLine("");
  out.WriteLine("Netzname: " + block.Text(&B::NetworkName));
  out.WriteLine("PLMN    : " + block.Text(&B::Plmn));
  out.WriteLine("LAC     : " + block.Text(&B::Lac));
  out.WriteLine("Cell-ID : " + block.Text(&B::CellId));
  out.WriteLine("");
  out.WriteLine("Meldung      : " + block.Text(&B::Message));
  out.WriteLine("Mini-Meldung : " + block.Text(&B::MiniMessage));
  out.WriteLine("Fehlermeldung: " + block.Text(&B::ErrorMessage));
}

}  // namespace

void StatisticsReport(const BlockView& view, AccessMode mode,
                      ConsoleOutput& out, char decimal_separator) {
  if (mode == AccessMode::None) {
    WriteDenial(out, "You do not have READ access.");
    return;
  }
  const char* const guess = "Probably you do not have READ access.";
  try {
    // Cut short inside its first page, the object reads as zeros past its
    // end without any fault: as good as gone.
    if (!view.Intact()) throw BlockFault();
    WriteReport(FieldReader(view), out, decimal_separator);
  } catch (const BlockFault&) {
    WriteFailure(out, guess);
  } catch (const std::bad_alloc&) {
    // Each line is whole before it is written, so a line that ran out of
    // memory left nothing of itself behind.
    WriteFailure(out, guess);
  }
}

std::string FormatRate(uint32_t bytes_per_second, char decimal_separator) {
  return DecimalFractionText(bytes_per_second, 3, TrailingZeros::Drop,
                             decimal_separator);
}

}  // namespace kovrel
