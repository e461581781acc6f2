#include "sim_options.h"

#include <algorithm>

#include "sim_text.h"

namespace kovrel {
namespace sim {
namespace {

bool ParseReplyText(const std::string& text, std::string* bytes,
                    std::string* err) {
  if (!ParseEscapes(text, bytes, err)) return false;
  // The console waits until Reply's first byte is not NUL.
  if (bytes->empty() || (*bytes)[0] == '\0') {
    *err = "a reply needs a first byte other than NUL";
    return false;
  }
  if (bytes->size() > ReplySize) {
    *err = "the reply has " + std::to_string(bytes->size()) +
           " bytes, Reply holds 600";
    return false;
  }
  return true;
}

bool ParseDelay(const std::string& text, uint64_t* delay, std::string* err) {
  return ParseUnsigned(text, 0xFFFFFFFFu, delay, err);
}

bool ParseSize(const std::string& text, uint64_t* size, std::string* err) {
  return ParseUnsigned(text, MaxMappingSize, size, err);
}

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

/// One control word of standard input; parsing and --help come from this
/// table too.
struct ControlSpec {
  const char* Word;
  const char* Argument;  // its name in --help; null: the word takes none
  const char* Help;
  ControlLine::Kind What;
  // Null for a word without an argument.
  bool (*Parse)(const std::string& argument, ControlLine* control,
                std::string* err);
};

const ControlSpec kControlWords[] = {
    {"stop", nullptr, "print the block, remove the object, exit",
     ControlLine::Stop, nullptr},
    {"set", "FIELD=VALUE", "as --set", ControlLine::Edit,
     [](const std::string& a, ControlLine* c, std::string* err) {
       return ParseFieldSetting(a, &c->Change, err);
     }},
    {"bytes", "OFFSET=HEX", "as --bytes", ControlLine::Edit,
     [](const std::string& a, ControlLine* c, std::string* err) {
       return ParseBytesSetting(a, &c->Change, err);
     }},
    {"reply", "TEXT", "as --reply", ControlLine::Reply,
     [](const std::string& a, ControlLine* c, std::string* err) {
       return ParseReplyText(a, &c->Text, err);
     }},
    {"no-reply", nullptr, "as --no-reply; drops a reply still delayed",
     ControlLine::NoReply, nullptr},
    {"reply-delay-ms", "N", "as --reply-delay-ms", ControlLine::ReplyDelay,
     [](const std::string& a, ControlLine* c, std::string* err) {
       return ParseDelay(a, &c->Number, err);
     }},
    {"shrink", "N", "POSIX: truncate the object to N bytes",
     ControlLine::Shrink,
     [](const std::string& a, ControlLine* c, std::string* err) {
       return ParseSize(a, &c->Number, err);
     }},
    {"unlink", nullptr, "remove the object's name", ControlLine::Unlink,
     nullptr},
};

/// "  NAME VALUE" padded to a column, then the help, continued below it.
void AppendHelpLine(const char* name, const char* value, const char* help,
                    std::string* text) {
  constexpr std::size_t kColumn = 25;
  std::string line = std::string("  ") + name;
  if (value != nullptr) line += std::string(" ") + value;
  line.resize(std::max(line.size() + 1, kColumn), ' ');
  for (const char* c = help; *c != '\0'; ++c) {
    line.push_back(*c);
    if (*c == '\n') line.append(kColumn, ' ');
  }
  *text += line + "\n";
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
  for (const ControlSpec& control : kControlWords) {
    AppendHelpLine(control.Word, control.Argument, control.Help, &text);
  }
  return text;
}

std::string VersionText() {
  return std::string("bramlink-sim (Kovrel) ") + KOVREL_VERSION + "\n";
}

bool ParseControlLine(const std::string& line, ControlLine* control,
                      std::string* err) {
  const std::size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const bool has_argument = space != std::string::npos;
  const ControlSpec* spec = nullptr;
  for (const ControlSpec& candidate : kControlWords) {
    if (word == candidate.Word) spec = &candidate;
  }
  if (spec == nullptr) {
    *err = "unknown control line \"" + line + "\"";
    return false;
  }
  if (spec->Argument == nullptr && has_argument) {
    *err = word + " takes no argument";
    return false;
  }
  if (spec->Argument != nullptr && !has_argument) {
    *err = word + " needs an argument";
    return false;
  }
  ControlLine result;
  result.What = spec->What;
  if (spec->Parse != nullptr &&
      !spec->Parse(line.substr(space + 1), &result, err)) {
    return false;
  }
  *control = result;
  return true;
}

}  // namespace sim
}  // namespace kovrel
