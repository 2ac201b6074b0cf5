// Send list: items and frames, positions, insertion, removal with and without a run, and the
// repair of loop blocks and ranges when lines go away.
#include <gtest/gtest.h>

#include <set>

#include "app/send/send_list.h"
#include "send_test_support.h"

using sendtest::AddLine;
using sendtest::MakeBlock;

namespace {

struct ListFixture : ::testing::Test {
  SendList list;
  void SetUp() override { SendListInit(&list); }
  void TearDown() override { SendListDestroy(&list); }

  // Lines with id8 1..n.
  std::vector<SendItem*> Fill(int n) {
    std::vector<SendItem*> items;
    for (int i = 1; i <= n; ++i) items.push_back(AddLine(&list, uint8_t(i)));
    return items;
  }
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (SendItem* it = list.head; it; it = it->next) ids.push_back((it->frame.id >> 3));
    return ids;
  }
  // Every loopStart and range marker must point at a linked line at or before its owner.
  void ExpectReferencesValid() {
    std::set<SendItem*> seen;
    SendItem* prev = nullptr;
    for (SendItem* it = list.head; it; it = it->next) {
      EXPECT_EQ(it->prev, prev);
      seen.insert(it);
      if (SendItem* start = it->loopStart.load()) {
        EXPECT_TRUE(seen.count(start)) << "line " << int((it->frame.id >> 3));
      }
      prev = it;
    }
    EXPECT_EQ(list.tail, prev);
    SendItem* first = list.rangeFirst.load();
    SendItem* last = list.rangeLast.load();
    EXPECT_TRUE(!first || seen.count(first));
    EXPECT_TRUE(!last || seen.count(last));
  }
  // Simulates an active run for the list operations (no thread).
  void PretendRun(bool on) { list.sendThread.store(on ? 1 : 0); }
};

TEST(SendItem, FrameFollowsTheFields) {
  struct Case {
    uint8_t id8, id3, rtr, dlen;
    uint8_t frame1;
    int dataBytes;
  } cases[] = {
      {0xAB, 5, 0, 3, 0xA3, 3},
      {0x00, 7, 1, 0, 0xF0, 0},
      {0x12, 0, 3, 2, 0x12, 2},   // only bit 0 of rtr counts
      {0x12, 0, 0, 12, 0x08, 8},  // a data length above 8 sends 8
      {0x12, 0, 0, 0x13, 0x03, 3},  // low 4 bits of the length
  };
  for (const Case& c : cases) {
    SendItem item{};
    item.frame.id = uint32_t(c.id8) << 3 | c.id3;
    item.frame.flags = (c.rtr) ? ADS841_FRAME_REMOTE : 0;
    item.frame.len = c.dlen;
    for (int i = 0; i < 8; ++i) item.frame.data[i] = uint8_t(0x10 + i);
    const auto image = sendtest::ImageOf(&item);
    EXPECT_EQ(image[0], c.id8);
    EXPECT_EQ(image[1], c.frame1) << int(c.dlen);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image[2 + i], i < c.dataBytes ? 0x10 + i : 0) << i;
  }
}

