// Converting live keys: the tables run on the in-memory registry and, on
// Windows, on the system registry with the same keys created for real.
#include "registry/registry_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "registry/memory_registry.h"
#include "script/script_lines.h"
#include "support/registry_fixture.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using namespace std::string_view_literals;
using testing::AllRegistryFixtures;
using testing::CapturedStreams;
using testing::Crlf;
using testing::Framed;
using testing::RegistryFixture;

constexpr auto kBinary = static_cast<std::uint32_t>(ValueType::Binary);
constexpr auto kDword = static_cast<std::uint32_t>(ValueType::Dword);
constexpr auto kSz = static_cast<std::uint32_t>(ValueType::String);

struct Conversion {
  int status = -1;
  std::string script;
  std::string messages;
  std::string failure;  // the message of a RegistryError that left the walk
};

struct Call {
  std::string key_path;
  RecurseSubkeys recurse = RecurseSubkeys::No;
  std::string root_text = "HKCU";
  RootKey root = RootKey::CurrentUser;
  TextRules rules = {};
  PluginUse plugin = PluginUse::Used;
};

Conversion Convert(Registry& registry, const Call& call) {
  CapturedStreams streams;
  RunContext run{streams.messages, call.rules, RegistryView::Default, ShellContext::Off,
                 call.plugin};
  Conversion result;
  try {
    result.status = static_cast<int>(ConvertRegistryKey(run, registry, streams.script, call.recurse,
                                                        call.key_path, call.root_text, call.root));
  } catch (const RegistryError& failure) {
    result.failure = failure.what();
  }
  result.script = testing::WithoutPluginMacros(streams.Script());
  result.messages = streams.Messages();
  return result;
}

// The same, with "~" in `body` standing for the fixture's base path.
std::string Script(const RegistryFixture& f, std::string_view body) {
  std::string lines(body);
  for (std::size_t at = lines.find('~'); at != std::string::npos; at = lines.find('~', at)) {
    lines.replace(at, 1, f.Base());
  }
  return Framed(lines);
}

TEST(RegistryConverterTest, WhatAKeyGetsDependsOnItsValuesSubkeysAndTheRecursiveFlag) {
  for (const auto& f : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(f->Label()));
    f->CreateKey("Empty");
    f->SetDword("OnlySubkeys\\Child", "v", 1);
    f->SetDword("Both", "v", 1);
    f->SetDword("Both\\Sub", "w", 2);
    f->CreateKey("Tree\\A");
    f->SetDword("Tree\\B\\C", "c", 3);
    f->SetDword("Tree\\D", "d", 4);

    const struct {
      const char* key;
      RecurseSubkeys recurse;
      std::string body;
    } cases[] = {
        {"Empty", RecurseSubkeys::No, testing::NewKey("HKCU", R"(~\Empty)")},
        {"Empty", RecurseSubkeys::Yes, testing::NewKey("HKCU", R"(~\Empty)")},
        {"OnlySubkeys", RecurseSubkeys::No, testing::NewKey("HKCU", R"(~\OnlySubkeys)")},
        {"OnlySubkeys", RecurseSubkeys::Yes,
         R"(WriteRegDWORD HKCU "~\OnlySubkeys\Child" "v" 0x1)"
         "\n"},
        {"Both", RecurseSubkeys::No,
         R"(WriteRegDWORD HKCU "~\Both" "v" 0x1)"
         "\n"},
        {"Both", RecurseSubkeys::Yes,
         R"(WriteRegDWORD HKCU "~\Both" "v" 0x1)"
         "\n"
         R"(WriteRegDWORD HKCU "~\Both\Sub" "w" 0x2)"
         "\n"},
        // Below the top: an empty key gets its line, a key with only
        // subkeys none; depth first, in listing order.
        {"Tree", RecurseSubkeys::Yes,
         testing::NewKey("HKCU", R"(~\Tree\A)") + R"(WriteRegDWORD HKCU "~\Tree\B\C" "c" 0x3)"
                                                  "\n"
                                                  R"(WriteRegDWORD HKCU "~\Tree\D" "d" 0x4)"
                                                  "\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.key) + (c.recurse == RecurseSubkeys::Yes ? " -r" : ""));
      const Conversion run = Convert(f->registry(), {f->Path(c.key), c.recurse});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.script, Script(*f, c.body));
      EXPECT_EQ(run.messages, "");
    }
  }
}

