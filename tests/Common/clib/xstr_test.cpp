// Counted strings, record tags and aligned blocks.

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"

namespace {

// An xstr points at its text, with a 16-byte header in front of it: share count, length, capacity
// and marker. The library is reset before and after each test, so strings of one test should not
// affect the next.
class XstrTest : public ::testing::Test {
 protected:
  void SetUp() override { ClibTestReset(); }
  void TearDown() override { ClibTestReset(); }
};

TEST_F(XstrTest, HeaderLayoutOfANewString) {
  xstr s = xstrNew("abc");
  ASSERT_NE(s, nullptr);
  unsigned char header[16];
  // Reads the raw bytes instead of using xstrHeader, so the offsets 0, 4, 8 and 12 are pinned
  // independently of the header's declaration.
  memcpy(header, s - 16, sizeof header);
  int32_t share, length, capacity;
  memcpy(&share, header, 4);
  memcpy(&length, header + 4, 4);
  memcpy(&capacity, header + 8, 4);
  EXPECT_EQ(share, 1);
  EXPECT_EQ(length, 3);
  // The capacity counts the terminator: "abc" needs 4 bytes.
  EXPECT_GE(capacity, 4);
  EXPECT_EQ(memcmp(header + 12, "XSRW", 4), 0);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(xstrIsXstr(s), 1);
  xstrRelease(s);
}

TEST_F(XstrTest, ConstantsHaveTheReadOnlyHeader) {
  // The order must follow the constant ids. A constant added without a text here leaves a null
  // entry, which strlen cannot take.
  const char* texts[XSTR_CONST_COUNT] = {"[empty]", "[noname]",  "D",   "0",        "\x03",
                                         "\x04",    "0x00",      "00",  "00000000", "0000",
                                         "1",       "[--inf--]", "inf", " ",        "00:00:00:000"};
  for (int id = 0; id < XSTR_CONST_COUNT; ++id) {
    xstr s = xstrConst(id);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, texts[id]);
    // The marker fills the last 4 header bytes, directly before the text; heap strings carry
    // "XSRW" there.
    EXPECT_EQ(memcmp(s - 4, "XSRO", 4), 0);
    EXPECT_EQ(xstrIsXstr(s), 1);
    EXPECT_EQ(xstrLen(s), int(strlen(texts[id]))) << "length measured although the header says 0";
    xstrRelease(s);  // never freed
    EXPECT_STREQ(s, texts[id]);
  }
  EXPECT_EQ(xstrConst(XSTR_CONST_COUNT), nullptr);
  EXPECT_EQ(xstrConst(-1), nullptr);
}

TEST_F(XstrTest, NewAndAssignOfEmptyTexts) {
  // xstrNew gives null for an empty text, whereas xstrAssign below makes a live empty string, so
  // callers of xstrNew must accept null.
  EXPECT_EQ(xstrNew(""), nullptr);
  EXPECT_EQ(xstrNew(nullptr), nullptr);
  xstr s = nullptr;
  ASSERT_EQ(xstrAssign(&s, nullptr), 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(xstrIsXstr(s), 1);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(xstrLen(s), 0);
  xstrReset(&s);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(xstrAssign(nullptr, "x"), 0);
}

TEST_F(XstrTest, PlainStringsAreTextOnly) {
  char plain[] = "plain text";
  EXPECT_EQ(xstrIsXstr(plain), 0);
  EXPECT_EQ(xstrLen(plain), 10);
  EXPECT_EQ(xstrLen(nullptr), 0);
  EXPECT_EQ(xstrHeader(plain), nullptr);
  // Has to do nothing: plain lives on the stack and cannot be freed.
  xstrRelease(plain);
  EXPECT_EQ(xstrCopy(plain, "x"), 0) << "a plain buffer has no known capacity";
  EXPECT_STREQ(plain, "plain text");
}

TEST_F(XstrTest, AssignToConstantOrPlainMakesAHeapString) {
  char plain[] = "plain";
  // Neither holder owns a heap string, so xstrAssign must swap the pointer and leave the old text
  // as it was.
  xstr holders[] = {xstrConst(XSTR_CONST_EMPTY), plain};
  for (xstr& holder : holders) {
    xstr before = holder;
    ASSERT_EQ(xstrAssign(&holder, "new text"), 1);
    EXPECT_NE(holder, before);
    EXPECT_STREQ(holder, "new text");
    EXPECT_EQ(xstrLen(holder), 8);
    EXPECT_EQ(xstrHeader(holder)->marker, kXstrMarkerHeap);
    xstrReset(&holder);
  }
  EXPECT_STREQ(plain, "plain");
  EXPECT_STREQ(xstrConst(XSTR_CONST_EMPTY), "[empty]");
}

TEST_F(XstrTest, SharingAndReassigning) {
  xstr first = xstrNew("shared");
  xstr second = xstrShare(first);
  ASSERT_EQ(second, first);
  EXPECT_EQ(xstrHeader(first)->shareCount, 2);

  // A text that fits is written in place: both holders see it.
  ASSERT_EQ(xstrAssign(&second, "both"), 1);
  // "both" needs 5 bytes and the block made for "shared" holds at least 7, so the pointer stays.
  EXPECT_EQ(second, first);
  EXPECT_STREQ(first, "both");
  EXPECT_EQ(xstrLen(first), 4);

  // A longer text gives the assigning holder its own string; the other keeps its text.
  ASSERT_EQ(xstrAssign(&second, "a much longer text than before"), 1);
  EXPECT_NE(second, first);
  EXPECT_STREQ(first, "both");
  EXPECT_STREQ(second, "a much longer text than before");
  // Moving second to its own string gave up its share, which takes the count from 2 back to 1.
  EXPECT_EQ(xstrHeader(first)->shareCount, 1);
  EXPECT_EQ(xstrHeader(second)->shareCount, 1);

  // An unshared string grows and keeps being a live string wherever it moved.
  ASSERT_EQ(xstrAssign(&first, std::string(5000, 'z').c_str()), 1);
  EXPECT_EQ(xstrLen(first), 5000);
  EXPECT_EQ(xstrIsXstr(first), 1);

  xstrReset(&first);
  xstrReset(&second);
}

TEST_F(XstrTest, SharingAConstantCopiesIt) {
  // The result is a separate heap string, so it has to be released like one from xstrNew.
  xstr copy = xstrShare(xstrConst(XSTR_CONST_NONAME));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, xstrConst(XSTR_CONST_NONAME));
  EXPECT_STREQ(copy, "[noname]");
  EXPECT_EQ(xstrHeader(copy)->marker, kXstrMarkerHeap);
  xstrReset(&copy);
}