TEST(SendItem, DataLengthIsTheLastNonzeroByte) {
  struct Case {
    uint8_t data[8];
    int length;
  } cases[] = {
      {{0, 0x11, 0, 0, 0, 0, 0, 0}, 2},
      {{0}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 1}, 8},
      {{5, 0, 0, 0, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SendItem item{};
    memcpy(item.frame.data, c.data, 8);
    EXPECT_EQ(SendItemDataLength(&item), c.length);
  }
}

TEST(SendItem, CreateCopiesTheTemplate) {
  SendItem templ{};
  templ.state.store(SEND_ITEM_REMOVED);
  templ.delayMs.store(1500);
  templ.loopCount.store(4);
  templ.loopRemaining.store(1);
  templ.loopStart.store(&templ);
  templ.frame.id = 0x1A << 3 | 5;
  templ.frame.flags = ADS841_FRAME_REMOTE;
  templ.frame.len = 2;
  templ.frame.data[0] = 0x11;
  templ.frame.data[1] = 0x22;
  templ.sendFailed.store(1);
  SendItem* item = SendItemCreate(&templ);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->state.load(), SEND_ITEM_INACTIVE);  // a removed template gives an inactive line
  EXPECT_EQ(item->delayMs.load(), 1500u);
  EXPECT_EQ(item->loopCount.load(), 4u);
  EXPECT_EQ(item->loopRemaining.load(), 4u);
  EXPECT_EQ(item->loopStart.load(), &templ);
  EXPECT_EQ(item->sendFailed.load(), 0);
  EXPECT_EQ(item->next, nullptr);
  const uint8_t frame[10] = {0x1A, 0xB2, 0x11, 0x22, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(sendtest::ImageOf(item).data(), frame, 10), 0);
  delete item;
}

TEST_F(ListFixture, InsertIntoEmptyListAppendsABlankLine) {
  ASSERT_EQ(SendListInsert(&list, -1, 1), 1);
  ASSERT_NE(list.head, nullptr);
  EXPECT_EQ(list.head, list.tail);
  EXPECT_EQ(list.liveCount, 1);
  SendItem* item = list.head;
  EXPECT_EQ((item->frame.id >> 3), 0);
  EXPECT_EQ((item->frame.id & 7), 0);
  EXPECT_FALSE(SendItemRemote(item));
  EXPECT_EQ(item->frame.len, 0);
  EXPECT_EQ(item->delayMs.load(), 0u);
  EXPECT_EQ(item->state.load(), SEND_ITEM_ACTIVE);
}

TEST_F(ListFixture, InsertBelowASelectedRowCopiesIdentifierAndTime) {
  auto items = Fill(3);
  SendItem* row = items[1];
  row->frame.id = (row->frame.id & ~7u) | 6;
  row->frame.flags = ADS841_FRAME_REMOTE;
  row->frame.len = 5;
  row->frame.data[4] = 9;
  row->delayMs.store(250);
  row->loopCount.store(3);
  row->loopStart.store(row);
  row->state.store(SEND_ITEM_INACTIVE);
  ASSERT_EQ(SendListInsert(&list, 1, 1), 1);  // row 1 = line 2
  SendItem* added = row->next;
  EXPECT_NE(added, items[2]);
  EXPECT_EQ(added->next, items[2]);
  EXPECT_EQ((added->frame.id >> 3), 2);
  EXPECT_EQ((added->frame.id & 7), 6);
  EXPECT_TRUE(SendItemRemote(added));
  EXPECT_EQ(added->delayMs.load(), 250u);
  EXPECT_EQ(added->frame.len, 0);
  EXPECT_EQ(added->frame.data[4], 0);
  EXPECT_EQ(added->state.load(), SEND_ITEM_ACTIVE);
  EXPECT_EQ(added->loopStart.load(), nullptr);
  EXPECT_EQ(added->loopCount.load(), 0u);
  EXPECT_EQ(sendtest::ImageOf(added)[1], 0xD0);  // id3 6, rtr 1, no data
  EXPECT_EQ(list.liveCount, 4);

  // Without a selection the new line copies the last live line and goes to the end; without
  // the copy flag it stays blank.
  ASSERT_EQ(SendListInsert(&list, -1, 1), 1);
  EXPECT_EQ((list.tail->frame.id >> 3), 3);
  ASSERT_EQ(SendListInsert(&list, -1, 0), 1);
  EXPECT_EQ((list.tail->frame.id >> 3), 0);
  // A row past the end appends a blank line.
  ASSERT_EQ(SendListInsert(&list, 40, 1), 1);
  EXPECT_EQ((list.tail->frame.id >> 3), 0);
  EXPECT_EQ(list.liveCount, 7);
}