TEST(RegistryConverterTest, ValuesAreWrittenByTheirKindWithNamesAndStringsEscaped) {
  for (const auto& f : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(f->Label()));
    // Created in alphabetical order (see the contract test).
    f->SetString("Kinds", "", "default");
    f->SetValue("Kinds", "BigEndian", static_cast<std::uint32_t>(ValueType::DwordBigEndian),
                "\0\0\0\1"sv);
    f->SetValue("Kinds", "Binary", kBinary, "\x00\x0f\x10\x7f\x80\xff"sv);
    f->SetValue("Kinds", "BinaryEmpty", kBinary, "");
    f->SetDword("Kinds", "Dword0", 0);
    f->SetDword("Kinds", "Dword255", 255);
    f->SetDword("Kinds", "DwordMax", 0xffffffff);
    f->SetValue("Kinds", "DwordShort", kDword, "\x34\x12"sv);
    f->SetString("Kinds", "Expand", R"(%SystemRoot%\x)", ValueType::ExpandString);
    f->SetValue("Kinds", "Multi", static_cast<std::uint32_t>(ValueType::MultiString), "a\0\0"sv);
    f->SetString("Kinds", "Name $\"\t\n\r", "x");
    f->SetValue("Kinds", "None", static_cast<std::uint32_t>(ValueType::None), "zz");
    f->SetString("Kinds", R"(Path c:\program files\App)", "x");
    f->SetString("Kinds", "Quoted", R"("C:\Program Files\App\app.exe")");
    f->SetString("Kinds", "QuoteStart", R"("start)");
    f->SetValue("Kinds", "Qword", static_cast<std::uint32_t>(ValueType::Qword), "12345678");
    f->SetValue("Kinds", "StringEmpty", kSz, "");
    f->SetValue("Kinds", "StringNul", kSz, "ab\0cd\0"sv);
    f->SetString("Kinds", "Text", "a $1 \"b\"\tc\r\n");

    Call call{f->Path("Kinds")};
    call.rules.folders.entries[FolderTable::kProgramFiles].path = R"(C:\Program Files\)";
    const Conversion run = Convert(f->registry(), call);
    EXPECT_EQ(run.status, 0);
    // Each value with its type and its bytes as stored: those no command
    // writes so through the plug-in, text data in a form for each kind of
    // installer.
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.script, Script(*f, R"(WriteRegStr HKCU "~\Kinds" "" "default"
!insertmacro KalvorenReg HKCU "~\Kinds" "BigEndian" 5 4 "&i4 0x1000000"
WriteRegBin HKCU "~\Kinds" "Binary" 000f107f80ff
WriteRegBin HKCU "~\Kinds" "BinaryEmpty" ""
WriteRegDWORD HKCU "~\Kinds" "Dword0" 0x0
WriteRegDWORD HKCU "~\Kinds" "Dword255" 0xff
WriteRegDWORD HKCU "~\Kinds" "DwordMax" 0xffffffff
!insertmacro KalvorenReg HKCU "~\Kinds" "DwordShort" 4 2 "&i2 0x1234"
WriteRegExpandStr HKCU "~\Kinds" "Expand" "%SystemRoot%\x"
WriteRegMultiStr /REGEDIT5 HKCU "~\Kinds" "Multi" 610000000000
WriteRegStr HKCU "~\Kinds" "Name $$$\"$\t$\n$\r" "x"
WriteRegNone HKCU "~\Kinds" "None" 7a7a
WriteRegStr HKCU "~\Kinds" "Path $PROGRAMFILES\App" "x"
WriteRegStr HKCU "~\Kinds" "Quoted" "$\"$PROGRAMFILES\App\app.exe$\""
WriteRegStr HKCU "~\Kinds" "QuoteStart" "$\"start"
!insertmacro KalvorenReg HKCU "~\Kinds" "Qword" 11 8 "l0x3837363534333231"
!insertmacro KalvorenReg HKCU "~\Kinds" "StringEmpty" 1 0 ""
!ifdef NSIS_UNICODE
!insertmacro KalvorenReg HKCU "~\Kinds" "StringNul" 1 12 "l0x63000000620061,&i4 0x64"
!else
!insertmacro KalvorenReg HKCU "~\Kinds" "StringNul" 1 6 "&i4 0x63006261,&i2 0x64"
!endif
WriteRegStr HKCU "~\Kinds" "Text" "a $$1 $\"b$\"$\tc$\r$\n"
)"));
    // With the plug-in off, what no command writes so is written as binary
    // data and noted, and a string's text up to its first NUL.
    call.plugin = PluginUse::Off;
    const Conversion off = Convert(f->registry(), call);
    const std::string place = "\tHKCU\\" + f->Path("Kinds") + ", value ";
    EXPECT_EQ(off.messages, Crlf("Warning:\n\t2 values were written as REG_BINARY with the data's "
                                 "bytes, since NSIS cannot write them with their types:\n" +
                                 place + "\"BigEndian\" (REG_DWORD_BIG_ENDIAN)\n" + place +
                                 "\"Qword\" (REG_QWORD)\n"));
    for (const std::string_view line : {R"(WriteRegBin HKCU "~\Kinds" "BigEndian" 00000001)",
                                        R"(WriteRegDWORD HKCU "~\Kinds" "DwordShort" 0x1234)",
                                        R"(WriteRegBin HKCU "~\Kinds" "Qword" 3132333435363738)",
                                        R"(WriteRegStr HKCU "~\Kinds" "StringEmpty" "")",
                                        R"(WriteRegStr HKCU "~\Kinds" "StringNul" "ab")"}) {
      std::string expected(line);
      expected.replace(expected.find('~'), 1, f->Base());
      EXPECT_NE(off.script.find(expected + "\r\n"), std::string::npos) << expected;
    }
  }
}

