/*
 * Builds keys in an in-memory registry, has WriteRegistrySnapshot write them out, and compares the
 * complete output byte for byte with the expected text. Snapshot is the common path for output
 * tests: it collects what the sink receives, expects success and returns the bytes. Expected text
 * is put together from kHeader and Utf16, with units outside ASCII spliced in as raw little-endian
 * bytes. Each test, and each row of the value table, fills its own registry, so nothing carries
 * over between them.
 */
#include "registry/registry_snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/text.h"
#include "registry/memory_registry.h"
#include "support/string_sink.h"

namespace kalvoren {
namespace {

// The UTF-16LE bytes of ASCII text.
std::string Utf16(std::string_view text) {
  std::string bytes;
  for (const char c : text) {
    bytes += c;
    // The zero is the unit's high byte, so "a" becomes 61 00. The bytes of a UTF-8 sequence would
    // each be widened alone and give wrong units.
    bytes += '\0';
  }
  return bytes;
}

std::string Snapshot(MemoryRegistry& registry, const std::vector<WatchedKey>& keys,
                     TextEncoding names = TextEncoding::Utf8, SnapshotCounts* counts = nullptr) {
  auto bytes = std::make_shared<std::string>();
  StringSink sink(bytes);
  // Takes the counts when the caller passes no object for them.
  SnapshotCounts own;
  EXPECT_TRUE(WriteRegistrySnapshot(registry, keys, kKeyRead, names, sink,
                                    counts != nullptr ? *counts : own));
  // Copied out while the sink still exists, so the output must have reached the shared buffer by
  // the time the writer returns.
  return *bytes;
}

// The byte order mark stays outside Utf16, which would put a zero after each of its two bytes.
const std::string kHeader = "\xFF\xFE" + Utf16("Windows Registry Editor Version 5.00\r\n");

// Each value keeps its type and stored bytes, in the form an export gives
// it where that form is exact.
TEST(RegistrySnapshotTest, ValuesKeepTheirTypesAndBytes) {
  const struct {
    const char* name;
    std::uint32_t type;
    // Data with NULs inside needs an explicit length, or the string would end at the first one.
    std::string stored;
    // A four-byte DWORD is shown as a number, low byte first: 01 02 03 04 gives 04030201. A single
    // byte makes no DWORD and falls back to hex(4). The type in parentheses is hexadecimal too, so
    // type 11 gives hex(b).
    const char* line;
  } cases[] = {
      {"s", 1, Utf16(std::string("a\\\"b", 4)) + std::string(2, '\0'), R"("s"="a\\\"b")"},
      {"", 1, std::string(2, '\0'), R"(@="")"},
      {"two nul", 1, Utf16("a") + std::string(4, '\0'), R"("two nul"=hex(1):61,00,00,00,00,00)"},
      {"tab", 1, Utf16("\t") + std::string(2, '\0'), R"("tab"=hex(1):09,00,00,00)"},
      {"accent", 1, std::string("\xE9\0\0\0", 4), R"("accent"=hex(1):e9,00,00,00)"},
      {"odd", 1, "a", R"("odd"=hex(1):61)"},
      {"e", 2, Utf16("%A%") + std::string(2, '\0'), R"("e"=hex(2):25,00,41,00,25,00,00,00)"},
      {"d", 4, std::string("\x01\x02\x03\x04", 4), R"("d"=dword:04030201)"},
      {"short dword", 4, "\x01", R"("short dword"=hex(4):01)"},
      {"b", 3, std::string("\x00\xff", 2), R"("b"=hex:00,ff)"},
      {"empty", 3, "", R"("empty"=hex:)"},
      {"q", 11, std::string(8, '\x10'), R"("q"=hex(b):10,10,10,10,10,10,10,10)"},
      {"none", 0, "", R"("none"=hex(0):)"},
      {"big type", 0x12345, "\x07", R"("big type"=hex(12345):07)"},
      {"a\\b\"c", 3, "", R"("a\\b\"c"=hex:)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRegistry registry;
    // Both data arguments get the same bytes, so the expected line holds whichever of them the
    // snapshot reads.
    registry.SetValue(RootKey::CurrentUser, "K", c.name, c.type, c.stored, c.stored);
    EXPECT_EQ(Snapshot(registry, {{RootKey::CurrentUser, "K"}}),
              kHeader + Utf16("\r\n[HKEY_CURRENT_USER\\K]\r\n" + std::string(c.line) + "\r\n"));
  }
}

// Keys come parents first, subkeys in the order of their names without
// regard to case, whole roots too; a watched key that is missing writes
// nothing.
TEST(RegistrySnapshotTest, KeysComeInOrderBelowEachWatchedKey) {
  MemoryRegistry registry;
  // Created out of order, and with mixed case: comparing plain bytes would put "C" before "b".
  registry.CreateKey(RootKey::LocalMachine, R"(SOFTWARE\b)");
  registry.CreateKey(RootKey::LocalMachine, R"(SOFTWARE\A\x)");
  registry.CreateKey(RootKey::LocalMachine, R"(SOFTWARE\C)");
  registry.SetDword(RootKey::CurrentUser, "Top", "n", 1);
  // Watched keys keep their order in this list, and an empty path stands for the root itself,
  // whose line has no trailing backslash.
  EXPECT_EQ(Snapshot(registry, {{RootKey::LocalMachine, "SOFTWARE"},
                                {RootKey::LocalMachine, "Missing"},
                                {RootKey::CurrentUser, ""}}),
            kHeader + Utf16("\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
                            "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n"
                            "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\x]\r\n"
                            "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\b]\r\n"
                            "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\C]\r\n"
                            "\r\n[HKEY_CURRENT_USER]\r\n"
                            "\r\n[HKEY_CURRENT_USER\\Top]\r\n"
                            "\"n\"=dword:00000001\r\n"));
}

// Names are read in UTF-8 and written as UTF-16; for a script in the code
// page, keys and values whose names it cannot spell are left out and named.
TEST(RegistrySnapshotTest, NamesOutsideTheCodePageAreKeptOnlyForUtf8Scripts) {
  MemoryRegistry registry;
  registry.SetValue(RootKey::CurrentUser, "K\\\xE2\x82\xAC\xF0\x9F\x8C\x8E", "v", 3, "", "");
  registry.SetValue(RootKey::CurrentUser, "K", "\xF0\x9F\x8C\x8E", 3, "", "");
  const std::string key_line = "\r\n[HKEY_CURRENT_USER\\K]\r\n";
  const std::string below = "\r\n[HKEY_CURRENT_USER\\K\\";
  // The value of K comes before its subkey. U+1F30E becomes the surrogates D83C DF0E, stored as 3C
  // D8 0E DF; U+20AC is AC 20.
  EXPECT_EQ(Snapshot(registry, {{RootKey::CurrentUser, "K"}}),
            kHeader + Utf16(key_line + "\"") + std::string("\x3C\xD8\x0E\xDF", 4) +
                Utf16("\"=hex:\r\n" + below) + std::string("\xAC\x20\x3C\xD8\x0E\xDF", 6) +
                Utf16("]\r\n\"v\"=hex:\r\n"));
  SnapshotCounts counts;
  EXPECT_EQ(Snapshot(registry, {{RootKey::CurrentUser, "K"}}, TextEncoding::Ansi, &counts),
            kHeader + Utf16(key_line));
  // The left-out subkey is named once, and its value "v" gets no entry of its own.
  EXPECT_EQ(counts.unspellable,
            (std::vector<std::string>{"HKEY_CURRENT_USER\\K (value \xF0\x9F\x8C\x8E)",
                                      "HKEY_CURRENT_USER\\K\\\xE2\x82\xAC\xF0\x9F\x8C\x8E"}));
}

TEST(RegistrySnapshotTest, AFailedWriteIsReported) {
  MemoryRegistry registry;
  registry.SetDword(RootKey::CurrentUser, "K", "n", 1);
  auto bytes = std::make_shared<std::string>();
  // The header alone takes 78 bytes, two for the mark and 76 for its 38 characters, so the output
  // cannot fit a limit of 10.
  StringSink sink(bytes, 10);
  SnapshotCounts counts;
  EXPECT_FALSE(WriteRegistrySnapshot(registry, std::vector<WatchedKey>{{RootKey::CurrentUser, "K"}},
                                     kKeyRead, TextEncoding::Utf8, sink, counts));
}

}  // namespace
}  // namespace kalvoren
