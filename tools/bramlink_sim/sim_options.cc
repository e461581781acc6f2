#include "sim_options.h"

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

bool ParseDelay(const std::string& text, uint32_t* delay, std::string* err) {
  uint64_t value = 0;
  if (!ParseUnsigned(text, 0xFFFFFFFFu, &value, err)) return false;
  *delay = static_cast<uint32_t>(value);
  return true;
}

bool ParseSize(const std::string& text, uint64_t* size, std::string* err) {
  return ParseUnsigned(text, MaxMappingSize, size, err);
}

/// Whether the option takes a value.
bool TakesValue(const std::string& option) {
  static const char* const kWithValue[] = {
      "--name",  "--size",           "--set",         "--bytes", "--fill",
      "--reply", "--reply-delay-ms", "--permissions", "--sddl",  "--file",
      "--churn-seed"};
  for (const char* name : kWithValue) {
    if (option == name) return true;
  }
  return false;
}

bool ApplyOption(const std::string& option, const std::string& value,
                 SimOptions* options, std::string* err) {
  if (option == "--name") {
    if (value.empty()) {
      *err = "the name is empty";
      return false;
    }
    options->Name = value;
    return true;
  }
  if (option == "--size") return ParseSize(value, &options->Size, err);
  if (option == "--set" || option == "--bytes") {
    BlockEdit edit;
    const bool parsed = option == "--set"
                            ? ParseFieldSetting(value, &edit, err)
                            : ParseBytesSetting(value, &edit, err);
    if (!parsed) return false;
    options->Edits.push_back(edit);
    return true;
  }
  if (option == "--fill") {
    std::string byte;
    if (value.size() != 2 || !ParseHexBytes(value, &byte, err)) {
      *err = "--fill takes one byte as two hex digits";
      return false;
    }
    options->Fill = true;
    options->FillByte = static_cast<uint8_t>(byte[0]);
    return true;
  }
  if (option == "--reply") {
    if (!ParseReplyText(value, &options->Reply.Text, err)) return false;
    options->Reply.Explicit = true;
    options->Reply.Never = false;
    return true;
  }
  if (option == "--reply-delay-ms") {
    return ParseDelay(value, &options->Reply.DelayMs, err);
  }
  if (option == "--churn-seed") {
    return ParseUnsigned(value, 0xFFFFFFFFu, &options->ChurnSeed, err);
  }
  if (option == "--permissions") {
    uint64_t mode = 0;
    if (!ParseOctal(value, 07777, &mode, err)) return false;
    options->Permissions = static_cast<uint32_t>(mode);
    options->PermissionsGiven = true;
    return true;
  }
  if (option == "--sddl") {
    options->Sddl = value;
    options->SddlGiven = true;
    return true;
  }
  if (option == "--file") {
    if (value.empty()) {
      *err = "the file path is empty";
      return false;
    }
    options->File = value;
    return true;
  }
  *err = "unknown option " + option;
  return false;
}

}  // namespace