// A multi-string that WriteRegMultiStr cannot write (no empty string at its
// end, or none at all) keeps its units as stored: read through the wide
// functions, never narrowed to the code page. With the plug-in each kind of
// installer gets them; without it they are its binary data.
TEST(RegistryConverterTest, AMultiStringNoCommandWritesKeepsItsStoredUnits) {
  constexpr auto kMulti = static_cast<std::uint32_t>(ValueType::MultiString);
  for (const auto& f : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(f->Label()));
    f->SetValue("Multis", "Empty", kMulti, "\0"sv);
    f->SetValue("Multis", "NoEnd", kMulti, "ab\0"sv);
    Call call{f->Path("Multis")};
    const Conversion run = Convert(f->registry(), call);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.script, Script(*f, R"(!ifdef NSIS_UNICODE
!insertmacro KalvorenReg HKCU "~\Multis" "Empty" 7 2 "&i2 0"
!else
!insertmacro KalvorenReg HKCU "~\Multis" "Empty" 7 1 "&i1 0"
!endif
!ifdef NSIS_UNICODE
!insertmacro KalvorenReg HKCU "~\Multis" "NoEnd" 7 6 "&i4 0x620061,&i2 0"
!else
!insertmacro KalvorenReg HKCU "~\Multis" "NoEnd" 7 3 "&i2 0x6261,&i1 0"
!endif
)"));
    call.plugin = PluginUse::Off;
    const Conversion off = Convert(f->registry(), call);
    EXPECT_EQ(off.script, Script(*f, R"(WriteRegBin HKCU "~\Multis" "Empty" 0000
WriteRegBin HKCU "~\Multis" "NoEnd" 610062000000
)"));
  }
}

