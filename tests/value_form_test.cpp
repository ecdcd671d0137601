/*
 * Checks FormOfValue against a table of registry type numbers and stored bytes. The type alone
 * does not settle the form: the length, the place of the NULs and a data limit decide whether a
 * value gets a command's form or ValueForm::Plugin. The loop puts the row's name in the trace, so
 * a failure tells which value it was.
 */
#include "script/value_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kalvoren {
namespace {

using namespace std::string_literals;

// Both converters write a value in the form this gives, so a wrong row here
// is a value installed otherwise than the registry holds it.
TEST(ValueFormTest, NsisCommandsWhereTheyWriteTheStoredBytesThePluginElsewhere) {
  // One buffer serves both sides of the 3072-byte limit: limit.substr(4) and four zero bytes make
  // 3068 + 4 = 3072, still MultiString, while the whole buffer and four make 3076. For binary data
  // a single byte more, 3073, already means Plugin.
  const std::string limit(3072, 'x');
  const struct {
    const char* what;
    std::uint32_t type;
    std::string stored;
    ValueForm form;
  } cases[] = {
      {"a DWORD of four bytes", 4, "\1\0\0\0"s, ValueForm::Dword},
      {"a DWORD of three bytes", 4, "\1\0\0"s, ValueForm::Plugin},
      {"a DWORD of five bytes", 4, "\1\0\0\0\0"s, ValueForm::Plugin},
      {"a DWORD of no bytes", 4, ""s, ValueForm::Plugin},
      {"a string and its NUL", 1, "A\0\0\0"s, ValueForm::Text},
      {"an expandable string and its NUL", 2, "%\0A\0%\0\0\0"s, ValueForm::Text},
      {"a string without its NUL", 1, "A\0"s, ValueForm::Plugin},
      {"a string with text after its NUL", 2, "A\0\0\0B\0\0\0"s, ValueForm::Plugin},
      {"an empty string", 1, ""s, ValueForm::Plugin},
      {"a multi-string", 7, "A\0\0\0\0\0"s, ValueForm::MultiString},
      {"a multi-string of odd length", 7, "A\0\0\0\0"s, ValueForm::Plugin},
      {"a multi-string at the data limit", 7, limit.substr(4) + "\0\0\0\0"s,
       ValueForm::MultiString},
      {"a multi-string over the data limit", 7, limit + "\0\0\0\0"s, ValueForm::Plugin},
      {"binary data at the data limit", 3, limit, ValueForm::Bytes},
      {"binary data over the data limit", 3, limit + "x", ValueForm::Plugin},
      {"data of no type", 0, "\1"s, ValueForm::Bytes},
      {"a QWORD", 11, "\1\0\0\0\0\0\0\0"s, ValueForm::Plugin},
      {"a big-endian DWORD", 5, "\0\0\0\1"s, ValueForm::Plugin},
      {"a type no registry names", 0x12345, "\1"s, ValueForm::Plugin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FormOfValue(c.type, c.stored), c.form);
  }
}

}  // namespace
}  // namespace kalvoren