TEST_F(XstrTest, ReleaseFreesWithTheLastHolder) {
  xstr s = xstrNew("x");
  // The returned pointer equals s and can be dropped; what matters is the count of 2, which takes
  // two releases to use up.
  xstrShare(s);
  xstrRelease(s);
  EXPECT_EQ(xstrIsXstr(s), 1);
  xstrRelease(s);
  // s dangles here, so the answer has to come from the address alone, without reading the freed
  // header.
  EXPECT_EQ(xstrIsXstr(s), 0) << "a freed string is no longer taken for one";
}

TEST_F(XstrTest, AssignFromItsOwnText) {
  xstr s = xstrNew("prefix:rest");
  // Source and destination overlap: "rest" starts 7 characters into the same block, so clearing or
  // freeing the old text first would lose it.
  ASSERT_EQ(xstrAssign(&s, s + 7), 1);
  EXPECT_STREQ(s, "rest");
  EXPECT_EQ(xstrLen(s), 4);
  xstrReset(&s);
}

TEST_F(XstrTest, LengthLimit) {
  // The limit includes the terminator, so the longest text has kXstrMaxBytes - 1 characters. One
  // more is refused, not cut, and the holder stays unchanged.
  std::string longest(kXstrMaxBytes - 1, 'a');
  std::string tooLong(kXstrMaxBytes, 'a');
  xstr s = nullptr;
  EXPECT_EQ(xstrAssign(&s, tooLong.c_str()), 0);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(xstrAssign(&s, longest.c_str()), 1);
  EXPECT_EQ(xstrLen(s), int(kXstrMaxBytes - 1));
  xstrReset(&s);
}

TEST_F(XstrTest, AllocReservesWithoutChangingText) {
  xstr s = nullptr;
  ASSERT_EQ(__xstrAlloc(&s, 0), 1);
  EXPECT_STREQ(s, "");
  // A request for 0 bytes still reserves 1 for the terminator.
  EXPECT_EQ(xstrHeader(s)->capacity, 1);

  ASSERT_EQ(xstrAssign(&s, "ab"), 1);
  ASSERT_EQ(__xstrAlloc(&s, 100), 1);
  EXPECT_STREQ(s, "ab") << "a grown block keeps its text";
  EXPECT_EQ(xstrLen(s), 2);
  EXPECT_GE(xstrHeader(s)->capacity, 100);

  xstr before = s;
  ASSERT_EQ(__xstrAlloc(&s, 10), 1);
  EXPECT_EQ(s, before) << "a big enough string stays";

  // An oversized request is cut to the limit and succeeds, unlike xstrAssign, which refuses a text
  // that is too long.
  ASSERT_EQ(__xstrAlloc(&s, kXstrMaxBytes * 4), 1);
  EXPECT_EQ(xstrHeader(s)->capacity, int32_t(kXstrMaxBytes));
  xstrReset(&s);

  // A shared string that is too small: the holder gets a new empty one.
  xstr shared = xstrNew("keep");
  xstr other = xstrShare(shared);
  ASSERT_EQ(__xstrAlloc(&other, 64), 1);
  EXPECT_NE(other, shared);
  // Unlike the unshared string above, the text is not carried over; a caller that needs it has to
  // copy it.
  EXPECT_STREQ(other, "");
  EXPECT_STREQ(shared, "keep");
  EXPECT_EQ(xstrHeader(shared)->shareCount, 1);
  xstrReset(&shared);
  xstrReset(&other);
}

