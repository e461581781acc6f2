/*
 * Checks the YAML subset reader with two tables: texts it accepts, compared by the shape of the
 * resulting tree, and texts it refuses, compared by the start of the message. Both run the public
 * function on a short text and name the failing case by that text.
 */
#include "ctl/serve/yaml_subset.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

/// The tree as one line: {key=value,key={...},key=~}.
std::string Shape(const YamlNode& node) {
  // Null, scalar and mapping print differently, so ~, '' and {} cannot be confused. Text is
  // printed unescaped and line numbers are left out.
  switch (node.Type) {
    case YamlNode::Kind::Null:
      return "~";
    case YamlNode::Kind::Scalar:
      return "'" + node.Text + "'";
    case YamlNode::Kind::Map:
      break;
  }
  std::string text = "{";
  for (const auto& [key, value] : node.Entries) {
    // A size above 1 means something follows the opening brace, so a comma is due.
    if (text.size() > 1) text += ",";
    text += key + "=" + Shape(value);
  }
  return text + "}";
}

TEST(YamlSubsetTest, ReadsNestedMappingsAndScalars) {
  // Expected shapes hold resolved text: `'it''s # no comment'` must come out with one quote and
  // keep its '#'. The case with a comment and a blank line between b and c shows that neither ends
  // a mapping.
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"", "~"},
      {"# only a comment\n\n", "~"},
      {"a: 1\nb: two words\n", "{a='1',b='two words'}"},
      {"---\na: 1 # a comment\n", "{a='1'}"},
      {"a:\n  b: x\n  c:\n    d: y\ne: z\n", "{a={b='x',c={d='y'}},e='z'}"},
      {"a:\n    b: x\n    # between\n\n    c: y\n", "{a={b='x',c='y'}}"},
      {"a:\nb: ~\nc: null\nd: {}\n", "{a=~,b=~,c=~,d={}}"},
      {"a: 'it''s # no comment'\nb: \"x\\\"y\\\\z\"\n",
       "{a='it's # no comment',b='x\"y\\z'}"},
      {"\"quoted key\": v\n'x': ''\n", "{quoted key='v',x=''}"},
      {"a: $2y$10$abc/./def\n", "{a='$2y$10$abc/./def'}"},
      {"a: x#y\n", "{a='x#y'}"},  // # only after a space starts a comment
      {"a: 1\r\nb:\r\n  c: 2\r\n", "{a='1',b={c='2'}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    YamlNode root;
    std::string error;
    // ASSERT ends the test at the first refused text, since the tree would not be worth comparing.
    ASSERT_TRUE(ParseYamlSubset(c.text, &root, &error)) << error;
    EXPECT_EQ(Shape(root), c.shape);
  }
}

TEST(YamlSubsetTest, RefusesWhatItDoesNotReadWithItsLine) {
  // The last three cases differ in where the indentation goes wrong: deeper below a scalar, back
  // to a level not seen before, and back past the first entry.
  const struct {
    const char* text;
    const char* error;  // the start of the message
  } cases[] = {
      {"a: 1\na: 2\n", "line 2: 'a' given twice (first on line 1)"},
      {"a:\n\tb: 1\n", "line 2: a tab in the indentation"},
      {"a:\n  - x\n", "line 2: a list"},
      {"a: [x, y]\n", "line 1: a value starting with '['"},
      {"a: {b: 1}\n", "line 1: a value starting with '{'"},
      {"a: &anchor x\n", "line 1: a value starting with '&'"},
      {"a: |\n  text\n", "line 1: a value starting with '|'"},
      {"a: b: c\n", "line 1: a mapping in a value"},
      {"just text\n", "line 1: not a \"key: value\" line"},
      {"a: 'open\n", "line 1: a quoted text that does not end"},
      {"a: \"x\\u0041\"\n", "line 1: the escape \\u is not supported"},
      {"a: 'x' y\n", "line 1: text after a quoted value"},
      {"a: 1\n  b: 2\n", "line 2: indented deeper than the entry above it"},
      {"a:\n    b: 1\n  c: 2\n", "line 3: indentation that matches no entry"},
      {"  a: 1\nb: 2\n", "line 2: indented less than the first entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    YamlNode root;
    std::string error;
    EXPECT_FALSE(ParseYamlSubset(c.text, &root, &error));
    // A prefix comparison, so the expected texts can stop before the advice in brackets.
    EXPECT_EQ(error.compare(0, std::string(c.error).size(), c.error), 0)
        << error;
  }
}

}  // namespace
}  // namespace kovrel
