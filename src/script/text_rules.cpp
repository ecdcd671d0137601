// The escapes of names, strings and key paths and the substitutions that
// follow them: the text is escaped in one pass (text_escape.h), then the
// maps of -map are applied (folder_maps.h) and the special folders
// substituted (folder_search.h) in the escaped text.
#include "script/text_rules.h"

#include <memory>

#include "platform/text.h"
#include "script/folder_maps.h"
#include "script/folder_search.h"
#include "script/text_escape.h"
#include "script/text_search.h"

namespace kalvoren {

struct TextRules::Facts {
  explicit Facts(const TextRules& rules)
      : folders(rules.folders, rules.text), maps(rules.maps, rules.text) {}

  FolderSearch folders;
  FolderMapSearch maps;
};

namespace {

// Facts made for rules that were never sealed, kept out of line: sealed
// rules, which every run has, never need them.
[[gnu::noinline]] std::unique_ptr<const TextRules::Facts> MadeFacts(const TextRules& rules) {
  return std::make_unique<const TextRules::Facts>(rules);
}

// Calls `use` with the rules' sealed facts, or with facts made for this
// call when the rules were never sealed.
template <typename Use>
auto WithFacts(const TextRules& rules, Use use) {
  if (const TextRules::Facts* sealed = rules.SealedFacts()) [[likely]] {
    return use(*sealed);
  }
  return use(*MadeFacts(rules));
}

// Whether the folder maps apply: to data, never to value names.
enum class MapUse { Applied, Skipped };

void AppendEscapedWithFacts(std::string_view text, EscapedText kind, const TextRules& rules,
                            const TextRules::Facts& facts, MapUse map_use, std::string& out) {
  const CharacterStep step = StepOf(rules.text, facts.folders.ByteUpper());
  const std::size_t start = out.size();
  const Backslashes backslashes = AppendEscaped(text, kind, step, rules.text, out);
  // Every map's path holds a backslash, so only a text with one can hold it.
  if (map_use == MapUse::Applied && !facts.maps.Empty() &&
      (backslashes == Backslashes::Written || step == CharacterStep::Character) &&
      facts.maps.Substitute(out, start, rules.SuppressFolders ? nullptr : &facts.folders)) {
    return;
  }
  if (rules.SuppressFolders) return;
  BackslashPaths backslash_paths = BackslashPaths::Searched;
  if (step == CharacterStep::Character) {
    // The walk copies second bytes unseen, some of them backslashes.
    if (FindByte(std::string_view(out).substr(start), '\\', 0) == out.size() - start) {
      backslash_paths = BackslashPaths::Skipped;
    }
  } else if (backslashes == Backslashes::None) {
    // Most texts hold no backslash, and so no folder path.
    if (out.size() - start <= facts.folders.BarePathFitsAbove()) return;
    backslash_paths = BackslashPaths::Skipped;
  }
  facts.folders.Substitute(out, start, backslash_paths);
}

void AppendEscapedWithFolders(std::string_view text, EscapedText kind, const TextRules& rules,
                              std::string& out, MapUse map_use = MapUse::Applied) {
  WithFacts(rules, [&](const TextRules::Facts& facts) {
    AppendEscapedWithFacts(text, kind, rules, facts, map_use, out);
  });
}

template <typename Append>
std::string Returned(Append append) {
  std::string out;
  append(out);
  return out;
}

}  // namespace

void TextRules::Seal() {
  facts_ = std::make_shared<const Facts>(*this);
}

void AppendEscapedRegistryText(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders(text, EscapedText::Registry, rules, out);
}

std::string EscapeRegistryText(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegistryText(text, rules, out); });
}

void AppendEscapedRegText(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders(text, EscapedText::Reg, rules, out);
}

void AppendEscapedRegName(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders(text, EscapedText::Reg, rules, out, MapUse::Skipped);
}

void AppendEscapedRegistryName(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders(text, EscapedText::Registry, rules, out, MapUse::Skipped);
}

std::string EscapeRegistryName(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegistryName(text, rules, out); });
}

std::string EscapeRegText(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegText(text, rules, out); });
}

void AppendEscapedKeyText(std::string_view text, std::string& out, TextEncoding encoding) {
  (void)AppendEscaped(text, EscapedText::Key, StepOf(encoding, TextByteUpperTable(encoding)),
                      encoding, out);
}

bool RegTextIsKept(std::string_view text, const TextRules& rules) {
  if (HoldsEscaped(text, EscapedText::Reg)) return false;
  if (rules.SuppressFolders) return true;
  return WithFacts(rules, [&](const TextRules::Facts& facts) {
    return text.size() <= facts.folders.BarePathFitsAbove();
  });
}

bool KeyTextIsKept(std::string_view text) {
  return !HoldsEscaped(text, EscapedText::Key);
}

namespace {

// The rules without special folders and maps, in the same run's text.
TextRules WithoutSubstitutions(const TextRules& rules) {
  TextRules plain;
  plain.text = rules.text;
  plain.SuppressFolders = true;
  return plain;
}

}  // namespace

bool SubstitutionsChangeRegistryText(std::string_view text, const TextRules& rules) {
  return EscapeRegistryText(text, rules) != EscapeRegistryText(text, WithoutSubstitutions(rules));
}

bool SubstitutionsChangeRegText(std::string_view text, const TextRules& rules) {
  return EscapeRegText(text, rules) != EscapeRegText(text, WithoutSubstitutions(rules));
}

std::string EscapeKeyText(std::string_view text, TextEncoding encoding) {
  return Returned([&](std::string& out) { AppendEscapedKeyText(text, out, encoding); });
}

}  // namespace kalvoren
