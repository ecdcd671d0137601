/*
 * Measures strings, names and data against what NSIS and the registry take, and reports an excess
 * as a warning to the message stream or as a guard put into the script. Where characters count,
 * the byte size is tested first, since it is never below the character count, and the text is
 * walked only when that test does not settle the matter. Two classes carry state from call to
 * call: KeyNameNotes remembers the last key checked and the last part warned of, and TypeLossNotes
 * gathers values until WriteWarning reports them together.
 */
#include "script/value_notes.h"

#include <algorithm>
#include <string>

#include "script/plugin_lines.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

// A type without a case here is written in hexadecimal without leading zeros: 3 gives "type 0x3"
// and 0x100 gives "type 0x100".
std::string TypeName(std::uint32_t type) {
  switch (type) {
    case 0: return "REG_NONE";
    case 1: return "REG_SZ";
    case 2: return "REG_EXPAND_SZ";
    case 4: return "REG_DWORD";
    case 5: return "REG_DWORD_BIG_ENDIAN";
    case 6: return "REG_LINK";
    case 7: return "REG_MULTI_SZ";
    case 8: return "REG_RESOURCE_LIST";
    case 9: return "REG_FULL_RESOURCE_DESCRIPTOR";
    case 10: return "REG_RESOURCE_REQUIREMENTS_LIST";
    case 11: return "REG_QWORD";
    default: break;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "type 0x";
  bool started = false;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const unsigned digit = type >> shift & 0xF;
    // Once a digit other than zero was seen, later zeros are kept; the lowest digit is written in
    // either case, so the number is never blank.
    started = started || digit != 0 || shift == 0;
    if (started) name += kDigits[digit];
  }
  return name;
}

// Tests ASCII ranges only, so the result does not depend on the locale and a byte of a multi-byte
// character ends a variable's name.
bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string ValuePlace(std::string_view root, std::string_view key, std::string_view name) {
  std::string place(root);
  place += '\\';
  place += key;
  if (name.empty()) {
    place += ", default value";
  } else {
    place += ", value \"";
    place += name;
    place += '"';
  }
  return place;
}

// The loop header adds one character per round, so a branch adds only what goes beyond one. The
// token "a$$b" in its quotes is six bytes long and gives 3. Quotes are taken off only as a pair,
// so a token without them is measured whole.
std::size_t InstalledLength(std::string_view qvalue, TextEncoding text) {
  if (qvalue.size() >= 2 && qvalue.front() == '"' && qvalue.back() == '"') {
    qvalue = qvalue.substr(1, qvalue.size() - 2);
  }
  std::size_t characters = 0;
  for (std::size_t at = 0; at < qvalue.size(); ++characters) {
    // A dollar sign in the last position has nothing to introduce and counts as a plain character;
    // this test also keeps the read of the next byte in range.
    if (qvalue[at] != '$' || at + 1 == qvalue.size()) {
      const std::size_t length = CharacterLength(qvalue, at, text);
      if (text == TextEncoding::Utf8 && length == 4) ++characters;  // a surrogate pair
      at += length;
      continue;
    }
    const char next = qvalue[at + 1];
    if (next == '$') {
      at += 2;
    } else if (next == '\\') {
      // The escape is the dollar sign, the backslash and one more byte. If the token ends early,
      // the position passes the end and the loop stops.
      at += 3;
    } else if (next == '{') {
      // Everything up to the closing brace is one character: the nine bytes of ${U+0024} count as
      // 1. Without a closing brace the rest of the token is taken as one.
      const std::size_t close = qvalue.find('}', at);
      at = close == std::string_view::npos ? qvalue.size() : close + 1;
    } else {
      // A folder variable: counted as written, "$" included.
      std::size_t end = at + 1;
      while (end < qvalue.size() && IsWordCharacter(qvalue[end])) ++end;
      // The loop header counts the dollar sign, so only the name is added: $INSTDIR adds 7 here
      // and comes to 8.
      characters += end - at - 1;
      at = end;
    }
  }
  return characters;
}

