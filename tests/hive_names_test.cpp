// The names a diff writes a key under: a user's hive as HKEY_CURRENT_USER,
// and a key a file holds under two roots once, under the one that says
// where it lives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/text.h"
#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::FakeHost;
using testing::Framed;
using testing::UninstallFramed;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\r\n";

// A file of the header and the given lines, each ended by CR LF.
std::string RegFile(const std::vector<std::string>& lines) {
  std::string text(kHeader);
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct Converted {
  std::string script;
  std::string uninstall;
};

Converted Diff(const std::string& before, const std::string& after,
               const std::vector<std::string>& options = {"-diff", "before.reg"}) {
  FakeHost host;
  host.files.files["/work/before.reg"] = before;
  host.files.files["/work/after.reg"] = after;
  std::vector<std::string> arguments = {"after.reg", "-o", "app.nsh", "-un", "undo.nsh"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  EXPECT_EQ(RunDriver(arguments, host), 0) << host.files.standard_error;
  return {host.files.files["/work/app.nsh"], host.files.files["/work/undo.nsh"]};
}

// Wine's whole export: the machine and HKEY_USERS, the current user only
// under its SID.
TEST(HiveNamesTest, AUsersHiveIsTheCurrentUser) {
  const std::string before = RegFile({
      "[HKEY_USERS]",
      R"([HKEY_USERS\.Default\Software\Vendor])",
      R"("v"="0")",
      R"([HKEY_USERS\S-1-5-21-0-0-0-1000])",
      R"([HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor])",
      R"("v"="0")",
      R"([HKEY_USERS\S-1-5-21-0-0-0-1000_Classes])",
  });
  const std::string after = RegFile({
      "[HKEY_USERS]",
      R"([HKEY_USERS\.Default\Software\Vendor])",
      R"("v"="1")",
      R"([HKEY_USERS\S-1-5-21-0-0-0-1000])",
      R"([HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor])",
      R"("v"="1")",
      R"([HKEY_USERS\S-1-5-21-0-0-0-1000_Classes])",
      R"([HKEY_USERS\S-1-5-21-0-0-0-1000_Classes\.ven])",
      R"(@="Vendor.File")",
  });
  const Converted converted = Diff(before, after);
  EXPECT_EQ(converted.script,
            Framed("WriteRegStr HKEY_USERS \".Default\\Software\\Vendor\" \"v\" \"1\"\n"
                   "WriteRegStr HKEY_CURRENT_USER \"Software\\Vendor\" \"v\" \"1\"\n"
                   "WriteRegStr HKEY_CURRENT_USER \"Software\\Classes\\.ven\" \"\" "
                   "\"Vendor.File\"\n"));
  EXPECT_EQ(converted.uninstall,
            UninstallFramed("DeleteRegValue HKEY_CURRENT_USER \"Software\\Classes\\.ven\" \"\"\n"
                            "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\Classes\\.ven\"\n"
                            "WriteRegStr HKEY_USERS \".Default\\Software\\Vendor\" \"v\" \"0\"\n"
                            "WriteRegStr HKEY_CURRENT_USER \"Software\\Vendor\" \"v\" \"0\"\n"));
}

// Windows' whole export: every change is there two or three times, and is
// written once.
TEST(HiveNamesTest, AKeyUnderTwoNamesIsWrittenOnce) {
  const auto both = [](const char* data) {
    const std::string value = std::string("@=\"") + data + "\"";
    return RegFile({
        "[HKEY_CLASSES_ROOT]",
        R"([HKEY_CLASSES_ROOT\.ven])",
        value,
        "[HKEY_CURRENT_USER]",
        R"([HKEY_CURRENT_USER\Software\Vendor])",
        value,
        "[HKEY_LOCAL_MACHINE]",
        R"([HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.ven])",
        value,
        R"([HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Hardware Profiles\Current\Vendor])",
        value,
        "[HKEY_USERS]",
        R"([HKEY_USERS\S-1-5-21-1-2-3-1001\Software\Vendor])",
        value,
        "[HKEY_CURRENT_CONFIG]",
        R"([HKEY_CURRENT_CONFIG\Vendor])",
        value,
    });
  };
  EXPECT_EQ(Diff(both("0"), both("1")).script,
            Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\Vendor\" \"\" \"1\"\n"
                   "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Classes\\.ven\" \"\" \"1\"\n"
                   "WriteRegStr HKEY_LOCAL_MACHINE \"SYSTEM\\CurrentControlSet\\Hardware "
                   "Profiles\\Current\\Vendor\" \"\" \"1\"\n"));
}

// Alone, HKEY_CLASSES_ROOT stays what it is, and HKEY_CURRENT_CONFIG is
// written as the key it is; a plain conversion keeps every root as named.
TEST(HiveNamesTest, ARootAloneKeepsItsKeys) {
  const std::string before = RegFile({R"([HKEY_CLASSES_ROOT\.ven])", R"([HKEY_CURRENT_CONFIG\V])"});
  const std::string after = RegFile(
      {R"([HKEY_CLASSES_ROOT\.ven])", R"(@="x")", R"([HKEY_CURRENT_CONFIG\V])", R"(@="y")"});
  EXPECT_EQ(Diff(before, after).script,
            Framed("WriteRegStr HKEY_CLASSES_ROOT \".ven\" \"\" \"x\"\n"
                   "WriteRegStr HKEY_LOCAL_MACHINE \"SYSTEM\\CurrentControlSet\\Hardware "
                   "Profiles\\Current\\V\" \"\" \"y\"\n"));
  const std::string users = RegFile({R"([HKEY_USERS\S-1-5-21-0-0-0-1000\Software\V])", R"(@="z")"});
  EXPECT_EQ(Diff(users, users, {}).script,
            Framed("WriteRegStr HKEY_USERS \"S-1-5-21-0-0-0-1000\\Software\\V\" \"\" \"z\"\n"));
}

// A live key is compared with BEFORE's keys under the root it walks: the
// same value writes nothing, a changed one is written.
TEST(HiveNamesTest, ALiveKeyKeepsItsRoot) {
  FakeHost host;
  host.memory_registry().SetString(RootKey::Users, R"(S-1-5-21-0-0-0-1000\Software\V)", "v", "2");
  host.memory_registry().SetString(RootKey::Users, R"(S-1-5-21-0-0-0-1000\Software\V)", "s", "1");
  host.files.files["/work/before.reg"] =
      RegFile({R"([HKEY_USERS\S-1-5-21-0-0-0-1000\Software\V])", R"("v"="1")", R"("s"="1")"});
  EXPECT_EQ(
      RunDriver({R"(HKU\S-1-5-21-0-0-0-1000\Software\V)", "-diff", "before.reg", "-o", "app.nsh"},
                host),
      0);
  EXPECT_EQ(host.files.files["/work/app.nsh"],
            Framed("WriteRegStr HKU \"S-1-5-21-0-0-0-1000\\Software\\V\" \"v\" \"2\"\n"));
}

// A UTF-16 file of the header and the given UTF-8 lines.
std::string Utf16RegFile(const std::vector<std::string>& lines) {
  const std::u16string units = Utf8ToUtf16(RegFile(lines));
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Without -utf8 a key whose name the code page cannot spell would be
// written under another name: it is left out, with a warning; -utf8
// compares and writes it.
TEST(HiveNamesTest, AKeyTheCodePageCannotSpellIsLeftOutOfAnAnsiDiff) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\V\xF0\x9F\x8C\x8E]";
  const std::string before = Utf16RegFile({key, R"("same"="1")"});
  const std::string after = Utf16RegFile(
      {key, R"("same"="1")", R"("new"="2")", R"([HKEY_CURRENT_USER\Software\W])", R"("w"="3")"});
  FakeHost host;
  host.files.files["/work/before.reg"] = before;
  host.files.files["/work/after.reg"] = after;
  EXPECT_EQ(RunDriver({"after.reg", "-diff", "before.reg", "-o", "app.nsh"}, host), 0);
  EXPECT_EQ(host.files.files["/work/app.nsh"],
            Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\W\" \"w\" \"3\"\n"));
  EXPECT_NE(host.files.standard_error.find(
                "Key left out of the diff: the ANSI code page cannot spell its name"),
            std::string::npos);
  EXPECT_EQ(Diff(before, after, {"-diff", "before.reg", "-utf8"}).script,
            "\xEF\xBB\xBF" +
                Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\V\xF0\x9F\x8C\x8E\" \"new\" "
                       "\"2\"\n"
                       "WriteRegStr HKEY_CURRENT_USER \"Software\\W\" \"w\" \"3\"\n"));
}

}  // namespace
}  // namespace kalvoren
