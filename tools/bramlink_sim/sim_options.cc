#include "sim_options.h"

#include <algorithm>
#include <cstdlib>

#include "sim_text.h"

namespace kovrel {
namespace sim {
namespace {

/// The largest --size and `shrink` value.
constexpr uint64_t kMaxMappingSize = 1u << 30;

bool NonEmpty(const std::string& value, const char* what, std::string* err) {
  if (value.empty()) *err = std::string("the ") + what + " is empty";
  return !value.empty();
}

template <bool SimOptions::*Flag>
bool SetFlag(const std::string&, SimOptions* options, std::string*) {
  options->*Flag = true;
  return true;
}

/// One word of the sim: the option "--" + Word when it has OptionHelp, the
/// control line Word when it has ControlHelp, or both. Each list in --help
/// follows the table's order.
struct OptionRow {
  const char* Word;
  const char* Value;       // its name in --help; null: the word takes none
  const char* OptionHelp;  // a '\n' continues on an indented line
  // Sets an option that is no control line.
  bool (*Set)(const std::string& value, SimOptions* options, std::string* err);
  const char* ControlHelp = nullptr;
  ControlLine::Kind What = ControlLine::Stop;
  // Reads the value of a row that is a control line.
  bool (*Parse)(const std::string& value, ControlLine* line,
                std::string* err) = nullptr;
};

const OptionRow kRows[] = {
    {"stop", nullptr, nullptr, nullptr,
     "print the block, remove the object, exit", ControlLine::Stop},
    {"name", "NAME", "object name (default Global\\BRAMLINK_IO)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       if (!NonEmpty(v, "name", err)) return false;
       o->Mapping.Name = v;
       return true;
     }},
    {"size", "N", "mapping size in bytes (default 984)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       return ParseUnsigned(v, kMaxMappingSize, &o->Mapping.Size, err);
     }},
    {"set", "FIELD=VALUE", "set a field; repeatable, applied in order", nullptr,
     "as --set", ControlLine::Edit,
     [](const std::string& v, ControlLine* c, std::string* err) {
       return ParseFieldSetting(v, &c->Change, err);
     }},
    {"bytes", "OFFSET=HEX", "raw bytes at a block offset", nullptr,
     "as --bytes", ControlLine::Edit,
     [](const std::string& v, ControlLine* c, std::string* err) {
       return ParseBytesSetting(v, &c->Change, err);
     }},
    {"fill", "HH", "start from 984 bytes of HH, no defaults",
     [](const std::string& v, SimOptions* o, std::string* err) {
       std::string byte;
       if (v.size() != 2 || !ParseHexBytes(v, &byte, err)) {
         *err = "--fill takes one byte as two hex digits";
         return false;
       }
       o->Fill = true;
       o->FillByte = static_cast<uint8_t>(byte[0]);
       return true;
     }},
    {"empty", nullptr, "start from zeros, no defaults",
     SetFlag<&SimOptions::Empty>},
    {"demo", nullptr, "moving statistics and the demo commands",
     SetFlag<&SimOptions::Demo>},
    {"reply", "TEXT", "reply to every \":\" command (default OK)", nullptr,
     "as --reply", ControlLine::Reply,
     [](const std::string& v, ControlLine* c, std::string* err) {
       if (!ParseEscapes(v, &c->Text, err)) return false;
       // The console waits until Reply's first byte is not NUL.
       if (c->Text.empty() || c->Text[0] == '\0') {
         *err = "a reply needs a first byte other than NUL";
         return false;
       }
       if (c->Text.size() > ReplySize) {
         *err = "the reply has " + std::to_string(c->Text.size()) +
                " bytes, Reply holds 600";
         return false;
       }
       return true;
     }},
    {"reply-delay-ms", "N", "wait N ms before replying", nullptr,
     "as --reply-delay-ms", ControlLine::ReplyDelay,
     [](const std::string& v, ControlLine* c, std::string* err) {
       return ParseUnsigned(v, 0xFFFFFFFFu, &c->Number, err);
     }},
    {"no-reply", nullptr, "never reply", nullptr,
     "as --no-reply; drops a reply still delayed", ControlLine::NoReply},
    {"shrink", "N", nullptr, nullptr, "POSIX: truncate the object to N bytes",
     ControlLine::Shrink,
     [](const std::string& v, ControlLine* c, std::string* err) {
       return ParseUnsigned(v, kMaxMappingSize, &c->Number, err);
     }},
    {"unlink", nullptr, nullptr, nullptr, "remove the object's name",
     ControlLine::Unlink},
    {"churn", nullptr,
     "rewrite every statistics field without pause,\nrandom replies (see "
     "README.md)",
     SetFlag<&SimOptions::Churn>},
    {"churn-seed", "N", "seed of the churn's values (default 1)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       return ParseUnsigned(v, 0xFFFFFFFFu, &o->ChurnSeed, err);
     }},
    {"replay", "FILE",
     "play back a `kovrelctl history --format csv`\nexport into the block, "
     "at its pace",
     [](const std::string& v, SimOptions* o, std::string* err) {
       if (!NonEmpty(v, "replay file", err)) return false;
       o->ReplayFile = v;
       return true;
     }},
    {"speed", "N", "with --replay: N times as fast (default 1)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       char* end = nullptr;
       const double speed = std::strtod(v.c_str(), &end);
       if (v.empty() || *end != '\0' || !(speed > 0 && speed <= 1e6)) {
         *err = "--speed takes a number above 0";
         return false;
       }
       o->ReplaySpeed = speed;
       return true;
     }},
    {"permissions", "OCTAL", "POSIX: mode bits of the object (default 0600)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       uint64_t mode = 0;
       if (!ParseOctal(v, 07777, &mode, err)) return false;
       o->Mapping.Permissions = static_cast<uint32_t>(mode);
       o->Mapping.PermissionsGiven = true;
       return true;
     }},
    {"flock", nullptr,
     "POSIX: hold flock on the object, as a host that\nguards its single "
     "instance with it",
     [](const std::string&, SimOptions* o, std::string*) {
       o->Mapping.Flock = true;
       return true;
     }},
    {"sddl", "TEXT", "Windows: security descriptor of the mapping",
     [](const std::string& v, SimOptions* o, std::string*) {
       o->Mapping.Sddl = v;
       o->Mapping.SddlGiven = true;
       return true;
     }},
    {"file", "PATH", "Windows: back the mapping with this file",
     [](const std::string& v, SimOptions* o, std::string* err) {
       if (!NonEmpty(v, "file path", err)) return false;
       o->Mapping.File = v;
       return true;
     }},
};