// The 2 added to the limit is for the enclosing quotes. A quoted token of 1025 bytes returns
// early; one of 1026 is counted, and may still fit because escapes shrink it.
void CheckStringSize(MessageStream& messages, std::string_view place, std::string_view qvalue,
                     TextEncoding text) {
  // The token holds at least as many bytes as characters: most strings are
  // let through without counting.
  if (qvalue.size() <= kLongestNsisString + 2) return;
  CheckStringLength(messages, place, InstalledLength(qvalue, text));
}

void CheckStringLength(MessageStream& messages, std::string_view place, std::size_t characters) {
  if (characters <= kLongestNsisString) return;
  std::string message(place);
  message += ": a string of " + std::to_string(characters) +
             " characters; an installer of a standard NSIS build writes only the first 1023 "
             "(8191 with large strings)";
  messages.Warning(message);
}

void CheckDataSize(MessageStream& messages, std::string_view place, std::size_t bytes) {
  if (bytes <= kLargestNsisData) return;
  std::string message(place);
  message += ": " + std::to_string(bytes) +
             " bytes of data; makensis of a standard NSIS build refuses more than 3072 "
             "(24576 with large strings)";
  messages.Warning(message);
}

// Unlike CheckStringLength, this puts its text into the script. The size asked for is one more
// than the characters, for the terminating null: 1024 characters need 1025.
void GuardStringLength(ScriptStream& out, std::string_view place, std::size_t characters) {
  if (characters <= kLongestNsisString) return;
  const std::string needed = std::to_string(characters + 1);
  std::string reason = ": a string of ";
  reason += std::to_string(characters);
  reason += " characters, which an installer keeps whole only when makensis has NSIS_MAX_STRLEN ";
  reason += needed;
  reason += " or more (this one has ${NSIS_MAX_STRLEN}); convert without -noplugin to install it";
  StringLengthGuard(out, characters + 1, place, reason);
}

// The division rounds up, so that a started group of three bytes is paid for: 3072 bytes would
// need 1024, while 3073 need 1025.
void GuardDataSize(ScriptStream& out, std::string_view place, std::size_t bytes) {
  if (bytes <= kLargestNsisData) return;
  // makensis takes three bytes of data for each character of its strings.
  const std::size_t needed = (bytes + 2) / 3;
  std::string reason = ": ";
  reason += std::to_string(bytes);
  reason += " bytes of data, which makensis takes only with NSIS_MAX_STRLEN ";
  reason += std::to_string(needed);
  reason += " or more (this one has ${NSIS_MAX_STRLEN}); convert without -noplugin to install it";
  StringLengthGuard(out, needed, place, reason);
}

// For plain text: unlike InstalledLength, it gives a dollar sign or a quote no special meaning.
std::size_t Utf16Length(std::string_view text, TextEncoding encoding) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size(); ++units) {
    const std::size_t length = CharacterLength(text, at, encoding);
    if (encoding == TextEncoding::Utf8 && length == 4) ++units;  // a surrogate pair
    at += length;
  }
  return units;
}

// The name comes as an escaped token, so one longer than the limit in bytes can still fit once its
// escapes are counted as single characters.
void CheckValueNameLength(MessageStream& messages, std::string_view place, std::string_view name,
                          TextEncoding text) {
  // A character takes a byte at least: most names are let through at once.
  if (name.size() <= kLongestValueName) return;
  const std::size_t characters = InstalledLength(name, text);
  if (characters <= kLongestValueName) return;
  std::string message(place);
  message += ": a value name of " + std::to_string(characters) +
             " characters; the registry takes at most 16383, so the installer cannot write the "
             "value";
  messages.Warning(message);
}