TEST_F(ListFixture, PositionsCountRemovedLinesOnlyForItemAt) {
  auto items = Fill(4);
  items[1]->state.store(SEND_ITEM_REMOVED);
  list.liveCount = 3;
  EXPECT_EQ(SendListItemAt(&list, 1), items[0]);
  EXPECT_EQ(SendListItemAt(&list, 2), nullptr);
  EXPECT_EQ(SendListItemAt(&list, 3), items[2]);
  EXPECT_EQ(SendListItemAt(&list, 5), nullptr);
  EXPECT_EQ(SendListItemAt(&list, 0), nullptr);
  EXPECT_EQ(SendListLivePosition(&list, items[2]), 2);
  EXPECT_EQ(SendListLivePosition(&list, items[1]), 0);
  EXPECT_EQ(SendListNextLive(items[1], nullptr), items[2]);
  EXPECT_EQ(SendListNextLive(items[1], items[1]), items[1]);
  items[3]->state.store(SEND_ITEM_REMOVED);
  EXPECT_EQ(SendListLastLive(&list), items[2]);
  for (SendItem* it : items) it->state.store(SEND_ITEM_REMOVED);
  EXPECT_EQ(SendListLastLive(&list), items[3]);  // none live: the tail itself
  for (SendItem* it : items) it->state.store(SEND_ITEM_ACTIVE);
  MakeBlock(items[1], items[2], 2);
  EXPECT_EQ(SendListFirstLoopEnd(items[0]), items[2]);
  EXPECT_EQ(SendListFirstLoopEnd(items[3]), nullptr);
}

TEST_F(ListFixture, RemovingWithoutARunFreesTheLines) {
  Fill(7);
  EXPECT_EQ(SendListRemoveRange(&list, 4, 2), 1);  // rows 2..4 = lines 3..5
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 6, 7}));
  EXPECT_EQ(list.liveCount, 4);
  EXPECT_EQ(SendListRemoveAt(&list, 1), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 6, 7}));
  EXPECT_EQ(SendListRemoveRange(&list, 2, 2), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 6}));
  EXPECT_EQ(list.liveCount, 2);
  EXPECT_EQ(list.stopRequest.load(), SEND_RUN);
  // Nothing at the position: nothing removed, a restart is asked for.
  EXPECT_EQ(SendListRemoveAt(&list, 9), 0);
  EXPECT_EQ(list.stopRequest.load(), SEND_RESTART);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 6}));
  ExpectReferencesValid();
}

TEST_F(ListFixture, RemovingDuringARunMarksAndAsksForARestart) {
  auto items = Fill(6);
  PretendRun(true);
  EXPECT_EQ(SendListRemoveRange(&list, 2, 4), 0);
  EXPECT_EQ(SendListRemoveAt(&list, 1), 0);
  EXPECT_EQ(list.stopRequest.load(), SEND_RESTART);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));  // still linked
  EXPECT_EQ(list.liveCount, 2);
  EXPECT_EQ(items[0]->state.load(), SEND_ITEM_REMOVED);
  EXPECT_EQ(items[3]->state.load(), SEND_ITEM_REMOVED);
  // A removed line is no longer addressable.
  EXPECT_EQ(SendListRemoveAt(&list, 1), 0);
  EXPECT_EQ(list.liveCount, 2);
  PretendRun(false);
  {
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    EXPECT_EQ(SendListPurge(&list), 1);
    EXPECT_EQ(SendListPurge(&list), 0);
  }
  EXPECT_EQ(Ids(), (std::vector<int>{2, 6}));
  ExpectReferencesValid();
}

