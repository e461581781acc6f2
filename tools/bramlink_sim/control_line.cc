#include "control_line.h"

#include <algorithm>

#include "sim_text.h"

namespace kovrel {
namespace sim {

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

namespace {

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

}  // namespace

void AppendControlHelp(std::string* text) {
  for (const ControlSpec& control : kControlWords) {
    AppendHelpLine(control.Word, control.Argument, control.Help, text);
  }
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
