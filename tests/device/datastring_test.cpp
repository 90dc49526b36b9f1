// The byte buffer: big-endian values, out-of-range answers, growth by blocks.
#include <gtest/gtest.h>

#include "device/serial_frame.h"
#include "device/tzmdatastring.h"

namespace {

TEST(DataString, BigEndianValuesAndOutOfRangeReads) {
  TZMDataString s;
  EXPECT_EQ(s.GetItem(0), -1);
  EXPECT_EQ(s.First(), -1);
  EXPECT_EQ(s.Last(), -1);
  // The out-of-range answer for a word is 0xFFFF, which is also a legal stored word, so a caller
  // can only tell the two apart by checking the length.
  EXPECT_EQ(s.GetItemW(0), 0xFFFF);
  EXPECT_EQ(s.GetItemDW(0), -1);

  // The buffer now holds 01 02 00 00 00 01. Word and double-word reads take a byte offset, not an
  // element index: GetItemW(1) joins bytes 1 and 2, 02 00, into 512, and GetItemDW(3) fails
  // because it would need byte 6.
  s.AddWord(258);
  s.AddDWord(1);
  ASSERT_EQ(s.GetLength(), 6);
  EXPECT_EQ(s.GetItem(0), 1);
  EXPECT_EQ(s.GetItem(1), 2);
  EXPECT_EQ(s.GetItemW(0), 258);
  EXPECT_EQ(s.GetItemW(1), 512);
  EXPECT_EQ(s.GetItemDW(2), 1);
  EXPECT_EQ(s.GetItemW(5), 0xFFFF);
  EXPECT_EQ(s.GetItemDW(3), -1);
  // The word and double-word lengths are 0 unless the byte length divides evenly: 6 bytes make 3
  // words but no double words, 8 make 2 double words, and 9 make no words.
  EXPECT_EQ(s.GetLengthW(), 3);
  EXPECT_EQ(s.GetLengthDW(), 0);
  s.AddWord(0xFFFF);
  EXPECT_EQ(s.GetItem(7), 255);  // 0xFF is a byte, never -1
  EXPECT_EQ(s.GetLengthDW(), 2);
  s.AddByte(0);
  EXPECT_EQ(s.GetLengthW(), 0);

  TZMDataString three;
  three.AddAnsiString("abc");
  EXPECT_EQ(three.GetItem(3), -1);
  EXPECT_EQ(three.GetItem(-1), -1);
  EXPECT_EQ(three.GetItemW(2), 0xFFFF);
  EXPECT_EQ(three.GetItemDW(0), -1);
}

TEST(DataString, ChangingAndDeleting) {
  TZMDataString s;
  s.AddByte(10);
  // Values outside 0 to 255 are ignored rather than cut to a byte, so the 10 stays.
  s.SetItem(0, 256);
  s.SetItem(0, -1);
  EXPECT_EQ(s.GetItem(0), 10);
  s.AddByte(11);
  s.AddByte(12);
  s.DeleteWord(2);  // the last position: nothing
  EXPECT_EQ(s.GetLength(), 3);
  s.DeleteByte(0);
  s.DeleteWord(0);
  EXPECT_EQ(s.GetLength(), 0);

  EXPECT_EQ(s.AddDataString(nullptr), 1);
  EXPECT_EQ(s.CopyTo(nullptr), 1);
  EXPECT_EQ(s.GetLength(), 0);

  TZMDataString z;
  z.AddByte(0x41);
  z.AddByte(0);
  z.AddByte(0x42);
  std::string text = z.ToAnsiString();
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[1], '\0');

  // The copy is taken before z changes, so 0x41 in it proves that it has bytes of its own.
  TZMDataString copy(z), assigned;
  z.SetItem(0, 1);
  assigned = copy;
  EXPECT_EQ(copy.GetItem(0), 0x41);
  EXPECT_EQ(assigned.ToAnsiString(), copy.ToAnsiString());

  TZMDataString longer;
  longer.AddAnsiString("abcd");
  EXPECT_EQ(copy.Contains(longer), -1);
  TZMDataString pattern;
  pattern.AddByte(0x42);
  EXPECT_EQ(copy.Contains(pattern), 2);
}

TEST(DataString, GrowsByBlocksAndKeepsTheArrayAcrossClear) {
  TZMDataString s;
  // The 4096 bytes fill one block exactly, and only the next byte opens a second. The cast keeps
  // the low eight bits, so position 4095 holds 255.
  for (int i = 0; i < 4096; ++i) s.AddByte(static_cast<uint8_t>(i));
  EXPECT_EQ(s.GetBlockCount(), 1);
  s.AddByte(7);
  EXPECT_EQ(s.GetBlockCount(), 2);
  EXPECT_EQ(s.GetItem(4095), 255);
  EXPECT_EQ(s.GetItem(4096), 7);
  s.Clear();
  EXPECT_EQ(s.GetBlockCount(), 1);
  EXPECT_EQ(s.GetLength(), 0);
  // These positions held 0, 1, 2 and 3 before Clear, so zeros here mean the old bytes were wiped,
  // and the array can still be read at length 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.GetData()[i], 0);
}

TEST(SerialFrame, WorkedExampleByteForByte) {
  TZMDataString data, frame;
  data.AddByte(0x01);
  data.AddByte(0x02);
  const uint8_t address[4] = {200, 177, 200, 1};
  serial_frame::BuildFrame(&frame, serial_frame::kStartByte, address, 0x10, &data);
  // The second byte is the data length. The last is the low byte of the sum of all bytes between
  // the start byte and itself: 02+C8+B1+C8+01+10+01+02 = 0x257, which gives 0x57.
  const uint8_t expected[] = {0xAA, 0x02, 0xC8, 0xB1, 0xC8, 0x01, 0x10, 0x01, 0x02, 0x57};
  ASSERT_EQ(frame.GetLength(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frame.GetItem(i), expected[i]) << i;
  EXPECT_TRUE(serial_frame::CheckChecksum(&frame));
  frame.SetItem(9, 0x58);
  EXPECT_FALSE(serial_frame::CheckChecksum(&frame));

  TZMDataString empty;
  // The frame is reused, and a length of 8 shows that BuildFrame replaces the old contents instead
  // of appending to them.
  serial_frame::BuildFrame(&frame, 0xAA, address, 0x10, &empty);
  EXPECT_EQ(frame.GetLength(), 8);
  EXPECT_EQ(frame.GetItem(1), 0);

  TZMDataString big;
  for (int i = 0; i < 256; ++i) big.AddByte(1);
  serial_frame::BuildFrame(&frame, 0xAA, address, 0x10, &big);
  EXPECT_EQ(frame.GetLength(), 264);
  // The length field is one byte, so 256 data bytes wrap to 0 there although all of them are in
  // the frame.
  EXPECT_EQ(frame.GetItem(1), 0);
  EXPECT_FALSE(serial_frame::CheckChecksum(nullptr));
  EXPECT_FALSE(serial_frame::CheckChecksum(&empty));
}

}  // namespace
