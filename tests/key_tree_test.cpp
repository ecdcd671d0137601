// The key tree's memory of the last key: a key looked up right after
// another (its parent, a subkey, a sibling, the same key in another case, a
// key whose last element an escape continues) finds the node a lookup
// without that memory finds. Checked through both owners: the diff's index,
// whose paths have single backslashes, and the uninstall record, whose
// escaped paths have separators of two forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_index.h"
#include "script/uninstall_record.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;

// Keys in an order that walks up, down and across the tree, with empty
// elements, elements that differ only in case (ASCII and beyond) and one
// that is a missing key's prefix.
const std::vector<std::string> kIndexPaths = {
    "A",
    "A\\B",
    "A\\B\\C",
    "A\\b\\c\\D",
    "A\\BC",
    "A\\BD",
    "A\\B",
    "A",
    "A\\",
    "A\\\\B",
    "\xC8\x98\\x",      // Ș\x
    "\xC8\x99\\X\\y",   // ș\X\y
    "\xC8\x99\\X\\yz",  // ș\X\yz
    "\xC8\x98",         // Ș
    "A\\B\\C\\E",
    "A\\B\\Cx\\E",
};

TEST(KeyTreeTest, TheIndexFindsEveryKeyAsAFreshLookupDoes) {
  CaptureIndex walked(TextEncoding::Utf8);
  std::vector<std::uint32_t> nodes;
  for (const std::string& path : kIndexPaths) {
    nodes.push_back(walked.KeyNode(RootKey::CurrentUser, path, CaptureIndex::Make::Yes));
  }
  // Each key again, from the other end, every lookup after one of another
  // root, which the tree does not carry over.
  for (std::size_t i = kIndexPaths.size(); i-- > 0;) {
    SCOPED_TRACE(kIndexPaths[i]);
    (void)walked.KeyNode(RootKey::LocalMachine, "Other", CaptureIndex::Make::Yes);
    EXPECT_EQ(walked.KeyNode(RootKey::CurrentUser, kIndexPaths[i], CaptureIndex::Make::No),
              nodes[i]);
  }
  // The first spelling of each key, whatever case found it later.
  const struct {
    std::string_view lookup;
    std::string_view spelling;
  } spellings[] = {
      {"A\\b\\c\\D", "A\\B\\C\\D"}, {"\xC8\x99\\X\\y", "\xC8\x98\\x\\y"}, {"\xC8\x98", "\xC8\x98"}};
  for (const auto& row : spellings) {
    SCOPED_TRACE(row.lookup);
    const auto at = std::find(kIndexPaths.begin(), kIndexPaths.end(), row.lookup);
    ASSERT_NE(at, kIndexPaths.end());
    std::string path;
    walked.AppendPath(nodes[static_cast<std::size_t>(at - kIndexPaths.begin())], path);
    EXPECT_EQ(path, row.spelling);
  }
}

TEST(KeyTreeTest, AMissingKeyLeavesTheNextLookupsRight) {
  CaptureIndex index(TextEncoding::Utf8);
  const std::uint32_t deep =
      index.KeyNode(RootKey::CurrentUser, "A\\B\\C", CaptureIndex::Make::Yes);
  EXPECT_EQ(index.KeyNode(RootKey::CurrentUser, "A\\B\\X\\Y", CaptureIndex::Make::No),
            CaptureIndex::kNone);
  EXPECT_EQ(index.KeyNode(RootKey::CurrentUser, "A\\B\\X", CaptureIndex::Make::No),
            CaptureIndex::kNone);
  EXPECT_EQ(index.KeyNode(RootKey::CurrentUser, "A\\b\\c", CaptureIndex::Make::No), deep);
  const std::uint32_t made =
      index.KeyNode(RootKey::CurrentUser, "A\\B\\X", CaptureIndex::Make::Yes);
  EXPECT_NE(made, CaptureIndex::kNone);
  EXPECT_EQ(index.KeyNode(RootKey::CurrentUser, "A\\B\\X\\Y", CaptureIndex::Make::No),
            CaptureIndex::kNone);
  EXPECT_EQ(index.KeyNode(RootKey::CurrentUser, "a\\b\\x", CaptureIndex::Make::No), made);
}

// Escaped keys as the script's forms report them: "$$" is a dollar, "$\r"
// a carriage return, "${U+005C}" a backslash after a dollar.
const std::vector<std::string> kRecordKeys = {
    "A",
    "A\\B",
    "A\\B$$",
    "A\\B$$\\C",
    "A\\B$$${U+005C}x",
    "A\\B$$${U+005C}x\\y",
    "A\\B$\\r",
    "A\\B$\\rC\\D",
    "a\\b$\\rc",
    "A\\\\B",
    "A\\",
    "\xC8\x98\\x",     // Ș\x
    "\xC8\x99\\X\\y",  // ș\X\y
    "A\\B",
};

// The uninstall lines of the record fed `keys`, one value each; with
// `forget`, each value comes after one in another root, whose lines are
// then left out.
std::string UninstallOf(const std::vector<std::string>& keys, bool forget) {
  UninstallRecord record;
  record.UseText(TextEncoding::Utf8);
  for (const std::string& key : keys) {
    if (forget) record.ValueWritten("HKEY_USERS", "Other", "v");
    record.ValueWritten("HKEY_CURRENT_USER", key, "v");
  }
  CapturedStreams out;
  record.WriteUninstall(out.script);
  const std::string script = out.Script();
  std::string lines;
  for (std::string_view text = script; !text.empty();) {
    const std::size_t end = text.find('\n');
    const std::string_view line =
        text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    if (line.find("HKEY_USERS") == std::string_view::npos) lines.append(line);
    text.remove_prefix(line.size());
  }
  return lines;
}

TEST(KeyTreeTest, TheRecordFindsEveryEscapedKeyAsAFreshLookupDoes) {
  const std::string remembered = UninstallOf(kRecordKeys, false);
  EXPECT_EQ(remembered, UninstallOf(kRecordKeys, true));
  // The separators split where the escapes say, and each key was one.
  EXPECT_NE(remembered.find(R"(DeleteRegKey /ifempty HKEY_CURRENT_USER "A\B$\rC\D")"),
            std::string::npos);
  EXPECT_NE(remembered.find(R"(DeleteRegKey /ifempty HKEY_CURRENT_USER "A\B$$${U+005C}x\y")"),
            std::string::npos);
  EXPECT_EQ(remembered.find(R"("a\b$\rc")"), std::string::npos);
}

}  // namespace
}  // namespace kalvoren