/// The row of `word` among the options or among the control lines, as
/// `help` picks.
const OptionRow* FindRow(const std::string& word,
                         const char* OptionRow::*help) {
  for (const OptionRow& row : kRows) {
    if (row.*help != nullptr && word == row.Word) return &row;
  }
  return nullptr;
}

/// The line a control row makes of its value (ignored without one).
bool ReadLine(const OptionRow& row, const std::string& value, ControlLine* line,
              std::string* err) {
  line->What = row.What;
  return row.Value == nullptr || row.Parse(value, line, err);
}

/// Applies one option; one that is a control line too acts as that line
/// would before the sim starts.
bool TakeOption(const OptionRow& row, const std::string& value,
                SimOptions* options, std::string* err) {
  if (row.Set != nullptr) return row.Set(value, options, err);
  ControlLine line;
  if (!ReadLine(row, value, &line, err)) return false;
  if (line.What == ControlLine::Edit) options->Edits.push_back(line.Change);
  ChangeReplies(line, &options->Reply);
  return true;
}

/// "  NAME VALUE" padded to a column, then the help, continued below it.
void AppendHelpLine(const std::string& name, const char* value,
                    const char* help, std::string* text) {
  constexpr std::size_t kColumn = 25;
  std::string line = "  " + name;
  if (value != nullptr) line += std::string(" ") + value;
  line.resize(std::max(line.size() + 1, kColumn), ' ');
  for (const char* c = help; *c != '\0'; ++c) {
    line.push_back(*c);
    if (*c == '\n') line.append(kColumn, ' ');
  }
  *text += line + "\n";
}

}  // namespace

void ChangeReplies(const ControlLine& line, ReplyRule* rule) {
  switch (line.What) {
    case ControlLine::Reply:
      rule->Text = line.Text;
      rule->Explicit = true;
      rule->Never = false;
      break;
    case ControlLine::NoReply:
      rule->Never = true;
      break;
    case ControlLine::ReplyDelay:
      rule->DelayMs = static_cast<uint32_t>(line.Number);
      break;
    default:
      break;
  }
}

