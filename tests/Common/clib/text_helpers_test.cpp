// Plain-text helpers and the time text.

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "Common/clib/common_lib.h"

namespace {

constexpr char kEditDelimiters[] = " .,:-+*()/";

TEST(TextInListTest, ByTable) {
  static const char kList[] = "sin\0cos\0SQRT\0\0after-end\0";
  struct Case {
    const char* text;
    int n;
    int result;
  };
  const Case cases[] = {
      {"sin", 3, 0},  {"SIN(1)", 3, 0}, {"sqrt", 4, 0},       {"cos", 3, 0}, {"si", 2, 0},
      {"si", 3, -1},  {"sinh", 4, -1},  {"after-end", 9, -1},  // stops at the empty entry
      {"tan", 3, -1}, {"", 1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(TextInList(c.text, kList, c.n), c.result) << c.text;
  EXPECT_EQ(TextInList(nullptr, kList, 3), -1);
  EXPECT_EQ(TextInList("x", nullptr, 1), -1);
}

TEST(TextInListTest, AtMostAHundredEntries) {
  std::string list;
  for (int i = 0; i < 100; ++i) list += std::string("e") + std::to_string(i) + '\0';
  list += std::string("last") + '\0' + '\0';
  EXPECT_EQ(TextInList("e99", list.c_str(), 3), 0);
  EXPECT_EQ(TextInList("last", list.c_str(), 4), -1);
}

TEST(TextPrintableTest, LeadingRunAndTabs) {
  struct Case {
    const char* text;
    int length;
  };
  const Case cases[] = {
      {"plain text", 10},
      {"tab\there", 8},
      {"line\r\nnext", 4},
      {"a\x7f"
       "b",
       1},
      {"\xc0\xff\x80 ok", 6},
      {"", 0},
      {"\x01", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextPrintableLength(c.text), c.length) << c.text;
  EXPECT_EQ(TextPrintableLength(nullptr), 0);

  char text[] = "\ta\t\tb\t";
  TextTabsToSpaces(text);
  EXPECT_STREQ(text, " a  b ");
  TextTabsToSpaces(nullptr);
}

// Positions are marked with '|' in the text; the helper is called at that position.
struct WordCase {
  const char* text;
  int step;
};

int CallAt(const char* marked, int (*step)(const char*, int, const char*)) {
  std::string text = marked;
  size_t at = text.find('|');
  text.erase(at, 1);
  return step(text.c_str() + at, int(at), kEditDelimiters);
}

TEST(TextWordTest, Right) {
  const WordCase cases[] = {
      {"abc  def", 5}, {"abc.def", 3}, {"abc", 3}, {"...x", 3}, {" x", 1}, {"", 0}, {"a (b", 2},
  };
  for (const WordCase& c : cases)
    EXPECT_EQ(TextWordRight(c.text, kEditDelimiters), c.step) << c.text;
  EXPECT_EQ(TextWordRight(nullptr, kEditDelimiters), 0);
}

TEST(TextWordTest, Left) {
  const WordCase cases[] = {
      {"abc def|", 3}, {"abc def  |", 5}, {"abc|", 3}, {"x+(|", 2},
      {"|abc", 0},     {"a.b|c", 1},      {"   |", 3}, {"a ,.|", 3},
  };
  for (const WordCase& c : cases) EXPECT_EQ(CallAt(c.text, TextWordLeft), c.step) << c.text;
}

TEST(TextWordTest, StartStopsAtAClassChange) {
  const WordCase cases[] = {
      {"abc|.def", 0},  // word before a delimiter: already a boundary
      {"abc.|def", 0},  // delimiter before a word
      {"ab|c", 2},      // inside a word: back to its start
      {"abc|", 3},      // at the end there is no character to compare with
      {"a..|.b", 2},    // inside a run of delimiters
      {"|abc", 0},
  };
  for (const WordCase& c : cases) EXPECT_EQ(CallAt(c.text, TextWordStart), c.step) << c.text;
}

// ---- Time text -------------------------------------------------------------------------------

TEST(TimeTextTest, ParseByTable) {
  struct Case {
    const char* text;
    int ok;
    uint32_t ms;
  };
  const Case cases[] = {
      {"250", 1, 250},
      {"1:0", 1, 1000},
      {"1:30:0", 1, 90000},
      {"00:00:01:250", 1, 1250},
      {"12:34:56:789", 1, 45296789},
      {"5:250", 1, 5250},
      {"1:2:3:4:5", 1, 3723004},  // only four fields are read
      {" 1 : 2 ", 1, 1002},
      {"+1:-2", 1, 1002},  // signs have no effect
      {"- 7", 1, 7},
      {"::5", 1, 5},  // empty fields are worth 0
      {":", 1, 0},
      {"1::2", 1, 60002},
      {"99:99:99:9999", 1, 59 * 3600000u + 59 * 60000 + 59 * 1000 + 999},
      {"99999999999999999999", 1, 999},  // a long digit run saturates
      {"3 ms", 1, 3},                    // what follows is ignored
      {"1:x", 1, 1},                     // a field not starting with a digit ends reading
      {"", 0, 0},
      {"   ", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t ms = 0xDEADBEEF;
    EXPECT_EQ(TimeTextParse(c.text, &ms), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << '"' << c.text << '"';
    }
  }
  EXPECT_EQ(TimeTextParse(nullptr, nullptr), 0);
}

TEST(TimeTextTest, FormatByTable) {
  struct Case {
    uint32_t ms;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00:00:000"},
      {1250, "00:00:01:250"},
      {45296789, "12:34:56:789"},
      {100u * 3600000u, "100:00:00:000"},
      {4294967295u, "1193:02:47:295"},
  };
  for (const Case& c : cases) {
    char buffer[kTimeTextSize];
    EXPECT_STREQ(TimeTextFormat(c.ms, buffer, sizeof buffer), c.text);
    uint32_t back = 0;
    if (c.ms < 60u * 3600000u) {
      ASSERT_EQ(TimeTextParse(buffer, &back), 1);
      EXPECT_EQ(back, c.ms) << "a formatted time reads back";
    }
  }
  char small[6];
  EXPECT_STREQ(TimeTextFormat(1250, small, sizeof small), "00:00");
}

}  // namespace
