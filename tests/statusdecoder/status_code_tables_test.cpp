// The code tables: the locked map and the status-code decoder built on two of them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "statusdecoder/tzmmap.h"
#include "statusdecoder/tzmstatusdecoder.h"

namespace {

// Find and Contains ask for key 4 before Get does, so the entry seen afterwards can only come from
// Get, which stores the empty string it returns.
TEST(TZMMap, GetInsertsTheDefaultButFindNever) {
  TZMMap<uint32_t, AnsiString> map;
  EXPECT_FALSE(map.Find(4).has_value());
  EXPECT_FALSE(map.Contains(4));
  EXPECT_EQ(map.Get(4), "");
  EXPECT_TRUE(map.Contains(4));
  map.Set(4, "four");
  map.Set(4, "vier");
  EXPECT_EQ(map.Find(4).value(), "vier");
  map.Remove(4);
  // The second Remove meets an absent key and must change nothing.
  map.Remove(4);
  EXPECT_FALSE(map.Contains(4));
}

TEST(TZMStatusDecoder, DecodesUnderTheMaskWithADefaultAnswer) {
  TZMStatusDecoder decoder;
  // With an empty table the lowest and highest codes alike give the fallback text and state 0, the
  // default answer until SetDefaultAnswer changes it.
  for (uint32_t code : {0u, 1u, 0xFFFFFFFFu}) {
    EXPECT_EQ(decoder.DecodeStatus(code), "Unknown Code");
    EXPECT_EQ(decoder.DecodeAxisStatus(code), 0);
  }
  EXPECT_EQ(decoder.GetMask(), 0xFFFFFFFFu);

  decoder.AddStatus(5, "Moving", 1);
  decoder.SetDefaultAnswer(7);
  EXPECT_EQ(decoder.DecodeStatus(5), "Moving");
  EXPECT_EQ(decoder.DecodeAxisStatus(5), 1);
  EXPECT_EQ(decoder.DecodeStateByStatus(5), 1);
  EXPECT_EQ(decoder.DecodeAxisStatus(6), 7);
  // Adding a code again replaces both its text and its state.
  decoder.AddStatus(5, "Ready", 2);
  EXPECT_EQ(decoder.DecodeStatus(5), "Ready");
  EXPECT_EQ(decoder.DecodeAxisStatus(5), 2);
  decoder.RemoveStatus(5);
  EXPECT_EQ(decoder.DecodeStatus(5), "Unknown Code");
  EXPECT_EQ(decoder.DecodeAxisStatus(5), 7);

  decoder.SetMask(0xFF);
  decoder.AddStatus(0x01, "One", 3);
  // Only the bits under the mask count: 0x101 & 0xFF and 0x201 & 0xFF are both 0x01, so both find
  // "One".
  EXPECT_EQ(decoder.DecodeStatus(0x101), "One");
  EXPECT_EQ(decoder.DecodeStatus(0x201), "One");
  EXPECT_EQ(decoder.DecodeAxisStatus(0x201), 3);
}

class AlwaysThree : public TZMStatusDecoder {
 public:
  int32_t DecodeAxisStatus(uint32_t) override { return 3; }
};

// The table is empty, so the base decode would give 0 for 42; a 3 shows that DecodeStateByStatus
// goes through the virtual DecodeAxisStatus.
TEST(TZMStatusDecoder, StateByStatusUsesTheDerivedDecode) {
  AlwaysThree decoder;
  EXPECT_EQ(decoder.DecodeStateByStatus(42), 3);
}

// A decode racing a removal answers either the entry or "Unknown Code", never an empty text,
// and never brings a removed code back.
TEST(TZMStatusDecoder, DecodeRacingRemovalNeverInsertsOrAnswersEmpty) {
  TZMStatusDecoder decoder;
  // A value other than 0, so that a state of 0 from a default-inserted entry counts as bad.
  decoder.SetDefaultAnswer(-5);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const AnsiString text = decoder.DecodeStatus(9);
      if (text != "Nine" && text != "Unknown Code") bad.fetch_add(1);
      // A removal may fall between the two decodes, so text and state are each checked alone, not
      // as a pair.
      const int32_t state = decoder.DecodeAxisStatus(9);
      if (state != 2 && state != -5) bad.fetch_add(1);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    decoder.AddStatus(9, "Nine", 2);
    decoder.RemoveStatus(9);
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  // Each round ends with a removal and the reader has been joined, so an entry found here would be
  // one a decode had put back.
  EXPECT_EQ(decoder.DecodeStatus(9), "Unknown Code");
}

}  // namespace