ParseOutcome ParseOptions(const std::vector<std::string>& args,
                          SimOptions* options, std::string* err) {
  SimOptions result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    const bool dashes = name.compare(0, 2, "--") == 0;
    const std::size_t equals = name.find('=');
    const bool has_value = dashes && equals != std::string::npos;
    if (has_value) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const bool help = name == "-h" || name == "--help";
    const bool answers = help || name == "--version";
    const OptionRow* row =
        dashes ? FindRow(name.substr(2), &OptionRow::OptionHelp) : nullptr;
    if (row == nullptr && !answers) {
      *err = "unknown option " + name;
      return ParseOutcome::Error;
    }
    const bool takes_value = row != nullptr && row->Value != nullptr;
    if (has_value && !takes_value) {
      *err = name + " takes no value";
      return ParseOutcome::Error;
    }
    if (answers) return help ? ParseOutcome::Help : ParseOutcome::Version;
    if (takes_value && !has_value) {
      if (i + 1 == args.size()) {
        *err = name + " needs a value";
        return ParseOutcome::Error;
      }
      value = args[++i];
    }
    if (!TakeOption(*row, value, &result, err)) {
      *err = name + ": " + *err;
      return ParseOutcome::Error;
    }
  }
  if (!result.ReplayFile.empty() && (result.Demo || result.Churn)) {
    *err = "--replay excludes --demo and --churn";
    return ParseOutcome::Error;
  }
  if (result.Demo && result.Churn) {
    // Both would write the statistics; neither would be what it says.
    *err = "--demo and --churn exclude each other";
    return ParseOutcome::Error;
  }
  *options = result;
  return ParseOutcome::Run;
}

bool ParseControlLine(const std::string& line, ControlLine* control,
                      std::string* err) {
  const std::size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const OptionRow* row = FindRow(word, &OptionRow::ControlHelp);
  if (row == nullptr) {
    *err = "unknown control line \"" + line + "\"";
    return false;
  }
  const bool has_argument = space != std::string::npos;
  if (has_argument != (row->Value != nullptr)) {
    *err = word + (has_argument ? " takes no argument" : " needs an argument");
    return false;
  }
  ControlLine result;
  if (!ReadLine(*row, has_argument ? line.substr(space + 1) : "", &result,
                err)) {
    return false;
  }
  *control = result;
  return true;
}

std::string HelpText() {
  std::string text =
      "Usage: bramlink-sim [options]\n"
      "Publishes a connection manager's interface block under a mapping name\n"
      "and answers the commands posted into it.\n"
      "\n";
  for (const OptionRow& row : kRows) {
    if (row.OptionHelp == nullptr) continue;
    AppendHelpLine(std::string("--") + row.Word, row.Value, row.OptionHelp,
                   &text);
  }
  AppendHelpLine("-h, --help", nullptr, "this text, then exit", &text);
  AppendHelpLine("--version", nullptr, "the version, then exit", &text);
  text +=
      "\n"
      "Texts take the escapes \\\\, \\n, \\r and \\xHH. Numbers are decimal "
      "or\n"
      "0x hex; SignalDbm may be negative.\n"
      "\n"
      "Fields:";
  std::size_t column = 7;
  for (const BlockField& field : BlockFields) {
    const std::size_t width = std::string(field.Name).size() + 1;
    if (column + width > 72) {
      text += "\n       ";
      column = 7;
    }
    text += std::string(" ") + field.Name;
    column += width;
  }
  text += "\n\nDefault values (without --demo):\n";
  for (const Setting& setting : DefaultSettings()) {
    text += "  " + SettingText(setting) + "\n";
  }
  text += "  Command, Reply and the unused ranges are zero.\n";
  text += "\nStarting values with --demo:\n";
  for (const Setting& setting : DemoSettings()) {
    text += "  " + SettingText(setting) + "\n";
  }
  text +=
      "\n"
      "Standard output: ready, command TEXT, replied, ok, error TEXT,\n"
      "block HEX | block gone.\n"
      "\n"
      "Standard input, one control line each (the end of input acts as "
      "stop):\n";
  for (const OptionRow& row : kRows) {
    if (row.ControlHelp == nullptr) continue;
    AppendHelpLine(row.Word, row.Value, row.ControlHelp, &text);
  }
  return text;
}

std::string VersionText() {
  return std::string("bramlink-sim (Kovrel) ") + KOVREL_VERSION + "\n";
}

}  // namespace sim
}  // namespace kovrel
