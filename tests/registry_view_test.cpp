// Option -64: the frame each key's line runs in, the warning for a REG file
// of a 64-bit registry read without the option, live keys read in the
// 64-bit view, and the folder variables of a 64-bit system; whole runs
// through the driver with the fake host.
#include "script/registry_view.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::Crlf;
using testing::FakeHost;
using testing::Framed;

const std::string kIdentity = Crlf(kIdentityText);
const std::string kWow64Warning = Crlf(
    "Warning:\n\tThe REG file comes from a 64-bit registry (it holds WOW6432Node keys): "
    "use -64 to keep its keys in their registry views\n");

TEST(ScriptRootTest, TheShellContextRenamesThreeRootsInAnySpelling) {
  constexpr auto kOff = ShellContext::Off;
  constexpr auto kOn = ShellContext::On;
  const struct {
    const char* root;
    ShellContext context;
    const char* expected;
    const char* key_prefix;
    ContextHive hive;
  } cases[] = {
      // Without it, roots stay as the source spells them.
      {"HKEY_LOCAL_MACHINE", kOff, "HKEY_LOCAL_MACHINE", "", ContextHive::None},
      {"hkcu", kOff, "hkcu", "", ContextHive::None},
      {"HKCR", kOff, "HKCR", "", ContextHive::None},
      // With it, one root for the user's and the machine's keys, the classes
      // below the hive's own classes key.
      {"HKEY_CURRENT_USER", kOn, "SHCTX", "", ContextHive::User},
      {"Hkcu", kOn, "SHCTX", "", ContextHive::User},
      {"hklm", kOn, "SHCTX", "", ContextHive::Machine},
      {"HKEY_LOCAL_MACHINE", kOn, "SHCTX", "", ContextHive::Machine},
      {"HKCR", kOn, "SHCTX", R"(Software\Classes\)", ContextHive::Classes},
      {"hkey_classes_root", kOn, "SHCTX", R"(Software\Classes\)", ContextHive::Classes},
      // Other roots, and names that only look like one, stay.
      {"HKEY_USERS", kOn, "HKEY_USERS", "", ContextHive::None},
      {"HKCC", kOn, "HKCC", "", ContextHive::None},
      {"SHCTX", kOn, "SHCTX", "", ContextHive::None},
      {"HKLMX", kOn, "HKLMX", "", ContextHive::None},
      {"HKLM64", kOn, "HKLM64", "", ContextHive::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + (c.context == kOn ? " -shctx" : ""));
    const ScriptKeyRoot place = ScriptRoot(c.root, c.context);
    EXPECT_EQ(place.root, c.expected);
    EXPECT_EQ(place.key_prefix, c.key_prefix);
    EXPECT_EQ(place.hive, c.hive);
  }
}