// Removing lines of a loop block keeps the block on its surviving lines.
TEST_F(ListFixture, RemovalKeepsLoopBlocksValid) {
  struct Case {
    const char* name;
    std::vector<int> removeLines;  // 1-based, of the list 1..6 with block 2..4 (count 3)
    int endId;                     // line that ends the block afterwards, 0 = no block
    int startId;
  } cases[] = {
      {"start removed", {2}, 4, 3},
      {"end removed", {4}, 3, 2},
      {"start and end removed", {2, 4}, 3, 3},
      {"whole block removed", {2, 3, 4}, 0, 0},
      {"inner line removed", {3}, 4, 2},
      {"line outside removed", {6}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendListInit(&list);
    auto items = Fill(6);
    MakeBlock(items[1], items[3], 3);
    items[3]->loopRemaining.store(1);
    for (int line : c.removeLines) {
      items[line - 1]->state.store(SEND_ITEM_REMOVED);
      --list.liveCount;
    }
    {
      std::lock_guard<std::recursive_mutex> guard(list.lock);
      SendListPurge(&list);
    }
    ExpectReferencesValid();
    SendItem* end = nullptr;
    for (SendItem* it = list.head; it; it = it->next)
      if (it->loopStart.load()) end = it;
    if (!c.endId) {
      EXPECT_EQ(end, nullptr);
      continue;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ((end->frame.id >> 3), c.endId);
    EXPECT_EQ((end->loopStart.load()->frame.id >> 3), c.startId);
    EXPECT_EQ(end->loopCount.load(), 3u);
    EXPECT_EQ(end->loopRemaining.load(), 1u);
  }
}

TEST_F(ListFixture, RemovedBlockEndBesideASelfLoopDropsTheBlock) {
  auto items = Fill(4);
  MakeBlock(items[0], items[2], 2);
  MakeBlock(items[1], items[1], 5);  // line 2 loops on itself inside the block
  EXPECT_EQ(SendListRemoveAt(&list, 3), 1);
  ExpectReferencesValid();
  EXPECT_EQ(items[1]->loopStart.load(), items[1]);
  EXPECT_EQ(items[1]->loopCount.load(), 5u);
  int loopEnds = 0;
  for (SendItem* it = list.head; it; it = it->next) loopEnds += it->loopStart.load() != nullptr;
  EXPECT_EQ(loopEnds, 1);
  // A line looping on itself goes away with its loop.
  EXPECT_EQ(SendListRemoveAt(&list, 2), 1);
  ExpectReferencesValid();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 4}));
}

TEST_F(ListFixture, RemovalShrinksTheRange) {
  auto items = Fill(6);
  list.rangeFirst.store(items[1]);
  list.rangeLast.store(items[3]);
  PretendRun(true);
  SendListRemoveAt(&list, 2);
  SendListRemoveAt(&list, 4);
  {
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    SendListPurge(&list);
  }
  EXPECT_EQ(list.rangeFirst.load(), items[2]);
  EXPECT_EQ(list.rangeLast.load(), items[2]);
  SendListRemoveAt(&list, 2);
  {
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    SendListPurge(&list);
  }
  EXPECT_EQ(list.rangeFirst.load(), nullptr);
  EXPECT_EQ(list.rangeLast.load(), nullptr);
  PretendRun(false);
  ExpectReferencesValid();
}

TEST_F(ListFixture, ReplaceAdoptsTheNewLines) {
  auto items = Fill(3);
  list.rangeFirst.store(items[0]);
  list.rangeLast.store(items[1]);
  SendChain chain{};
  for (int i = 0; i < 2; ++i) {
    SendItem templ{};
    templ.frame.id = uint32_t(uint8_t(0x40 + i)) << 3;
    templ.state.store(i ? SEND_ITEM_INACTIVE : SEND_ITEM_ACTIVE);
    SendChainAppend(&chain, SendItemCreate(&templ));
  }
  SendItem extra{};
  extra.state.store(SEND_ITEM_REMOVED);
  SendChainAppend(&chain, SendItemCreate(&extra));  // becomes inactive, still counted
  {
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    SendListReplace(&list, &chain);
  }
  EXPECT_EQ(chain.head, nullptr);
  EXPECT_EQ(Ids(), (std::vector<int>{0x40, 0x41, 0}));
  EXPECT_EQ(list.liveCount, 3);
  EXPECT_EQ(list.rangeFirst.load(), nullptr);
  ExpectReferencesValid();
}

}  // namespace
