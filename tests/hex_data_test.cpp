#include "regfile/reading/hex_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kalvoren {
namespace {

// Eight plain items, one block of the readers' fast path, and its digits.
const std::string kBlock = "00,11,22,33,44,55,66,77,";
const std::string kBlockDigits = "0011223344556677";
const std::string kBlockBytes = std::string("\x00\x11\x22\x33\x44\x55\x66\x77", 8);

// Each reader against the same datum: the byte count, the digits written
// into a line after what it held (checked first, or in the same pass), and
// the bytes.
TEST(HexDataTest, EachItemIsOneByte) {
  const struct {
    std::string data;
    std::string digits;  // two per byte
    std::string bytes;
  } cases[] = {
      {"", "", ""},
      {"01,02,03", "010203", "\x01\x02\x03"},
      {"00,01,02,03,04,05,06,07,08,09,0a,0B,ff", "000102030405060708090a0Bff",
       std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\xff", 13)},
      // A run broken by a lone digit, a continuation and blanks.
      {"01,02,3,04,05,06,07,\n  08, 9 ,0a", "0102030405060708090a",
       "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a"},
      {"1,2", "0102", "\x01\x02"},
      {"ab,c", "ab0c", "\xab\x0c"},
      {"F", "0F", "\x0f"},
      {",,01,,", "01", "\x01"},
      {" \t,", "", ""},
      // Whole blocks: every digit of either case keeps its spelling, and the
      // pair that spans two words of a block is read whole.
      {"a0,b1,c2,d3,e4,f5,A6,B7,C8,D9,EA,FB,9c,8d,7e,6f,", "a0b1c2d3e4f5A6B7C8D9EAFB9c8d7e6f",
       "\xa0\xb1\xc2\xd3\xe4\xf5\xa6\xb7\xc8\xd9\xea\xfb\x9c\x8d\x7e\x6f"},
      // A block at the end, then nothing, a last item without its comma, or
      // a continuation and more blocks.
      {kBlock, kBlockDigits, kBlockBytes},
      {kBlock + "ff", kBlockDigits + "ff", kBlockBytes + "\xff"},
      {kBlock + "  " + kBlock + kBlock + "1", kBlockDigits + kBlockDigits + kBlockDigits + "01",
       kBlockBytes + kBlockBytes + kBlockBytes + "\x01"},
      {"1," + kBlock + "\n " + kBlock, "01" + kBlockDigits + kBlockDigits,
       "\x01" + kBlockBytes + kBlockBytes},
      // What a block may not hold, read by the item rules instead.
      {"00,11,22,33,44,55,66,7,00,",
       "00112233445566070"
       "0",
       std::string("\0\x11\x22\x33\x44\x55\x66\x07\0", 9)},
      {"00,11,22,33, 44,55,66,77,88,", "001122334455667788",
       std::string("\0\x11\x22\x33\x44\x55\x66\x77\x88", 9)},
      // Commas in a block's places around items that are not plain: lone
      // digits after blanks, and no digits at all, whose output is less than
      // a block's.
      {" 1, 2, 3, 4, 5, 6, 7, 8, 9", "010203040506070809", "\x01\x02\x03\x04\x05\x06\x07\x08\x09"},
      {"  ,  ,  ,  ,  ,  ,  ,  ,  ", "", ""},
      {"  ,  ,  ,  ,  ,  ,  ,  ,01", "01", "\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::optional<std::size_t> size = HexDataSize(c.data);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, c.bytes.size());
    std::string line = "> ";
    AppendHexDataDigits(c.data, *size, line);
    EXPECT_EQ(line, "> " + c.digits);
    std::string checked = "> ";
    EXPECT_EQ(AppendCheckedHexDataDigits(c.data, checked), c.bytes.size());
    EXPECT_EQ(checked, "> " + c.digits);
    std::string bytes = "left over";
    EXPECT_EQ(HexDataBytes(c.data, bytes), c.bytes.size());
    EXPECT_EQ(bytes, c.bytes);
  }
}

// Every reader refuses the same data; the checked digits leave the line as
// it was.
TEST(HexDataTest, MalformedItemsMakeNoHexData) {
  std::vector<std::string> cases = {"abc",          "01,0203", "001", "1 2",       "01 02",
                                    "01,\n  02 03", "0g",      "01;", "01,\"02\"", "01,$0",
                                    "01,\\",        "-1",      "0x1"};
  // One wrong character in each place of a block, the data long enough for
  // the block to be tried: a digit, a comma, a byte with the high bit.
  for (const std::size_t at : {0u, 1u, 2u, 9u, 10u, 11u, 15u, 16u, 17u, 22u, 23u}) {
    for (const char wrong : {'g', ';', '\x80', '\xb0', '/', ':', '@', 'G', '`'}) {
      std::string data = kBlock + kBlock;
      data[at] = wrong;
      cases.push_back(data);
    }
  }
  cases.push_back(kBlock + std::string("00,\0", 4) + kBlock);  // NUL is no blank
  for (const std::string& data : cases) {
    SCOPED_TRACE(data);
    EXPECT_FALSE(HexDataSize(data).has_value());
    std::string line = "> ";
    EXPECT_FALSE(AppendCheckedHexDataDigits(data, line).has_value());
    EXPECT_EQ(line, "> ");
    std::string bytes;
    EXPECT_FALSE(HexDataBytes(data, bytes).has_value());
  }
}

}  // namespace
}  // namespace kalvoren
