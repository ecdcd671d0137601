#include "regfile/hex_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kalvoren {
namespace {

// Each reader of hex data against the same datum: the byte count, the
// digits written into a line after what it held, and the bytes.
TEST(HexDataTest, EachItemIsOneByte) {
  const struct {
    std::string data;
    std::string digits;  // two per byte
    std::string bytes;
  } cases[] = {
      {"", "", ""},
      {"01,02,03", "010203", "\x01\x02\x03"},
      // Long enough for whole runs of plain bytes, with one at the end.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::optional<std::size_t> size = HexDataSize(c.data);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, c.bytes.size());
    std::string line = "> ";
    AppendHexDataDigits(c.data, *size, line);
    EXPECT_EQ(line, "> " + c.digits);
    std::string bytes = "left over";
    HexDataBytes(c.data, *size, bytes);
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(HexDataTest, MalformedItemsMakeNoHexData) {
  for (const char* data : {"abc", "01,0203", "001", "1 2", "01 02", "01,\n  02 03", "0g", "01;",
                           "01,\"02\"", "01,$0", "01,\\", "-1", "0x1"}) {
    SCOPED_TRACE(data);
    EXPECT_FALSE(HexDataSize(data).has_value());
  }
}

}  // namespace
}  // namespace kalvoren
