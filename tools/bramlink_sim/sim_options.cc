#include "sim_options.h"

#include "control_line.h"
#include "sim_text.h"

namespace kovrel {
namespace sim {
namespace {

bool NonEmpty(const std::string& value, const char* what, std::string* err) {
  if (value.empty()) *err = std::string("the ") + what + " is empty";
  return !value.empty();
}

bool AddEdit(bool (*parse)(const std::string&, BlockEdit*, std::string*),
             const std::string& value, SimOptions* options, std::string* err) {
  BlockEdit edit;
  if (!parse(value, &edit, err)) return false;
  options->Edits.push_back(edit);
  return true;
}

/// One command-line option. Parsing and --help both come from this table.
struct OptionSpec {
  const char* Name;
  const char* Value;  // its name in --help; null: the option takes none
  const char* Help;   // a '\n' continues on an indented line
  // The value is empty for an option that takes none.
  bool (*Apply)(const std::string& value, SimOptions* options,
                std::string* err);
  // Help and Version answer instead of running.
  ParseOutcome Outcome = ParseOutcome::Run;
  const char* Alias = nullptr;  // a short name, listed before Name in --help
};

const OptionSpec kOptions[] = {
    {"--name", "NAME", "object name (default Global\\BRAMLINK_IO)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       if (!NonEmpty(v, "name", err)) return false;
       o->Mapping.Name = v;
       return true;
     }},
    {"--size", "N", "mapping size in bytes (default 984)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       return ParseSize(v, &o->Mapping.Size, err);
     }},
    {"--set", "FIELD=VALUE", "set a field; repeatable, applied in order",
     [](const std::string& v, SimOptions* o, std::string* err) {
       return AddEdit(ParseFieldSetting, v, o, err);
     }},
    {"--bytes", "OFFSET=HEX", "raw bytes at a block offset",
     [](const std::string& v, SimOptions* o, std::string* err) {
       return AddEdit(ParseBytesSetting, v, o, err);
     }},
    {"--fill", "HH", "start from 984 bytes of HH, no defaults",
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
    {"--empty", nullptr, "start from zeros, no defaults",
     [](const std::string&, SimOptions* o, std::string*) {
       o->Empty = true;
       return true;
     }},
    {"--demo", nullptr, "moving statistics and the demo commands",
     [](const std::string&, SimOptions* o, std::string*) {
       o->Demo = true;
       return true;
     }},
    {"--reply", "TEXT", "reply to every \":\" command (default OK)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       if (!ParseReplyText(v, &o->Reply.Text, err)) return false;
       o->Reply.Explicit = true;
       o->Reply.Never = false;
       return true;
     }},
    {"--reply-delay-ms", "N", "wait N ms before replying",
     [](const std::string& v, SimOptions* o, std::string* err) {
       uint64_t delay = 0;
       if (!ParseDelay(v, &delay, err)) return false;
       o->Reply.DelayMs = static_cast<uint32_t>(delay);
       return true;
     }},
    {"--no-reply", nullptr, "never reply",
     [](const std::string&, SimOptions* o, std::string*) {
       o->Reply.Never = true;
       return true;
     }},
    {"--churn", nullptr,
     "rewrite every statistics field without pause,\nrandom replies (see "
     "README.md)",
     [](const std::string&, SimOptions* o, std::string*) {
       o->Churn = true;
       return true;
     }},
    {"--churn-seed", "N", "seed of the churn's values (default 1)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       return ParseUnsigned(v, 0xFFFFFFFFu, &o->ChurnSeed, err);
     }},
    {"--permissions", "OCTAL", "POSIX: mode bits of the object (default 0600)",
     [](const std::string& v, SimOptions* o, std::string* err) {
       uint64_t mode = 0;
       if (!ParseOctal(v, 07777, &mode, err)) return false;
       o->Mapping.Permissions = static_cast<uint32_t>(mode);
       o->Mapping.PermissionsGiven = true;
       return true;
     }},
    {"--flock", nullptr,
     "POSIX: hold flock on the object, as a host that\nguards its single "
     "instance with it",
     [](const std::string&, SimOptions* o, std::string*) {
       o->Mapping.Flock = true;
       return true;
     }},
    {"--sddl", "TEXT", "Windows: security descriptor of the mapping",
     [](const std::string& v, SimOptions* o, std::string*) {
       o->Mapping.Sddl = v;
       o->Mapping.SddlGiven = true;
       return true;
     }},
    {"--file", "PATH", "Windows: back the mapping with this file",
     [](const std::string& v, SimOptions* o, std::string* err) {
       if (!NonEmpty(v, "file path", err)) return false;
       o->Mapping.File = v;
       return true;
     }},
    {"--help", nullptr, "this text, then exit", nullptr, ParseOutcome::Help,
     "-h"},
    {"--version", nullptr, "the version, then exit", nullptr,
     ParseOutcome::Version},
};

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.Name ||
        (option.Alias != nullptr && name == option.Alias)) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

ParseOutcome ParseOptions(const std::vector<std::string>& args,
                          SimOptions* options, std::string* err) {
  SimOptions result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    const std::size_t equals = name.find('=');
    if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
    const OptionSpec* option = FindOption(name);
    if (option == nullptr) {
      *err = "unknown option " + name;
      return ParseOutcome::Error;
    }
    if (option->Value == nullptr && has_value) {
      *err = name + " takes no value";
      return ParseOutcome::Error;
    }
    if (option->Outcome != ParseOutcome::Run) return option->Outcome;
    if (option->Value != nullptr && !has_value) {
      if (i + 1 == args.size()) {
        *err = name + " needs a value";
        return ParseOutcome::Error;
      }
      value = args[++i];
    }
    if (!option->Apply(value, &result, err)) {
      *err = name + ": " + *err;
      return ParseOutcome::Error;
    }
  }
  if (result.Demo && result.Churn) {
    // Both would write the statistics; neither would be what it says.
    *err = "--demo and --churn exclude each other";
    return ParseOutcome::Error;
  }
  *options = result;
  return ParseOutcome::Run;
}

std::string HelpText() {
  std::string text =
      "Usage: bramlink-sim [options]\n"
      "Publishes a connection manager's interface block under a mapping name\n"
      "and answers the commands posted into it.\n"
      "\n";
  for (const OptionSpec& option : kOptions) {
    const std::string name =
        option.Alias == nullptr
            ? std::string(option.Name)
            : std::string(option.Alias) + ", " + option.Name;
    AppendHelpLine(name.c_str(), option.Value, option.Help, &text);
  }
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
  AppendControlHelp(&text);
  return text;
}

std::string VersionText() {
  return std::string("bramlink-sim (Kovrel) ") + KOVREL_VERSION + "\n";
}

}  // namespace sim
}  // namespace kovrel
