#include "script/registry_view.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/ascii_case.h"
#include "platform/registry.h"
#include "script/root_names.h"

namespace kalvoren {
namespace {

// The hive the shell context writes a root of the views from.
ContextHive HiveOf(RootKey root) {
  switch (root) {
    case RootKey::LocalMachine: return ContextHive::Machine;
    case RootKey::ClassesRoot: return ContextHive::Classes;
    case RootKey::CurrentUser: return ContextHive::User;
    default: return ContextHive::None;
  }
}

constexpr std::string_view kContextRoot = "SHCTX";
// HKEY_CLASSES_ROOT is the merged view of both hives' classes: a hive's
// own are below this key.
constexpr std::string_view kClassesKey = "Software\\Classes\\";

// The two kinds of Windows, told apart at install time without a variable,
// a plug-in or the error flag: only 64-bit Windows has two program files
// folders. The roots with a 64 suffix, and plain roots under SetRegView 64,
// fail where the system has no 64-bit view, and the ANY roots cannot delete
// keys there; so SetRegView 64 is set on 64-bit Windows alone, and the lines
// name plain roots, which then reach the one view there is.
constexpr std::string_view kEnterView64 =
    "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\nSetRegView 64\n";
constexpr std::string_view kLeaveView64 =
    "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\nSetRegView lastused\n";

constexpr std::string_view kWow64Node = "WOW6432Node";

}  // namespace

ScriptKeyRoot ScriptRoot(std::string_view root, ShellContext context) {
  if (context == ShellContext::On) {
    // Root names are plain ASCII, taken in any letter case: the code page
    // plays no part.
    for (const RootKeyRow& row : RootKeyTable) {
      if (!row.in_views) continue;
      if (EqualAsciiIgnoringCase(root, row.long_name) ||
          EqualAsciiIgnoringCase(root, row.short_name)) {
        const ContextHive hive = HiveOf(row.handle);
        return {kContextRoot, hive == ContextHive::Classes ? kClassesKey : std::string_view(),
                hive};
      }
    }
  }
  return {root, {}, ContextHive::None};
}

void AppendKeyBelow(std::string_view key_prefix, std::string_view path, std::string& out) {
  if (path.empty() && !key_prefix.empty()) key_prefix.remove_suffix(1);
  out += key_prefix;
  out += path;
}

bool IsViewRoot(std::string_view script_root) {
  if (EqualAsciiIgnoringCase(script_root, kContextRoot)) return true;
  for (const RootKeyRow& row : RootKeyTable) {
    if (!row.in_views) continue;
    if (EqualAsciiIgnoringCase(script_root, row.long_name) ||
        EqualAsciiIgnoringCase(script_root, row.short_name)) {
      return true;
    }
  }
  return false;
}

std::string_view ViewFrame::SwitchLines(bool view64) {
  return view64 ? kEnterView64 : kLeaveView64;
}

std::string_view ViewFrame::Switch(bool view64) {
  if (view64 == open_) return {};
  open_ = view64;
  return view64 ? kEnterView64 : kLeaveView64;
}

std::uint32_t KeyReadRights(RegistryView view) {
  return view == RegistryView::Native64 ? kKeyRead | kKeyWow64_64Key : kKeyRead;
}

bool HasWow64Segment(std::string_view key_path) {
  // Only a segment of the node's length is compared. Every backslash byte
  // ends a segment; they are found eight bytes at a time.
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kEach = 0x0101010101010101;
  constexpr std::uint64_t kBackslashes = kEach * '\\';
  std::size_t start = 0;
  const auto segment_ends = [&](std::size_t end) {
    const bool found = end - start == kWow64Node.size() &&
                       EqualAsciiIgnoringCase(key_path.substr(start, end - start), kWow64Node);
    start = end + 1;
    return found;
  };
  // The high bit of each lane that is zero after the exclusive or: no sum
  // carries out of its lane.
  const auto backslash_lanes = [](std::uint64_t w) {
    const std::uint64_t x = w ^ kBackslashes;
    return ~(((x & kEach * 0x7F) + kEach * 0x7F) | x | kEach * 0x7F);
  };
  const auto ends_in = [&](std::size_t at, std::uint64_t found) {
    for (; found != 0; found &= found - 1) {
      if (segment_ends(at + static_cast<std::size_t>(std::countr_zero(found)) / 8)) return true;
    }
    return false;
  };
  std::uint64_t w;
  std::size_t at = 0;
  for (; key_path.size() - at >= sizeof w; at += sizeof w) {
    std::memcpy(&w, key_path.data() + at, sizeof w);
    if (ends_in(at, backslash_lanes(w))) return true;
  }
  if (at < key_path.size()) {
    if (key_path.size() >= sizeof w) {
      // The last, partial word read again whole, its lanes before `at` left out.
      const std::size_t last = key_path.size() - sizeof w;
      std::memcpy(&w, key_path.data() + last, sizeof w);
      if (ends_in(last, backslash_lanes(w) & (~std::uint64_t{0} << (8 * (at - last))))) return true;
    } else {
      for (; at < key_path.size(); ++at) {
        if (key_path[at] == '\\' && segment_ends(at)) return true;
      }
    }
  }
  return segment_ends(key_path.size());
}

}  // namespace kalvoren