TEST_F(XstrTest, CopyStopsAtTheCapacity) {
  xstr dst = xstrNew("12345");
  ASSERT_EQ(xstrCopy(dst, "ab"), 1);
  EXPECT_STREQ(dst, "ab");
  EXPECT_EQ(xstrLen(dst), 2);
  ASSERT_EQ(xstrCopy(dst, "a text longer than the block"), 1);
  // The block holds 6 bytes, 5 characters and the terminator, and xstrCopy cannot enlarge it
  // because it gets the pointer and not the holder.
  EXPECT_STREQ(dst, "a tex");
  EXPECT_EQ(xstrLen(dst), 5);
  ASSERT_EQ(xstrCopy(dst, nullptr), 1);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(xstrCopy(nullptr, "x"), 0);
  xstrReset(&dst);
}

// ---- Record tags -----------------------------------------------------------------------------

TEST(RecordTagTest, OnlyLiveRecordsWithTheirTagMatch) {
  constexpr uint32_t kWin = TagFromText("GWIN");
  constexpr uint32_t kWgt = TagFromText("GWGT");
  // The first character goes to the high byte: G, W, I, N are 47, 57, 49, 4E.
  static_assert(kWin == 0x4757494Eu);
  struct Record {
    uint32_t tag;
    int payload;
  };
  Record record{};
  EXPECT_EQ(TagMatch(nullptr, kWin), 0);
  record.tag = kWin;
  EXPECT_EQ(TagMatch(&record, kWin), 0) << "a tag written without TagSet is not live";
  TagSet(&record, kWin);
  EXPECT_EQ(record.tag, kWin);
  EXPECT_EQ(TagMatch(&record, kWin), 1);
  // Being live is not enough; the tag asked for must also be the record's own.
  EXPECT_EQ(TagMatch(&record, kWgt), 0);
  TagClear(&record);
  EXPECT_EQ(record.tag, 0u);
  EXPECT_EQ(TagMatch(&record, kWin), 0);
}

TEST(RecordTagTest, FreedRecordNoLongerMatches) {
  constexpr uint32_t kGrp = TagFromText("GGRP");
  auto* record = static_cast<uint32_t*>(malloc(16));
  TagSet(record, kGrp);
  EXPECT_EQ(TagMatch(record, kGrp), 1);
  // Must come before free: without it the address would still count as live after the block is
  // gone.
  TagClear(record);
  // Keeps the address as an integer, since a pointer value may not be used after free; volatile
  // stops the compiler from tracing it back to the freed block.
  volatile uintptr_t stale = reinterpret_cast<uintptr_t>(record);
  free(record);
  // Looking a stale pointer up must not read it (AddressSanitizer would catch a read).
  EXPECT_EQ(TagMatch(reinterpret_cast<const void*>(stale), kGrp), 0);
}

// ---- Aligned blocks --------------------------------------------------------------------------

TEST(AlignedAllocTest, AlignmentAndWholeBlockUsable) {
  // Alignments below 4 are raised to 4. 24 is not a power of two, so the check uses a remainder
  // and not a bit mask.
  const size_t alignments[] = {0, 1, 4, 8, 16, 64, 4096, 24};
  for (size_t alignment : alignments) {
    size_t expected = alignment < 4 ? 4 : alignment;
    for (int round = 0; round < 8; ++round) {
      void* block = AlignedAlloc(100, alignment);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % expected, 0u) << alignment;
      memset(block, 0xA5, 100);  // the whole block is inside the allocation
      AlignedFree(block);
    }
  }
  AlignedFree(nullptr);
  // Adding 16 bytes of padding to this size would wrap around to 13, and a tiny block would pass
  // for a huge one; the call must give null instead.
  EXPECT_EQ(AlignedAlloc(SIZE_MAX - 2, 16), nullptr);
}

}  // namespace
