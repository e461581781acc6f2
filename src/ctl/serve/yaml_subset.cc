/*
 * Reads the YAML subset in two steps. First the text is cut into lines, and each line that holds
 * an entry becomes a flat record with its line number, indentation, key and value. Then a
 * recursive builder walks those records with one shared index and nests them by comparing
 * indentations. Line-level faults are thus found before nesting faults, even when the nesting
 * fault stands higher in the file. Functions that know the line report through Fail; the lower
 * ones fill `what`, and ReadEntry adds the line.
 */
#include "ctl/serve/yaml_subset.h"

#include <cstddef>

namespace kovrel {
namespace {

/// One line that holds an entry: "key: value" or "key:" before its children.
struct Entry {
  int Line = 0;
  // Count of leading spaces; only comparisons between entries matter, so any step width works.
  std::size_t Indent = 0;
  std::string Key;
  YamlNode Value;         // Null, a scalar or an empty mapping
  bool OpensMap = false;  // "key:" with nothing after it
};

bool Fail(int line, const std::string& what, std::string* error) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

/// Whether what follows a value is only spaces and perhaps a comment.
bool OnlyComment(const std::string& rest) {
  const std::size_t start = rest.find_first_not_of(' ');
  return start == std::string::npos || rest[start] == '#';
}

/// A quoted scalar starting at `text[*at]`; moves `*at` past its closing quote.
bool Quoted(const std::string& text, std::size_t* at, std::string* value,
            std::string* what) {
  // The caller guarantees that `text[*at]` is a quote. On failure `*at` does not move, though
  // `*value` may hold a part.
  const char quote = text[*at];
  std::size_t i = *at + 1;
  value->clear();
  while (i < text.size()) {
    const char c = text[i];
    if (c == quote) {
      // Two single quotes inside a single-quoted text stand for one: 'it''s' gives it's. This must
      // be tested before the quote is taken as the closing one.
      if (quote == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
        value->push_back('\'');
        i += 2;
        continue;
      }
      *at = i + 1;
      return true;
    }
    if (quote == '"' && c == '\\') {
      // A backslash as the last character has nothing to escape; leaving the loop reports the text
      // as unclosed.
      if (i + 1 >= text.size()) break;
      const char escaped = text[i + 1];
      switch (escaped) {
        case '\\':
        case '"':
        case '/':
          value->push_back(escaped);
          break;
        case 'n':
          value->push_back('\n');
          break;
        case 't':
          value->push_back('\t');
          break;
        default:
          *what = std::string("the escape \\") + escaped + " is not supported";
          return false;
      }
      i += 2;
      continue;
    }
    value->push_back(c);
    ++i;
  }
  *what = "a quoted text that does not end on its line";
  return false;
}

/// The value after "key:", already without leading spaces.
bool ReadValue(const std::string& text, Entry* entry, std::string* what) {
  entry->Value.Line = entry->Line;
  // Only a candidate for a mapping: BuildMap decides by the next entry's indentation, and without
  // deeper entries the value stays Null.
  if (text.empty() || text[0] == '#') {
    entry->OpensMap = true;
    return true;
  }
  if (text[0] == '"' || text[0] == '\'') {
    std::size_t at = 0;
    std::string value;
    if (!Quoted(text, &at, &value, what)) return false;
    if (!OnlyComment(text.substr(at))) {
      *what = "text after a quoted value";
      return false;
    }
    // Set even when the text is empty, so '' is a scalar and not Null; likewise a quoted "null"
    // stays text.
    entry->Value.Type = YamlNode::Kind::Scalar;
    entry->Value.Text = value;
    return true;
  }
  // Has to come before the refusal below, whose list contains '{'.
  if (text.compare(0, 2, "{}") == 0 && OnlyComment(text.substr(2))) {
    entry->Value.Type = YamlNode::Kind::Map;
    return true;
  }
  if (std::string("[{&*!|>%@`-").find(text[0]) != std::string::npos) {
    *what = "a value starting with '" + text.substr(0, 1) +
            "' (lists, flow mappings, anchors, tags and multi-line texts are "
            "not supported)";
    return false;
  }
  // A '#' starts a comment only after a space: `x#y` is kept whole, `1 # a comment` becomes `1`.
  // Without " #", find gives npos and substr takes everything.
  std::string value = text.substr(0, text.find(" #"));
  // The first character is neither a space nor '#', so at least one character remains and back()
  // below is valid.
  value.erase(value.find_last_not_of(' ') + 1);
  // Catches `a: b: c`, whose value arrives as `b: c`. A colon with neither a space after it nor
  // the end of the value, as in `b:c`, is allowed.
  if (value.find(": ") != std::string::npos || value.back() == ':') {
    *what = "a mapping in a value (put it on lines of its own)";
    return false;
  }
  // Value is left Null, and since OpensMap stays false too, deeper lines below are refused and not
  // taken as children.
  if (value == "~" || value == "null" || value == "Null" || value == "NULL") {
    return true;
  }
  entry->Value.Type = YamlNode::Kind::Scalar;
  entry->Value.Text = value;
  return true;
}

// `text` must be non-empty and start with a character other than a space; SplitLines ensures both.
// In either branch `after_key` ends up as the index of the colon.
bool ReadEntry(const std::string& text, int line, std::size_t indent,
               Entry* entry, std::string* error) {
  entry->Line = line;
  entry->Indent = indent;
  std::string what;
  std::size_t after_key = 0;
  if (text[0] == '"' || text[0] == '\'') {
    if (!Quoted(text, &after_key, &entry->Key, &what)) {
      return Fail(line, what, error);
    }
    after_key = text.find_first_not_of(' ', after_key);
    if (after_key == std::string::npos || text[after_key] != ':') {
      return Fail(line, "a key without ':'", error);
    }
  } else {
    // A dash counts as a list only when alone or before a space, so a key such as `-x` can pass.
    if (text[0] == '-' && (text.size() == 1 || text[1] == ' ')) {
      return Fail(line, "a list (not supported)", error);
    }
    if (std::string("[{&*!|>%@`?").find(text[0]) != std::string::npos) {
      return Fail(
          line,
          "a line starting with '" + text.substr(0, 1) + "' (not supported)",
          error);
    }
    // The first ": " ends the key, so later ones fall to ReadValue. A line ending in ':' has no
    // space to find and is handled apart.
    after_key = text.find(": ");
    if (after_key == std::string::npos && text.back() == ':') {
      after_key = text.size() - 1;
    }
    if (after_key == std::string::npos) {
      return Fail(line, "not a \"key: value\" line", error);
    }
    entry->Key = text.substr(0, after_key);
    entry->Key.erase(entry->Key.find_last_not_of(' ') + 1);
  }
  // For `key:` the search starts at the end of the text and gives npos, so the value is empty.
  const std::size_t value_start = text.find_first_not_of(' ', after_key + 1);
  const std::string value =
      value_start == std::string::npos ? "" : text.substr(value_start);
  if (!ReadValue(value, entry, &what)) return Fail(line, what, error);
  return true;
}

bool SplitLines(const std::string& text, std::vector<Entry>* entries,
                std::string* error) {
  int line = 0;
  std::size_t start = 0;
  bool any = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string content = text.substr(start, end - start);
    // Steps over the '\n'; for a last line without one this passes the size and ends the loop.
    start = end + 1;
    // Counted before blank lines and comments are skipped, so messages carry the line's real
    // number, from 1.
    ++line;
    if (!content.empty() && content.back() == '\r') content.pop_back();
    const std::size_t indent = content.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    if (content[indent] == '\t') {
      return Fail(line, "a tab in the indentation (use spaces)", error);
    }
    const std::string rest = content.substr(indent);
    if (rest[0] == '#') continue;
    // Once an entry has been read, `---` is no longer skipped: it goes to ReadEntry, which refuses
    // it for having no colon.
    if (!any && indent == 0 && rest.compare(0, 3, "---") == 0 &&
        OnlyComment(rest.substr(3))) {
      continue;  // the document's start marker
    }
    Entry entry;
    if (!ReadEntry(rest, line, indent, &entry, error)) return false;
    entries->push_back(std::move(entry));
    any = true;
  }
  return true;
}

/// The mapping whose entries stand at `(*next)`'s indentation.
bool BuildMap(const std::vector<Entry>& entries, std::size_t* next,
              YamlNode* map, std::string* error) {
  // The first entry sets the indentation for the whole mapping, so `*next` must be within
  // `entries` on the call. On success `*next` stands at the first entry that belongs further out,
  // or at the end.
  const std::size_t indent = entries[*next].Indent;
  map->Type = YamlNode::Kind::Map;
  while (*next < entries.size() && entries[*next].Indent >= indent) {
    const Entry& entry = entries[*next];
    // Children were consumed by the recursive call, so a deeper entry here follows one that cannot
    // have any, as in `a: 1` with an indented `b: 2` below it.
    if (entry.Indent > indent) {
      return Fail(entry.Line, "indented deeper than the entry above it", error);
    }
    // Keys are compared with their quotes resolved, so `a` and `'a'` count as the same key.
    for (const auto& known : map->Entries) {
      if (known.first == entry.Key) {
        return Fail(entry.Line,
                    "'" + entry.Key + "' given twice (first on line " +
                        std::to_string(known.second.Line) + ")",
                    error);
      }
    }
    // Moves on before the recursion, which expects `*next` at the first child.
    ++*next;
    YamlNode value = entry.Value;
    if (entry.OpensMap && *next < entries.size() &&
        entries[*next].Indent > indent) {
      if (!BuildMap(entries, next, &value, error)) return false;
      value.Line = entry.Line;
    }
    map->Entries.emplace_back(entry.Key, std::move(value));
  }
  // With indentations 0, 4, 2 the mapping at 4 ends at the entry with 2, which no earlier entry
  // has, so it is refused. Indentation 0 is left to the outer mapping or to ParseYamlSubset.
  if (*next < entries.size() && entries[*next].Indent > 0) {
    // Back out of this mapping to an indentation no mapping above it has.
    std::size_t outer = entries[*next].Indent;
    bool matches = false;
    for (std::size_t i = 0; i < *next; ++i) {
      if (entries[i].Indent == outer) matches = true;
    }
    if (!matches) {
      return Fail(entries[*next].Line,
                  "indentation that matches no entry above it", error);
    }
  }
  return true;
}

}  // namespace

bool ParseYamlSubset(const std::string& text, YamlNode* root,
                     std::string* error) {
  std::vector<Entry> entries;
  if (!SplitLines(text, &entries, error)) return false;
  *root = YamlNode();
  if (entries.empty()) return true;
  std::size_t next = 0;
  if (!BuildMap(entries, &next, root, error)) return false;
  // Entries remain when the first one was indented and a later one stands at 0, as in `  a: 1`
  // followed by `b: 2`.
  if (next < entries.size()) {
    return Fail(entries[next].Line,
                "indented less than the first entry of the file", error);
  }
  root->Line = entries[0].Line;
  return true;
}

}  // namespace kovrel