// A path that fits the limit as a whole can have no part beyond it. Such a path returns without
// replacing checked_, which stays valid because that key was still checked whole.
void KeyNameNotes::CheckKey(MessageStream& messages, std::string_view root,
                            std::string_view key_path, TextEncoding text) {
  if (key_path.size() <= kLongestKeyName) return;
  // An export names a key's subkeys right after it: when this key continues
  // the one checked before, only its new parts need a look.
  std::size_t from = 0;
  // The length test comes first so that the byte after the prefix exists. That byte must be a
  // backslash: after A\B, the key A\B\C is checked from position 4, but A\Bc from the start.
  if (key_path.size() > checked_.size() && key_path.starts_with(checked_) &&
      key_path[checked_.size()] == '\\' && root == checked_root_) {
    from = checked_.size() + 1;
  }
  Check(messages, root, key_path, from, text);
  checked_.assign(key_path);
  checked_root_.assign(root);
}

void KeyNameNotes::CheckLastPart(MessageStream& messages, std::string_view root,
                                 std::string_view key_path, TextEncoding text) {
  // A path without a backslash is a single part and is checked from its beginning. checked_ is
  // left alone, as the earlier parts were not looked at here.
  const std::size_t slash = key_path.rfind('\\');
  const std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
  if (key_path.size() - from > kLongestKeyName) Check(messages, root, key_path, from, text);
}

void KeyNameNotes::Check(MessageStream& messages, std::string_view root, std::string_view key_path,
                         std::size_t from, TextEncoding text) {
  // One pass over the bytes, without a call per part: a deep key has
  // thousands of short parts, and only a part of more than 255 bytes can be
  // too long.
  std::size_t start = from;
  // The end of the path is visited too and acts as a closing backslash; otherwise the last part
  // would go unchecked.
  for (std::size_t at = from; at <= key_path.size(); ++at) {
    if (at != key_path.size() && key_path[at] != '\\') continue;
    if (at - start > kLongestKeyName) CheckPart(messages, root, key_path, start, at, text);
    start = at + 1;
  }
}

void KeyNameNotes::CheckPart(MessageStream& messages, std::string_view root,
                             std::string_view key_path, std::size_t start, std::size_t end,
                             TextEncoding text) {
  const std::string_view part = key_path.substr(start, end - start);
  const std::string_view up_to = key_path.substr(0, end);
  // The path down to the part is compared, not the part alone, so an equal name below another
  // parent gets its own warning.
  if (up_to == warned_) return;
  // The caller measured bytes; 200 two-byte UTF-8 letters are 400 bytes but only 200 units, and
  // pass.
  const std::size_t characters = Utf16Length(part, text);
  if (characters <= kLongestKeyName) return;
  warned_.assign(up_to);
  ++warnings_;
  std::string message(root);
  message += '\\';
  message += up_to;
  message += ": a key name of " + std::to_string(characters) +
             " characters; the registry takes at most 255, so the installer cannot create "
             "the key or any key below it";
  messages.Warning(message);
}

// Every value is counted, but places are kept only up to named_, which bounds the memory used.
void TypeLossNotes::Add(std::string_view place, std::uint32_t type) {
  ++count_;
  if (first_.size() < named_) first_.push_back(std::string(place) + " (" + TypeName(type) + ")");
}

// The full count is added even when few places fit: 3 values followed by 7 give a count of 10 with
// five named, and the warning ends in "and 5 more".
void TypeLossNotes::Append(const TypeLossNotes& later) {
  count_ += later.count_;
  for (const std::string& place : later.first_) {
    if (first_.size() == named_) break;
    first_.push_back(place);
  }
}

void TypeLossNotes::WriteWarning(MessageStream& messages) {
  // With no values, written_ stays false, so a later call can still report values added in
  // between.
  if (count_ == 0 || written_) return;
  written_ = true;
  std::string message = std::to_string(count_);
  message += count_ == 1 ? " value was" : " values were";
  message += " written as REG_BINARY with the data's bytes, since NSIS cannot write ";
  message += count_ == 1 ? "it with its type:" : "them with their types:";
  for (const std::string& value : first_) message += "\n\t" + value;
  if (count_ > first_.size()) {
    message += "\n\tand " + std::to_string(count_ - first_.size()) + " more";
  }
  messages.Warning(message);
}

}  // namespace kalvoren