TEST(AppendKeyBelowTest, APrefixAloneLosesItsClosingBackslash) {
  const struct {
    const char* prefix;
    const char* path;
    const char* expected;
  } cases[] = {
      {R"(Software\Classes\)", ".app", R"(Software\Classes\.app)"},
      {R"(Software\Classes\)", "", R"(Software\Classes)"},
      {"", R"(Software\App)", R"(Software\App)"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "x:";
    AppendKeyBelow(c.prefix, c.path, out);
    EXPECT_EQ(out, std::string("x:") + c.expected);
  }
}

constexpr std::string_view kEnter64 = "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\nSetRegView 64\n";
constexpr std::string_view kLeave64 =
    "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\nSetRegView lastused\n";

// The frame's lines between the lines of a script, for the roots of the
// lines in turn; "end" stands for the end of the script, "<" and ">" for
// the frame's opening and closing lines.
TEST(ViewFrameTest, The64BitViewsRootsRunUnderSetRegView64AndTheOthersUnderTheInstallersView) {
  const struct {
    const char* what;
    RegistryView view;
    std::vector<std::string> roots;
    std::string expected;
  } cases[] = {
      {"one root", RegistryView::Native64, {"HKLM", "HKLM", "end"}, "<|HKLM|HKLM|>"},
      {"every spelling, then other roots and back",
       RegistryView::Native64,
       {"HKEY_CURRENT_USER", "hkcr", "Shctx", "HKU", "HKCC", "HKEY_LOCAL_MACHINE", "end"},
       "<|HKEY_CURRENT_USER|hkcr|Shctx|>|HKU|HKCC|<|HKEY_LOCAL_MACHINE|>"},
      {"no root of the view", RegistryView::Native64, {"HKU", "HKLM64", "end"}, "HKU|HKLM64|"},
      {"nothing written", RegistryView::Native64, {"end"}, ""},
      {"without -64 roots are only roots",
       RegistryView::Default,
       {"HKLM", "HKU", "end"},
       "HKLM|HKU|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewFrame frame(c.view);
    std::string lines;
    const auto mark = [&lines](std::string_view frame_lines) {
      if (frame_lines == kEnter64) {
        lines += "<|";
      } else if (frame_lines == kLeave64) {
        lines += ">";
      } else {
        EXPECT_EQ(frame_lines, "");
      }
    };
    for (const std::string& root : c.roots) {
      if (root == "end") {
        mark(frame.AtEnd());
        continue;
      }
      const std::string_view before = frame.Before(root);
      if (before == kLeave64) {
        lines += ">|";
      } else {
        mark(before);
      }
      (lines += root) += '|';
    }
    EXPECT_EQ(lines, c.expected);
  }
}

TEST(HasWow64SegmentTest, OnlyAWholeSegmentCounts) {
  const struct {
    const char* path;
    bool expected;
  } cases[] = {
      {R"(SOFTWARE\WOW6432Node\Acme)", true},
      {R"(Software\wow6432node)", true},
      {R"(WOW6432Node\CLSID)", true},
      {"WOW6432Node", true},
      {R"(SOFTWARE\WOW6432NodeX\Acme)", false},
      {R"(SOFTWARE\XWOW6432Node)", false},
      {R"(SOFTWARE\Acme)", false},
      {"", false},
      // Paths longer than a word: the segment at each place, the last one in
      // a partial word, a backslash on each side of a word's edge.
      {R"(SOFTWARE\Classes\CLSID\WOW6432Node)", true},
      {R"(SOFTWARE\Classes\CLSID\{00000000-0000}\WOW6432NODE\x)", true},
      {R"(1234567\WOW6432Node\12345678)", true},
      {R"(12345678\WOW6432Node)", true},
      {R"(SOFTWARE\WOW6432Node\A)", true},
      {R"(SOFTWARE\WOW6432NodX\A)", false},
      {R"(SOFTWARE\Classes\CLSID\WOW6432Nod)", false},
      {R"(SOFTWARE\Classes\CLSID\OW6432Node\x)", false},
      {R"(SOFTWARE\Classes\CLSID\WOW6432Node2)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(HasWow64Segment(c.path), c.expected);
  }
}

struct ViewHost : FakeHost {
  int Run(const std::vector<std::string>& arguments) { return RunDriver(arguments, *this); }
};

// One file with keys in both views of all three roots, a root in lower case,
// a deletion, an empty key, a root without views and one more key after it.
constexpr std::string_view kMixedSource =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]\r\n\"v\"=\"64\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Acme]\r\n\"v\"=\"32\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\WOW6432Node\\CLSID\\{1}]\r\n\r\n"
    "[hkey_current_user\\Software\\Acme]\r\n\"n\"=dword:00000001\r\n\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n\r\n"
    "[HKEY_USERS\\.DEFAULT\\Acme]\r\n\"u\"=hex:01\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\Last]\r\n\"w\"=\"1\"\r\n";

TEST(RegistryViewTest, RegFileKeysRunInThe64BitFrameAndKeepTheirRootsAndPaths) {
  // The lines of the view's roots run in the frame, the others outside it;
  // roots and paths stay as the file has them.
  const std::string enter = std::string(kEnter64);
  const std::string leave = std::string(kLeave64);
  const std::string body64 =
      enter +
      "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Acme\" \"v\" \"64\"\n"
      "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\WOW6432Node\\Acme\" \"v\" \"32\"\n" +
      testing::NewKey("HKEY_CLASSES_ROOT", "WOW6432Node\\CLSID\\{1}") +
      "WriteRegDWORD HKEY_CURRENT_USER \"Software\\Acme\" \"n\" 0x1\n"
      "DeleteRegKey HKEY_LOCAL_MACHINE \"SOFTWARE\\Old\"\n" +
      leave + "WriteRegBin HKEY_USERS \".DEFAULT\\Acme\" \"u\" 01\n" + enter +
      "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Acme\\Last\" \"w\" \"1\"\n" + leave;
  const std::string body =
      "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Acme\" \"v\" \"64\"\n"
      "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\WOW6432Node\\Acme\" \"v\" \"32\"\n" +
      testing::NewKey("HKEY_CLASSES_ROOT", "WOW6432Node\\CLSID\\{1}") +
      "WriteRegDWORD HKEY_CURRENT_USER \"Software\\Acme\" \"n\" 0x1\n"
      "DeleteRegKey HKEY_LOCAL_MACHINE \"SOFTWARE\\Old\"\n"
      "WriteRegBin HKEY_USERS \".DEFAULT\\Acme\" \"u\" 01\n"
      "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Acme\\Last\" \"w\" \"1\"\n";
  const std::string plain_source =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]\r\n\"v\"=\"64\"\r\n";
  const std::string plain_body = "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Acme\" \"v\" \"64\"\n";
  const struct {
    const char* label;
    std::string source;
    std::vector<std::string> arguments;
    std::string messages;  // after the identity text
    std::string body;
  } cases[] = {
      {"-64", std::string(kMixedSource), {"a.reg", "-64"}, "", body64},
      {"-64 among other options",
       std::string(kMixedSource),
       {"a.reg", "-s", "-64", "-r"},
       Crlf("Warning:\n\tUse option -r only when registry is used as data source\n"),
       body64},
      // Without the option the lines stay as ever; the warning comes once,
      // after everything else.
      {"no -64", std::string(kMixedSource), {"a.reg"}, kWow64Warning, body},
      {"a deleted key is enough",
       "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\X]\r\n",
       {"a.reg"},
       kWow64Warning,
       "DeleteRegKey HKEY_LOCAL_MACHINE \"Software\\Wow6432Node\\X\"\n"},
      {"no WOW6432Node key", plain_source, {"a.reg"}, "", plain_body},
      {"-64, whole words only",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\S]\r\n\"a\"=\"1\"\r\n",
       {"a.reg", "-6"},
       Crlf("Warning:\n\tUnknown option -6 ignored\n"),
       "WriteRegStr HKEY_LOCAL_MACHINE \"S\" \"a\" \"1\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ViewHost host;
    host.files.files["/work/a.reg"] = c.source;
    EXPECT_EQ(host.Run(c.arguments), 0);
    EXPECT_EQ(host.files.standard_error, kIdentity + c.messages);
    EXPECT_EQ(host.files.standard_output, Framed(c.body));
  }
}

// The uninstall file's lines keep the same frame.
TEST(RegistryViewTest, TheUninstallFileKeepsTheViewsFrame) {
  ViewHost host;
  host.files.files["/work/a.reg"] = std::string(kMixedSource);
  EXPECT_EQ(host.Run({"a.reg", "-64", "-un", "u.nsh"}), 0);
  EXPECT_EQ(
      host.files.standard_error,
      kIdentity + Crlf("Warning:\n\t1 deletion in the script has no counterpart in the uninstall "
                       "file\n"));
  const std::string enter = std::string(kEnter64);
  const std::string leave = std::string(kLeave64);
  EXPECT_EQ(
      host.files.files["/work/u.nsh"],
      testing::UninstallFramed(enter + R"(DeleteRegValue HKEY_LOCAL_MACHINE "SOFTWARE\Acme" "v"
DeleteRegValue HKEY_LOCAL_MACHINE "SOFTWARE\WOW6432Node\Acme" "v"
DeleteRegValue HKEY_CURRENT_USER "Software\Acme" "n"
)" + leave + R"(DeleteRegValue HKEY_USERS ".DEFAULT\Acme" "u"
)" + enter + R"(DeleteRegValue HKEY_LOCAL_MACHINE "SOFTWARE\Acme\Last" "w"
DeleteRegKey /ifempty HKEY_LOCAL_MACHINE "SOFTWARE\Acme\Last"
DeleteRegKey /ifempty HKEY_LOCAL_MACHINE "SOFTWARE\Acme"
DeleteRegKey /ifempty HKEY_LOCAL_MACHINE "SOFTWARE\WOW6432Node\Acme"
DeleteRegKey /ifempty HKEY_CLASSES_ROOT "WOW6432Node\CLSID\{1}"
DeleteRegKey /ifempty HKEY_CURRENT_USER "Software\Acme"
)" + leave + R"(DeleteRegKey /ifempty HKEY_USERS ".DEFAULT\Acme"
)"));
}

// Records the rights of every accessor asked for.
class RecordingRegistry : public Registry {
 public:
  explicit RecordingRegistry(Registry& inner) : inner_(inner) {}
  std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t rights) override {
    rights_asked.insert(rights);
    return inner_.CreateAccessor(rights);
  }
  std::set<std::uint32_t> rights_asked;

 private:
  Registry& inner_;
};

TEST(RegistryViewTest, LiveKeysAreReadInThe64BitViewAndWrittenInItsFrame) {
  const struct {
    const char* source;
    std::vector<std::string> options;
    std::string lines;
    std::uint32_t rights;
  } cases[] = {
      {R"(HKCU\K)",
       {"-64"},
       std::string(kEnter64) + "WriteRegStr HKCU \"K\" \"v\" \"1\"\n" + std::string(kLeave64),
       kKeyRead | kKeyWow64_64Key},
      {R"(HKEY_CURRENT_USER\K)",
       {"-r", "-64"},
       std::string(kEnter64) + "WriteRegStr HKEY_CURRENT_USER \"K\" \"v\" \"1\"\n" +
           std::string(kLeave64),
       kKeyRead | kKeyWow64_64Key},
      {R"(HKU\K)", {"-64"}, "WriteRegStr HKU \"K\" \"v\" \"1\"\n", kKeyRead | kKeyWow64_64Key},
      {R"(HKCU\K)", {}, "WriteRegStr HKCU \"K\" \"v\" \"1\"\n", kKeyRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    FakeHost machine;
    machine.memory_registry().SetString(RootKey::CurrentUser, "K", "v", "1");
    machine.memory_registry().SetString(RootKey::Users, "K", "v", "1");
    RecordingRegistry registry(machine.memory_registry());
    FakeHost host(registry);
    std::vector<std::string> arguments{c.source};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(RunDriver(arguments, host), 0);
    EXPECT_EQ(host.files.standard_error, kIdentity);
    EXPECT_EQ(host.files.standard_output, Framed(c.lines));
    // Folder discovery and the walk alike.
    EXPECT_EQ(registry.rights_asked, std::set<std::uint32_t>{c.rights});
  }
}

// The "(x86)" folders start with the text of the 64-bit program files
// folder; each path must become its own variable, never "$PROGRAMFILES64"
// followed by the rest of its twin's name.
TEST(RegistryViewTest, FolderPathsBecomeTheVariablesOfTheirView) {
  const struct {
    const char* data;
    const char* with_64;
    const char* without;
  } cases[] = {
      {R"(C:\Program Files (x86)\x)", R"($PROGRAMFILES32\x)", R"(C:\Program Files (x86)\x)"},
      {R"(C:\Program Files\x)", R"($PROGRAMFILES64\x)", R"($PROGRAMFILES\x)"},
      {R"(C:\Program Files (x86)\Common Files\y)", R"($COMMONFILES32\y)",
       R"(C:\Program Files (x86)\Common Files\y)"},
      {R"(C:\Program Files\Common Files\y)", R"($COMMONFILES64\y)", R"($COMMONFILES\y)"},
      {R"(c:\PROGRAM FILES (X86)\z;C:\Program Files\z)", R"($PROGRAMFILES32\z;$PROGRAMFILES64\z)",
       R"(c:\PROGRAM FILES (X86)\z;$PROGRAMFILES\z)"},
      {R"(C:\Program Files (x86))", R"(C:\Program Files (x86))", R"(C:\Program Files (x86))"},
      {R"(C:\Windows\System32\a)", R"($SYSDIR\a)", R"($SYSDIR\a)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    for (const bool view64 : {true, false}) {
      ViewHost host;
      host.memory_registry().SetString(RootKey::Users, "K", "p", c.data);
      std::vector<std::string> arguments{R"(HKU\K)"};
      if (view64) arguments.push_back("-64");
      EXPECT_EQ(host.Run(arguments), 0);
      EXPECT_EQ(host.files.standard_output,
                Framed("WriteRegStr HKU \"K\" \"p\" \"" +
                       std::string(view64 ? c.with_64 : c.without) + "\"\n"));
    }
  }
}

}  // namespace
}  // namespace kalvoren
