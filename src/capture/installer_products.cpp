// The places are patterns of upper-case segments, "*" standing for any one
// segment (a user's SID); a key matches when its segments are a pattern's
// and one segment more, the product's or the entry's name.
#include "capture/installer_products.h"

#include <array>
#include <initializer_list>

#include "base/ascii_case.h"
#include "base/hex_digits.h"

namespace kalvoren {
namespace {

using Pattern = std::initializer_list<std::string_view>;

struct Place {
  RootKey root;
  Pattern segments;
};

// Where the Installer keeps a key per registered product.
const Place kProductPlaces[] = {
    {RootKey::LocalMachine, {"SOFTWARE", "CLASSES", "INSTALLER", "PRODUCTS"}},
    {RootKey::LocalMachine,
     {"SOFTWARE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "INSTALLER", "USERDATA", "*",
      "PRODUCTS"}},
    {RootKey::ClassesRoot, {"INSTALLER", "PRODUCTS"}},
    {RootKey::CurrentUser, {"SOFTWARE", "MICROSOFT", "INSTALLER", "PRODUCTS"}},
    {RootKey::CurrentUser, {"SOFTWARE", "CLASSES", "INSTALLER", "PRODUCTS"}},
    {RootKey::Users, {"*", "SOFTWARE", "MICROSOFT", "INSTALLER", "PRODUCTS"}},
    {RootKey::Users, {"*", "SOFTWARE", "CLASSES", "INSTALLER", "PRODUCTS"}},
    {RootKey::Users, {"*_CLASSES", "INSTALLER", "PRODUCTS"}},
};

// Where uninstall entries are.
const Place kUninstallPlaces[] = {
    {RootKey::LocalMachine, {"SOFTWARE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "UNINSTALL"}},
    {RootKey::LocalMachine,
     {"SOFTWARE", "WOW6432NODE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "UNINSTALL"}},
    {RootKey::CurrentUser, {"SOFTWARE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "UNINSTALL"}},
    {RootKey::Users, {"*", "SOFTWARE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "UNINSTALL"}},
};

// Whether the segment matches the pattern's one: equal without regard to
// ASCII case, "*" any segment, "*TAIL" any that ends with TAIL.
bool SegmentMatches(std::string_view pattern, std::string_view segment) {
  if (pattern.starts_with('*')) {
    const std::string_view tail = pattern.substr(1);
    return segment.size() > tail.size() &&
           EqualAsciiIgnoringCase(segment.substr(segment.size() - tail.size()), tail);
  }
  return EqualAsciiIgnoringCase(pattern, segment);
}

// The name below the place `parts` lie in, when they lie in one of `places`.
template <typename Parts>
std::optional<std::string_view> NameBelow(std::span<const Place> places, RootKey root,
                                          const Parts& parts) {
  for (const Place& place : places) {
    if (place.root != root || parts.size() != place.segments.size() + 1) continue;
    bool matches = true;
    std::size_t i = 0;
    for (const std::string_view segment : place.segments) {
      if (!SegmentMatches(segment, parts[i++])) {
        matches = false;
        break;
      }
    }
    if (matches) return std::string_view(parts.back());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UnpackedProductCode(std::string_view packed) {
  if (packed.size() != 32) return std::nullopt;
  for (const char c : packed) {
    if (HexDigitValue(c) < 0) return std::nullopt;
  }
  // The first three groups are written backwards, each byte of the last two
  // with its two digits swapped.
  std::string code = "{";
  const auto backwards = [&](std::size_t at, std::size_t count) {
    for (std::size_t i = at + count; i-- > at;) code += static_cast<char>(AsciiUpper(packed[i]));
  };
  backwards(0, 8);
  code += '-';
  backwards(8, 4);
  code += '-';
  backwards(12, 4);
  code += '-';
  for (std::size_t at = 16; at < 32; at += 2) {
    if (at == 20) code += '-';
    backwards(at, 2);
  }
  code += '}';
  return code;
}

void InstallerProducts::Note(RootKey root, const std::vector<std::string_view>& parts) {
  const std::optional<std::string_view> packed = NameBelow(kProductPlaces, root, parts);
  if (!packed) return;
  if (std::optional<std::string> code = UnpackedProductCode(*packed)) {
    codes_.insert(std::move(*code));
  }
}

bool InstallerProducts::IsProductEntry(RootKey root,
                                       const std::vector<std::string_view>& parts) const {
  if (codes_.empty()) return false;
  const std::optional<std::string_view> name = NameBelow(kUninstallPlaces, root, parts);
  if (!name) return false;
  std::string upper(*name);
  for (char& c : upper) c = static_cast<char>(AsciiUpper(c));
  return codes_.count(upper) != 0;
}

std::optional<std::string_view> UninstallEntryName(RootKey root, std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '\\') continue;
    parts.push_back(path.substr(begin, at - begin));
    begin = at + 1;
  }
  return NameBelow(kUninstallPlaces, root, parts);
}

}  // namespace kalvoren
