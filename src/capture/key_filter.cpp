// A key is upper-cased once and cut into segments; each rule then compares
// its segments with the key's first ones. The rules of other roots are
// passed over at once, so a filter costs little beside keys it never names.
#include "capture/key_filter.h"

#include <utility>

#include "base/ascii_case.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

// Keys that change on every run of Windows or of Wine, and so are noise in
// a capture: the random seed, Explorer's lists of recently used items and
// its session state, the shell's caches of folder views (bags), of
// resource strings (MuiCache) and of toolbar streams, the registry
// editor's own state, the prefetcher, the time-zone state and table, the
// control sets that duplicate CurrentControlSet, the hardware tree that is
// built at every start, the user's volatile environment, and the keys Wine
// writes afresh whenever it starts (its display driver's).
constexpr std::string_view kNoise[] = {
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography\RNG)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FeatureUsage)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\RecentDocs)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\RunMRU)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\SessionInfo)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\StreamMRU)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Streams)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\TypedPaths)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\UserAssist)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\WordWheelQuery)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Applets\Regedit)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\Shell\BagMRU)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\Shell\Bags)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\ShellNoRoam\BagMRU)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\ShellNoRoam\Bags)",
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\ShellNoRoam\MUICache)",
    R"(HKEY_CURRENT_USER\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\BagMRU)",
    R"(HKEY_CURRENT_USER\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\Bags)",
    R"(HKEY_CURRENT_USER\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\MuiCache)",
    R"(HKEY_CURRENT_USER\Volatile Environment)",
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Prefetcher)",
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Time Zones)",
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\TimeZoneInformation)",
    R"(HKEY_LOCAL_MACHINE\SYSTEM\ControlSet0*)",
    R"(HKEY_LOCAL_MACHINE\HARDWARE)",
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Video)",
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E968-E325-11CE-BFC1-08002BE10318}\*)",
};

constexpr std::string_view kUserClasses = R"(Software\Classes\)";

// The root and the rest of "ROOT\path" (the rest empty for a root alone).
struct RootAndPath {
  std::optional<RootKey> root;
  std::string_view path;
};
RootAndPath SplitRoot(std::string_view text) {
  const std::size_t slash = text.find('\\');
  const std::string_view root = text.substr(0, slash);
  return {RootKeyNamed(root),
          slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1)};
}

// Whether `text` begins with `prefix`, ASCII letters of either case alike.
bool StartsWithAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualAsciiIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::span<const std::string_view> NoiseKeys() {
  return kNoise;
}

bool KeyFilter::AddRule(std::string_view text) {
  const RootAndPath split = SplitRoot(text);
  if (!split.root) return false;
  std::string_view path = split.path;
  Reach reach = Reach::KeyAndBelow;
  if (path == "*" || (path.size() >= 2 && path.substr(path.size() - 2) == "\\*")) {
    path.remove_suffix(path.size() == 1 ? 1 : 2);
    reach = Reach::BelowOnly;
  }
  Add(*split.root, path, reach, Stars::Literal);
  return true;
}

void KeyFilter::AddNoise() {
  for (const std::string_view row : kNoise) {
    const RootAndPath split = SplitRoot(row);
    std::string_view path = split.path;
    Reach reach = Reach::KeyAndBelow;
    if (path.size() >= 2 && path.substr(path.size() - 2) == "\\*") {
      path.remove_suffix(2);
      reach = Reach::BelowOnly;
    }
    Add(*split.root, path, reach, Stars::Wildcards);
    if (*split.root != RootKey::CurrentUser) continue;
    // The same key of every user, and a user's classes as the merged view
    // and each user's own classes key show them.
    Add(RootKey::Users, "*\\" + std::string(path), reach, Stars::Wildcards);
    if (StartsWithAscii(path, kUserClasses)) {
      const std::string_view below = path.substr(kUserClasses.size());
      Add(RootKey::ClassesRoot, below, reach, Stars::Wildcards);
      Add(RootKey::Users, "*_Classes\\" + std::string(below), reach, Stars::Wildcards);
    }
  }
}

void KeyFilter::LimitTo(RootKey root, std::string_view path, bool below) {
  scope_ = Made(root, path, below ? Reach::KeyAndBelow : Reach::KeyOnly, Stars::Literal);
}

KeyFilter::Rule KeyFilter::Made(RootKey root, std::string_view path, Reach reach,
                                Stars stars) const {
  std::string folded = TextUpperCase(encoding_, path);
  Rule rule{root, {}, reach};
  std::size_t begin = 0;
  for (std::size_t at = 0; at <= folded.size();) {
    if (at < folded.size() && folded[at] != '\\') {
      at += CharacterLength(folded, at, encoding_);
      continue;
    }
    // A run of backslashes is one, and one at either end counts for nothing.
    if (at > begin) {
      const std::string_view text = std::string_view(folded).substr(begin, at - begin);
      Segment segment;
      const std::size_t star = stars == Stars::Wildcards ? text.find('*') : std::string_view::npos;
      if (star == std::string_view::npos) {
        segment.head = text;
      } else {
        segment.head = text.substr(0, star);
        segment.tail = text.substr(star + 1);
        segment.wildcard = true;
      }
      rule.segments.push_back(std::move(segment));
    }
    begin = ++at;
  }
  return rule;
}

bool KeyFilter::Matches(const Segment& segment, std::string_view folded) {
  if (!segment.wildcard) return folded == segment.head;
  return folded.size() >= segment.head.size() + segment.tail.size() &&
         folded.substr(0, segment.head.size()) == segment.head &&
         folded.substr(folded.size() - segment.tail.size()) == segment.tail;
}

bool KeyFilter::Covers(const Rule& rule) const {
  const std::size_t count = rule.segments.size();
  switch (rule.reach) {
    case Reach::KeyAndBelow:
      if (parts_.size() < count) return false;
      break;
    case Reach::BelowOnly:
      if (parts_.size() <= count) return false;
      break;
    case Reach::KeyOnly:
      if (parts_.size() != count) return false;
      break;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!Matches(rule.segments[i], parts_[i])) return false;
  }
  return true;
}

bool KeyFilter::Excludes(RootKey root, std::string_view path) const {
  bool any = scope_.has_value();
  for (const Rule& rule : rules_) any = any || rule.root == root;
  if (!any) return false;
  folded_.assign(path);
  TextUpperCaseInPlace(encoding_, folded_);
  parts_.clear();
  std::size_t begin = 0;
  for (std::size_t at = 0; at <= folded_.size();) {
    if (at < folded_.size() && folded_[at] != '\\') {
      at += CharacterLength(folded_, at, encoding_);
      continue;
    }
    if (at > begin) parts_.push_back(std::string_view(folded_).substr(begin, at - begin));
    begin = ++at;
  }
  if (scope_ && (scope_->root != root || !Covers(*scope_))) return true;
  for (const Rule& rule : rules_) {
    if (rule.root == root && Covers(rule)) return true;
  }
  return false;
}

}  // namespace kalvoren
