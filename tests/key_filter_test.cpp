/*
 * Checks which registry keys a filter leaves out, given as a root and a path below it. A filter
 * starts empty and is filled by typed rules, by the built-in noise list or by a limit to one live
 * key; the tests then ask it about single keys. Rules and the noise list name what goes, while a
 * limit names what stays. The tables spell keys as one text, and a shared helper splits that into
 * the two parts the filter takes.
 */
#include "capture/key_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/root_names.h"

namespace kalvoren {
namespace {

struct FilterCase {
  const char* key;  // "ROOT\path", as the converters name it (single backslashes)
  bool excluded;
};

// Asks the filter about each key in turn. A root name that is not known ends this helper at once,
// as there is no root to ask about; the remaining keys are then not checked, but the calling test
// goes on.
void ExpectKeys(const KeyFilter& filter, const std::vector<FilterCase>& cases) {
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string key = c.key;
    // Splits at the first backslash only: HKCU\Software\App becomes the root HKCU and the path
    // Software\App.
    const std::size_t slash = key.find('\\');
    const std::optional<RootKey> root = RootKeyNamed(key.substr(0, slash));
    ASSERT_TRUE(root.has_value());
    // A key that is a root alone is asked about with an empty path.
    EXPECT_EQ(filter.Excludes(*root, slash == std::string::npos ? "" : key.substr(slash + 1)),
              c.excluded);
  }
}

// One rule, typed with the short root name, is checked against its key, a deeper key, its parent
// and near misses. VendorX begins with the rule's text, yet the match must end at a backslash or
// at the end of the path.
TEST(KeyFilterTest, ARuleLeavesOutItsKeyAndEverythingBelowIt) {
  KeyFilter filter;
  ASSERT_TRUE(filter.AddRule(R"(HKCU\Software\Vendor)"));
  ExpectKeys(filter, {
                         {R"(HKEY_CURRENT_USER\Software\Vendor)", true},
                         {R"(HKEY_CURRENT_USER\Software\Vendor\App\Deep)", true},
                         // Case and the root's spelling do not matter.
                         {R"(HKCU\SOFTWARE\vendor)", true},
                         // Only whole segments match.
                         {R"(HKEY_CURRENT_USER\Software\VendorX)", false},
                         {R"(HKEY_CURRENT_USER\Software\Vendo)", false},
                         {R"(HKEY_CURRENT_USER\Software)", false},
                         // Other roots keep the same path.
                         {R"(HKEY_LOCAL_MACHINE\Software\Vendor)", false},
                     });
}

TEST(KeyFilterTest, RulesAreReadInEitherRootSpellingAndCase) {
  const struct {
    const char* rule;
    // Most rules come with a key they must not touch, so a rule that matches too much fails as
    // well.
    std::vector<FilterCase> keys;
  } cases[] = {
      {R"(HKEY_LOCAL_MACHINE\Software\App)", {{R"(HKLM\software\app\x)", true}}},
      {R"(hklm\SOFTWARE\APP)", {{R"(HKLM\Software\App)", true}}},
      {R"(hkey_classes_root\.txt)", {{R"(HKCR\.TXT)", true}, {R"(HKCR\.txtfile)", false}}},
      {R"(HKU\.DEFAULT\Software)", {{R"(HKEY_USERS\.Default\Software\a)", true}}},
      // Runs of backslashes count as one; backslashes at the end for nothing.
      {R"(HKCU\Software\\App\)", {{R"(HKCU\Software\App\Sub)", true}, {R"(HKCU\Software)", false}}},
      // A root alone leaves out the whole root.
      {R"(HKCC)", {{R"(HKCC\System\x)", true}, {R"(HKCU\System\x)", false}}},
      // A "*" inside a typed key is a character of its name, no wildcard.
      {R"(HKCR\*\shell)", {{R"(HKCR\*\shell\open)", true}, {R"(HKCR\txtfile\shell)", false}}},
      {R"(HKCU\Software\App*)",
       {{R"(HKCU\Software\App*)", true}, {R"(HKCU\Software\AppX)", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // A filter of its own for each rule; in a shared one an earlier rule could leave out the key
    // and hide that this rule does not work.
    KeyFilter filter;
    ASSERT_TRUE(filter.AddRule(c.rule));
    ExpectKeys(filter, c.keys);
  }
}

// Here the key itself stays and only what lies below it goes. With HKCR\* that includes the subkey
// really named "*", since it lies below the root like .txt does. The two rules share a filter, and
// a key goes when either of them matches.
TEST(KeyFilterTest, AStarSegmentAtTheEndLeavesOutOnlyTheSubkeys) {
  KeyFilter filter;
  ASSERT_TRUE(filter.AddRule(R"(HKCU\Software\App\*)"));
  ASSERT_TRUE(filter.AddRule(R"(HKCR\*)"));
  ExpectKeys(filter, {
                         {R"(HKCU\Software\App)", false},
                         {R"(HKCU\Software\App\Cache)", true},
                         {R"(HKCU\Software\app\CACHE\x)", true},
                         {R"(HKCU\Software)", false},
                         {R"(HKCR\.txt)", true},
                         {R"(HKCR\*)", true},
                     });
}

// The first segment must be a whole root name: HKCUX is not HKCU with something behind it, and a
// leading backslash leaves that segment empty.
TEST(KeyFilterTest, RulesWithoutAKnownRootAreRefused) {
  for (const char* rule : {"", "Software\\App", "HKEY_CURRENT\\Software", "HKCUX\\a", "\\HKCU"}) {
    SCOPED_TRACE(rule);
    KeyFilter filter;
    EXPECT_FALSE(filter.AddRule(rule));
    // A refused rule must leave no trace, or a filter that took nothing in would no longer count
    // as empty.
    EXPECT_TRUE(filter.Empty());
  }
}

// The same user data can be reached through HKCU, a SID or .DEFAULT under HKU, a SID with
// _Classes, and HKCR, so the list has to match it in each place. The false rows guard the
// neighbours: RNG goes while Cryptography stays, and RecentDocs goes while Explorer and Advanced
// stay.
TEST(KeyFilterTest, TheNoiseListCoversEveryUserAndTheMergedClasses) {
  KeyFilter filter;
  filter.AddNoise();
  ExpectKeys(
      filter,
      {
          {R"(HKLM\SOFTWARE\Microsoft\Cryptography\RNG)", true},
          {R"(HKLM\SOFTWARE\Microsoft\Cryptography)", false},
          {R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\RecentDocs\.txt)", true},
          {R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer)", false},
          {R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)", false},
          {R"(HKU\S-1-5-21-1\Software\Microsoft\Windows\Shell\Bags\1)", true},
          {R"(HKU\.DEFAULT\Software\Microsoft\Windows\CurrentVersion\Explorer\RunMRU)", true},
          {R"(HKCR\Local Settings\Software\Microsoft\Windows\Shell\MuiCache)", true},
          {R"(HKU\S-1-5-21-1_Classes\Local Settings\Software\Microsoft\Windows\Shell\BagMRU)",
           true},
          {R"(HKCU\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\Bags\7)", true},
          // The numbered control sets go; the current one stays.
          {R"(HKLM\SYSTEM\ControlSet001\Services\App)", true},
          {R"(HKLM\SYSTEM\controlset002)", true},
          {R"(HKLM\SYSTEM\CurrentControlSet\Services\App)", false},
          {R"(HKLM\SYSTEM\CurrentControlSet\Control\TimeZoneInformation)", true},
          {R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Prefetcher)", true},
          {R"(HKLM\HARDWARE\DESCRIPTION\System)", true},
          {R"(HKLM\SOFTWARE\Vendor\App)", false},
          {R"(HKCU\Software\Vendor\App)", false},
      });
}

// A limit works the other way round from a rule: the named key is kept, and its parent, its
// siblings and other roots are left out. The last argument says whether the walk goes below the
// key.
TEST(KeyFilterTest, ALiveScopeLeavesOutWhatTheWalkDoesNotReach) {
  KeyFilter below;
  below.LimitTo(RootKey::CurrentUser, R"(Software\App)", true);
  ExpectKeys(below, {
                        {R"(HKCU\Software\App)", false},
                        {R"(HKCU\software\APP\Sub)", false},
                        {R"(HKCU\Software\Other)", true},
                        {R"(HKCU\Software)", true},
                        {R"(HKLM\Software\App)", true},
                    });
  // With false, only the key itself is in scope, so Sub, kept by the filter above, is now left
  // out.
  KeyFilter alone;
  alone.LimitTo(RootKey::CurrentUser, R"(Software\App)", false);
  ExpectKeys(alone, {{R"(HKCU\Software\App)", false}, {R"(HKCU\Software\App\Sub)", true}});
}

// The key asked about is on the noise list, which shows that the list takes effect only after
// AddNoise and not by default.
TEST(KeyFilterTest, AnEmptyFilterLeavesOutNothing) {
  const KeyFilter filter;
  EXPECT_TRUE(filter.Empty());
  ExpectKeys(filter, {{R"(HKLM\SOFTWARE\Microsoft\Cryptography\RNG)", false}});
}

}  // namespace
}  // namespace kalvoren