// A literal dollar and a backslash before the closing quote (or before a
// single quote or backquote) would escape that quote for makensis; the
// backslash goes through "$0" instead.
TEST(RegistryConverterTest, ADollarAndABackslashBeforeAQuoteGoThroughAScratchVariable) {
  for (const auto& f : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(f->Label()));
    f->SetString("Tail", "e", R"(%x%$\)", ValueType::ExpandString);
    f->SetString("Tail", R"(n$\)", R"(v$\)");
    f->SetString("Tail", "q", R"(a$\'b)");
    const Conversion run = Convert(f->registry(), {f->Path("Tail")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.script, Script(*f, R"(Push $0
StrCpy $0 "\"
WriteRegExpandStr HKCU "~\Tail" "e" "%x%$$$0"
Pop $0
Push $0
StrCpy $0 "\"
WriteRegStr HKCU "~\Tail" "n$$$0" "v$$$0"
Pop $0
Push $0
StrCpy $0 "\"
WriteRegStr HKCU "~\Tail" "q" "a$$$0'b"
Pop $0
)"));
  }
}

TEST(RegistryConverterTest, KeyPathsAreEscapedAndTheRootIsWrittenAsTyped) {
  for (const auto& f : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(f->Label()));
    f->SetDword("Keys\\Quote\"$ C:\\Program Files\\inner", "v", 1);
    f->SetString("Unknowns", "Multi", "a", ValueType::MultiString);
    f->CreateKey("Unknowns\\Sub");

    Call quoted{f->Path("Keys"), RecurseSubkeys::Yes, "HKEY_CURRENT_USER"};
    quoted.rules.folders.entries[FolderTable::kProgramFiles].path = R"(C:\Program Files\)";
    // A leading backslash opens the same key and stays in KEY.
    const Call leading{"\\" + f->Path("Keys\\Quote\"$ C:\\Program Files\\inner")};
    // A multi-string with one NUL, which makensis would refuse, is written
    // through the plug-in, and its key gets that line.
    const Call unknowns{f->Path("Unknowns")};
    const struct {
      const char* title;
      const Call& call;
      const char* body;
    } cases[] = {
        {"quote and dollar", quoted,
         R"(WriteRegDWORD HKEY_CURRENT_USER "~\Keys\Quote$\"$$ C:\Program Files\inner" "v" 0x1)"
         "\n"},
        {"leading backslash", leading,
         R"(WriteRegDWORD HKCU "\~\Keys\Quote$\"$$ C:\Program Files\inner" "v" 0x1)"
         "\n"},
        {"a multi-string NSIS cannot write", unknowns,
         "!ifdef NSIS_UNICODE\n"
         R"(!insertmacro KalvorenReg HKCU "~\Unknowns" "Multi" 7 4 "&i4 0x61")"
         "\n!else\n"
         R"(!insertmacro KalvorenReg HKCU "~\Unknowns" "Multi" 7 2 "&i2 0x61")"
         "\n!endif\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.title);
      const Conversion run = Convert(f->registry(), c.call);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.script, Script(*f, c.body));
    }
  }
}

// The root itself: the machine's own root holds the machine's keys, so this
// runs on the in-memory registry alone.
TEST(RegistryConverterTest, AnEmptyKeyPathConvertsTheRoot) {
  MemoryRegistry registry;
  registry.SetDword(RootKey::Users, "A", "v", 1);
  registry.SetDword(RootKey::Users, "A\\B", "w", 2);
  const struct {
    RecurseSubkeys recurse;
    const char* body;
  } cases[] = {
      {RecurseSubkeys::No, ""},
      // Subkey paths of the root begin with a backslash, which opens.
      {RecurseSubkeys::Yes, R"(WriteRegDWORD HKU "\A" "v" 0x1)"
                            "\n"
                            R"(WriteRegDWORD HKU "\A\B" "w" 0x2)"
                            "\n"},
  };
  for (const auto& c : cases) {
    const Conversion run = Convert(registry, {"", c.recurse, "HKU", RootKey::Users});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.script, Framed(c.body));
  }
}

