// Keys left out of a conversion: option -x, and the keys that change on
// every run of Windows, which are noise in a capture (option -diff, unless
// -keep-noise). A rule names a key by its root and path; it leaves out that
// key and every key below it, or, written with "\*" at its end, only the
// keys below it. Roots are known by their long and short names in any
// case; paths are compared as the registry compares them, segment by
// segment by their folded forms (platform/name_fold.h), a run of
// backslashes being one and backslashes at the end counting for nothing.
// The built-in rules may also hold segments with a "*", which stands for
// any characters within that segment; a rule typed after -x never does, as
// "*" is a character key names may hold (HKEY_CLASSES_ROOT\*).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/installer_products.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "script/root_names.h"

namespace kalvoren {

// The built-in list of noise keys, as the README shows it: each row a key
// ("ROOT\path", "\*" at the end for its subkeys only). A key of
// HKEY_CURRENT_USER also counts under every user of HKEY_USERS, and one of
// its Software\Classes also under HKEY_CLASSES_ROOT and the users' classes.
[[nodiscard]] std::span<const std::string_view> NoiseKeys();

class KeyFilter {
 public:
  explicit KeyFilter(TextEncoding encoding = TextEncoding::Ansi) : encoding_(encoding) {}

  // Adds the rule typed after -x; false, nothing added, when it names no
  // root the filter knows.
  [[nodiscard]] bool AddRule(std::string_view text);
  // Adds the rules of NoiseKeys(), and leaves out the uninstall entry of
  // each Windows Installer product whose key of the Installer's data the
  // filter was asked about before (see installer_products.h).
  void AddNoise();
  // Leaves out every key but `path` under `root` and, when `below` is
  // true, the keys below it: the keys a live conversion walks.
  void LimitTo(RootKey root, std::string_view path, bool below);

  [[nodiscard]] bool Empty() const { return rules_.empty() && !scope_; }
  // Whether every key below a key left out is left out too: true but for
  // the limit of a live conversion, which leaves out the keys above the
  // one it walks.
  [[nodiscard]] bool ClosedBelow() const { return !scope_; }
  // Whether the key `path` (segments with single backslashes between them,
  // as the converters name keys) under `root` is left out. Asked in the
  // order of a file's keys: a product's key of the Installer's data comes
  // before its uninstall entry.
  [[nodiscard]] bool Excludes(RootKey root, std::string_view path) const;

 private:
  enum class Reach { KeyAndBelow, BelowOnly, KeyOnly };
  // One segment, upper-cased: the text before a "*" and, for a wildcard
  // segment, the text after it.
  struct Segment {
    std::string head;
    std::string tail;
    bool wildcard = false;
  };
  struct Rule {
    RootKey root;
    std::vector<Segment> segments;
    Reach reach;
  };
  enum class Stars { Literal, Wildcards };

  [[nodiscard]] Rule Made(RootKey root, std::string_view path, Reach reach, Stars stars) const;
  void Add(RootKey root, std::string_view path, Reach reach, Stars stars) {
    rules_.push_back(Made(root, path, reach, stars));
  }
  [[nodiscard]] static bool Matches(const Segment& segment, std::string_view folded);
  // Whether the key whose segments are parts_ falls under `rule`.
  [[nodiscard]] bool Covers(const Rule& rule) const;

  TextEncoding encoding_;
  std::vector<Rule> rules_;
  std::optional<Rule> scope_;
  mutable std::string folded_;  // the key being tested, folded
  mutable std::vector<std::string_view> parts_;
  bool installer_noise_ = false;
  // The products noted as keys are asked about.
  mutable InstallerProducts installer_products_;
};

}  // namespace kalvoren