ParseOutcome ParseOptions(const std::vector<std::string>& args,
                          SimOptions* options, std::string* err) {
  SimOptions result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    bool has_value = false;
    const std::size_t equals = option.find('=');
    if (option.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
      has_value = true;
    }
    if (option == "--help" || option == "-h") return ParseOutcome::Help;
    if (option == "--empty" || option == "--demo" || option == "--no-reply" ||
        option == "--churn") {
      if (has_value) {
        *err = option + " takes no value";
        return ParseOutcome::Error;
      }
      if (option == "--empty") result.Empty = true;
      if (option == "--demo") result.Demo = true;
      if (option == "--churn") result.Churn = true;
      if (option == "--no-reply") result.Reply.Never = true;
      continue;
    }
    if (!TakesValue(option)) {
      *err = "unknown option " + option;
      return ParseOutcome::Error;
    }
    if (!has_value) {
      if (i + 1 == args.size()) {
        *err = option + " needs a value";
        return ParseOutcome::Error;
      }
      value = args[++i];
    }
    if (!ApplyOption(option, value, &result, err)) {
      *err = option + ": " + *err;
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
      "\n"
      "  --name NAME            object name (default Global\\BRAMLINK_IO)\n"
      "  --size N               mapping size in bytes (default 984)\n"
      "  --set FIELD=VALUE      set a field; repeatable, applied in order\n"
      "  --bytes OFFSET=HEX     raw bytes at a block offset\n"
      "  --fill HH              start from 984 bytes of HH, no defaults\n"
      "  --empty                start from zeros, no defaults\n"
      "  --demo                 moving statistics and the demo commands\n"
      "  --reply TEXT           reply to every \":\" command (default OK)\n"
      "  --reply-delay-ms N     wait N ms before replying\n"
      "  --no-reply             never reply\n"
      "  --churn                rewrite every statistics field without pause,\n"
      "                         random replies (see README.md)\n"
      "  --churn-seed N         seed of the churn's values (default 1)\n"
      "  --permissions OCTAL    POSIX: mode bits of the object (default 0600)\n"
      "  --sddl TEXT            Windows: security descriptor of the mapping\n"
      "  --file PATH            Windows: back the mapping with this file\n"
      "\n"
      "Texts take the escapes \\\\, \\n, \\r and \\xHH. Numbers are decimal "
      "or\n"
      "0x hex; SignalDbm may be negative.\n"
      "\n"
      "Fields:";
  std::size_t column = 7;
  for (const FieldInfo& field : Fields()) {
    const std::size_t width = std::string(field.Name).size() + 1;
    if (column + width > 72) {
      text += "\n       ";
      column = 7;
    }
    text += std::string(" ") + field.Name;
    column += width;
  }
  text += "\n\nDefault values (without --demo):\n";
  for (const char* setting : DefaultSettings()) {
    text += std::string("  ") + setting + "\n";
  }
  text += "  Command, Reply and the unused ranges are zero.\n";
  text += "\nStarting values with --demo:\n";
  for (const char* setting : DemoSettings()) {
    text += std::string("  ") + setting + "\n";
  }
  text +=
      "\n"
      "Standard output: ready, command TEXT, replied, ok, error TEXT,\n"
      "block HEX | block gone. Standard input: stop, set FIELD=VALUE,\n"
      "bytes OFFSET=HEX, reply TEXT, no-reply, reply-delay-ms N, shrink N,\n"
      "unlink. The end of standard input acts as stop.\n";
  return text;
}

bool ParseControlLine(const std::string& line, ControlLine* control,
                      std::string* err) {
  const std::size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const bool has_argument = space != std::string::npos;
  const std::string argument = has_argument ? line.substr(space + 1) : "";
  ControlLine result;
  const bool bare = word == "stop" || word == "no-reply" || word == "unlink";
  if (bare && has_argument) {
    *err = word + " takes no argument";
    return false;
  }
  if (!bare && !has_argument) {
    *err = word == "set" || word == "bytes" || word == "reply" ||
                   word == "reply-delay-ms" || word == "shrink"
               ? word + " needs an argument"
               : "unknown control line \"" + line + "\"";
    return false;
  }
  bool parsed = true;
  if (word == "stop") {
    result.What = ControlLine::Stop;
  } else if (word == "no-reply") {
    result.What = ControlLine::NoReply;
  } else if (word == "unlink") {
    result.What = ControlLine::Unlink;
  } else if (word == "set") {
    result.What = ControlLine::Edit;
    parsed = ParseFieldSetting(argument, &result.Change, err);
  } else if (word == "bytes") {
    result.What = ControlLine::Edit;
    parsed = ParseBytesSetting(argument, &result.Change, err);
  } else if (word == "reply") {
    result.What = ControlLine::Reply;
    parsed = ParseReplyText(argument, &result.Text, err);
  } else if (word == "reply-delay-ms") {
    result.What = ControlLine::ReplyDelay;
    uint32_t delay = 0;
    parsed = ParseDelay(argument, &delay, err);
    result.Number = delay;
  } else if (word == "shrink") {
    result.What = ControlLine::Shrink;
    parsed = ParseSize(argument, &result.Number, err);
  } else {
    *err = "unknown control line \"" + line + "\"";
    return false;
  }
  if (!parsed) return false;
  *control = result;
  return true;
}

}  // namespace sim
}  // namespace kovrel