// The error names the key and, where the registry gives one, the reason:
// the in-memory registry's own words, or the system's.
void ExpectKeyError(const RegistryFixture& f, const std::string& messages, std::string_view key,
                    std::string_view memory_reason) {
  const std::string head = "Error:\r\n\tRegistry error: can't open HKCU\\" + f.Path(key) + ": ";
  EXPECT_TRUE(messages.starts_with(head)) << messages;
  EXPECT_TRUE(messages.ends_with("\r\n")) << messages;
  EXPECT_GT(messages.size(), head.size() + 2) << "no reason: " << messages;
  if (f.Label() == "in-memory registry") {
    EXPECT_EQ(messages, head + std::string(memory_reason) + "\r\n");
  }
}

TEST(RegistryConverterTest, AKeyThatCannotBeOpenedEndsTheRunAtTheTopAndIsSkippedBelow) {
  for (const auto& f : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(f->Label()));
    f->SetDword("Walk\\A", "a", 1);
    f->SetDword("Walk\\Denied", "d", 2);
    f->SetDword("Walk\\Z", "z", 3);
    ASSERT_TRUE(f->GrantOnly("Walk\\Denied", 0));

    const Conversion missing = Convert(f->registry(), {f->Path("Missing")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.script, "");
    ExpectKeyError(*f, missing.messages, "Missing", "the key does not exist");

    const Conversion denied = Convert(f->registry(), {f->Path("Walk\\Denied")});
    EXPECT_EQ(denied.status, 2);
    EXPECT_EQ(denied.script, "");

    const Conversion walk = Convert(f->registry(), {f->Path("Walk"), RecurseSubkeys::Yes});
    EXPECT_EQ(walk.status, 0);
    EXPECT_EQ(walk.script, Script(*f, R"(WriteRegDWORD HKCU "~\Walk\A" "a" 0x1
WriteRegDWORD HKCU "~\Walk\Z" "z" 0x3
)"));
    ExpectKeyError(*f, walk.messages, "Walk\\Denied", "access denied");
  }
}

// Without -utf8 a key is named in the code page: one that the code page
// cannot spell (listed with "?", or typed in UTF-8 as a POSIX shell passes
// it) cannot be opened, and the error says that -utf8 reads it. With -utf8
// the same names open, and a key that does not exist gets no such hint.
TEST(RegistryConverterTest, AKeyNameTheCodePageCannotSpellSuggestsUtf8) {
  const std::string hint =
      "; its name holds characters that the ANSI code page cannot spell, which the ANSI registry "
      "functions cannot open: convert with -utf8 to read it";
  MemoryRegistry registry;
  registry.SetString(RootKey::CurrentUser, "Walk\\A", "a", "1");
  registry.MarkUnopenable(RootKey::CurrentUser, "Walk\\Lost ?", {"the key does not exist", true});
  registry.SetString(RootKey::CurrentUser, "Caf\xC3\xA9", "v", "1");  // a -utf8 run's name

  const Conversion walk = Convert(registry, {"Walk", RecurseSubkeys::Yes});
  EXPECT_EQ(walk.status, 0);
  EXPECT_EQ(walk.messages,
            "Error:\r\n\tRegistry error: can't open HKCU\\Walk\\Lost ?: the key "
            "does not exist" +
                hint + "\r\n");

  const Conversion typed = Convert(registry, {"Caf\xC3\xA9 typed"});
  EXPECT_EQ(typed.status, 2);
  EXPECT_EQ(typed.messages,
            "Error:\r\n\tRegistry error: can't open HKCU\\Caf\xC3\xA9 typed: the "
            "key does not exist" +
                hint + "\r\n");

  Call utf8{"Caf\xC3\xA9 typed"};
  utf8.rules.text = TextEncoding::Utf8;
  EXPECT_EQ(Convert(registry, utf8).messages,
            "Error:\r\n\tRegistry error: can't open HKCU\\Caf\xC3\xA9 typed: the key does not "
            "exist\r\n");
  Call opens{"Caf\xC3\xA9"};
  opens.rules.text = TextEncoding::Utf8;
  EXPECT_EQ(Convert(registry, opens).status, 0);
  EXPECT_EQ(Convert(registry, {"Missing\\Caf\xE9"}).messages,
            "Error:\r\n\tRegistry error: can't open HKCU\\Missing\\Caf\xE9: the key does not "
            "exist\r\n");
}

// A key the user may read but not change converts: keys are opened for
// reading only.
TEST(RegistryConverterTest, AReadOnlyKeyConverts) {
  for (const auto& f : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(f->Label()));
    f->SetDword("ReadOnly", "v", 1);
    ASSERT_TRUE(f->GrantOnly("ReadOnly", kKeyRead));
    const Conversion run = Convert(f->registry(), {f->Path("ReadOnly")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.script, Script(*f, "WriteRegDWORD HKCU \"~\\ReadOnly\" \"v\" 0x1\n"));
  }
}

TEST(RegistryConverterTest, AFailedReadEndsTheWalkWithTheEndBannerAfterTheLinesWritten) {
  for (const auto& f : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(f->Label()));
    f->SetDword("Failing", "A", 1);
    f->SetDword("Failing\\Deep", "B", 2);
    f->SetValue("Failing\\Deep", "C", kDword, "12345678");  // a DWORD of eight bytes
    f->SetDword("Failing\\Deep", "D", 4);
    f->SetDword("Failing\\Later", "E", 5);
    Call call{f->Path("Failing"), RecurseSubkeys::Yes};
    call.plugin = PluginUse::Off;
    const Conversion run = Convert(f->registry(), call);
    EXPECT_EQ(run.failure, "Failed to get data for 'C' in HKCU\\" + f->Path("Failing\\Deep"));
    EXPECT_EQ(run.script, Script(*f, R"(WriteRegDWORD HKCU "~\Failing" "A" 0x1
WriteRegDWORD HKCU "~\Failing\Deep" "B" 0x2
)"));
    // The plug-in writes such a DWORD whole.
    call.plugin = PluginUse::Used;
    const Conversion whole = Convert(f->registry(), call);
    EXPECT_EQ(whole.failure, "");
    EXPECT_NE(whole.script.find(R"("C" 4 8 "l0x3837363534333231")"), std::string::npos);
  }
}

TEST(RegistryConverterTest, NoAccessorIsStatusOneWithoutOutput) {
  MemoryRegistry registry;
  registry.RefuseAccessors(true);
  const Conversion run = Convert(registry, {"Software"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.script, "");
  EXPECT_EQ(run.messages, Crlf("Error:\n\tError opening registry to read HKCU\\Software\n"));
}

// A registry whose values change under the walk, between the query of a
// value's kind and size and its read, as another program can make them.
class ChangingRegistry : public Registry {
 public:
  MemoryRegistry memory;
  std::function<void(std::string_view)> after_query;  // called with the value's name
  std::set<std::string, std::less<>> vanished;        // names whose query finds nothing
  std::set<std::uint32_t> rights_asked;

  std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t rights) override {
    rights_asked.insert(rights);
    return std::make_unique<Accessor>(*this, memory.CreateAccessor(rights));
  }

 private:
  class Accessor : public RegistryAccessor {
   public:
    Accessor(ChangingRegistry& owner, std::unique_ptr<RegistryAccessor> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    void SetRoot(RootKey root) override { inner_->SetRoot(root); }
    bool OpenKey(std::string_view path) override { return inner_->OpenKey(path); }
    KeyInfo GetKeyInfo() override { return inner_->GetKeyInfo(); }
    std::vector<std::string> GetValueNames() override { return inner_->GetValueNames(); }
    std::vector<std::string> GetKeyNames() override { return inner_->GetKeyNames(); }
    std::optional<DataInfo> GetDataInfo(std::string_view name) override {
      if (owner_.vanished.contains(name)) return std::nullopt;
      std::optional<DataInfo> info = inner_->GetDataInfo(name);
      if (owner_.after_query) owner_.after_query(name);
      return info;
    }
    std::string ReadString(std::string_view name) override { return inner_->ReadString(name); }
    std::int32_t ReadInteger(std::string_view name) override { return inner_->ReadInteger(name); }
    std::size_t ReadBinary(std::string_view name, unsigned char* buffer,
                           std::size_t size) override {
      return inner_->ReadBinary(name, buffer, size);
    }
    std::optional<std::uint32_t> ReadStoredData(std::string_view name,
                                                std::vector<unsigned char>& stored) override {
      return inner_->ReadStoredData(name, stored);
    }

   private:
    ChangingRegistry& owner_;
    std::unique_ptr<RegistryAccessor> inner_;
  };
};

TEST(RegistryConverterTest, ValuesThatChangeDuringTheWalk) {
  const struct {
    const char* title;
    std::uint32_t type_before;
    std::string_view before;
    std::uint32_t type_after;
    std::string_view after;
    const char* line;     // written for the value, after the line of "a"
    const char* failure;  // or the failure that ends the walk
  } cases[] = {
      {"binary that shrank", kBinary, "\x01\x02\x03\x04"sv, kBinary, "\x01\x02"sv,
       R"(WriteRegBin HKCU "K" "v" 0102)"
       "\n",
       ""},
      {"binary that grew", kBinary, "\x01\x02"sv, kBinary, "\x01\x02\x03"sv, "",
       "Invalid data type for 'v'"},
      {"binary that became a string", kBinary, "\x01\x02"sv, kSz, "x\0"sv, "",
       "Invalid data type for 'v'"},
      {"string that became a DWORD", kSz, "abc\0"sv, kDword, "\1\0\0\0"sv, "",
       "Invalid data type for 'v'"},
      // The string read asks for the size itself, so it reads all of it.
      {"string that grew", kSz, "ab\0"sv, kSz, "abcdef\0"sv,
       R"(WriteRegStr HKCU "K" "v" "abcdef")"
       "\n",
       ""},
      {"DWORD that became a string", kDword, "\1\0\0\0"sv, kSz, "ab\0"sv, "",
       "Invalid data type for 'v'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ChangingRegistry registry;
    registry.memory.SetDword(RootKey::CurrentUser, "K", "a", 1);
    registry.memory.SetValue(RootKey::CurrentUser, "K", "v", c.type_before, c.before);
    registry.memory.SetDword(RootKey::CurrentUser, "K", "z", 2);
    registry.after_query = [&](std::string_view name) {
      if (name == "v")
        registry.memory.SetValue(RootKey::CurrentUser, "K", "v", c.type_after, c.after);
    };
    const Conversion run = Convert(registry, {"K"});
    EXPECT_EQ(run.failure, *c.failure == '\0' ? "" : std::string(c.failure) + " in HKCU\\K");
    std::string body = "WriteRegDWORD HKCU \"K\" \"a\" 0x1\n";
    body += c.line;
    if (*c.failure == '\0') body += "WriteRegDWORD HKCU \"K\" \"z\" 0x2\n";
    EXPECT_EQ(run.script, Framed(body));
  }
}

TEST(RegistryConverterTest, AValueThatVanishedSinceTheListingIsPassedOver) {
  ChangingRegistry registry;
  registry.memory.SetDword(RootKey::CurrentUser, "K", "a", 1);
  registry.memory.SetDword(RootKey::CurrentUser, "K", "gone", 2);
  registry.vanished.insert("gone");
  const Conversion run = Convert(registry, {"K"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.script, Framed("WriteRegDWORD HKCU \"K\" \"a\" 0x1\n"));
}

TEST(RegistryConverterTest, EveryKeyIsOpenedForReadingOnly) {
  ChangingRegistry registry;
  registry.memory.SetDword(RootKey::CurrentUser, "K\\Sub", "a", 1);
  (void)Convert(registry, {"K", RecurseSubkeys::Yes});
  EXPECT_EQ(registry.rights_asked, (std::set<std::uint32_t>{0x20019}));
}

}  // namespace
}  // namespace kalvoren
