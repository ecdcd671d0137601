#include "regfile/commands/reg_entry_converter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "base/hex_digits.h"
#include "base/little_endian.h"
#include "capture/stored_value.h"
#include "regfile/reading/hex_data.h"
#include "script/exact_forms.h"
#include "script/plugin_lines.h"
#include "script/registry_view.h"
#include "script/script_lines.h"
#include "script/string_routines.h"
#include "script/text_escape.h"
#include "script/text_rules.h"
#include "script/value_form.h"
#include "script/value_notes.h"

namespace kalvoren {
namespace {

// The number of bytes at the start of `a` and `b` that are the same,
// compared eight at a time.
std::size_t CommonPrefixLength(std::string_view a, std::string_view b) {
  static_assert(std::endian::native == std::endian::little);
  const std::size_t size = std::min(a.size(), b.size());
  std::size_t at = 0;
  for (; size - at >= 8; at += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + at, sizeof x);
    std::memcpy(&y, b.data() + at, sizeof y);
    // The lowest differing bit lies in the first differing byte.
    if (x != y) return at + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
  }
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

// Whether the escape of `key` followed by the escape of a text that begins
// with a backslash is the escape of both as one text. Only a "$" looks
// ahead as it is escaped, at most two bytes ("$\\n"), and only a byte of
// 0x80 and above can open a double-byte character that the backslash would
// end; a key ending without them ends its escape where it ends.
bool EndsItsEscape(std::string_view key) {
  const auto plain = [&key](std::size_t back) {
    if (key.size() < back) return true;
    const auto c = static_cast<unsigned char>(key[key.size() - back]);
    return c != '$' && c < 0x80;
  };
  return !key.empty() && plain(1) && plain(2);
}

// A value name's token: the escaped name between quotes, built in `token`,
// whose buffer the converter keeps from entry to entry.
void QuotedRegName(std::string_view text, const TextRules& rules, std::string& token) {
  token.assign(1, '"');
  AppendEscapedRegName(text, rules, token);
  token += '"';
}

// The hex digits of binary data, two for each of its `size` bytes, copied
// from the datum straight into the line.
class HexDigitsToken final : public LineToken {
 public:
  HexDigitsToken(std::string_view data, std::size_t size) : data_(data), size_(size) {}
  void AppendTo(std::string& line) override { AppendHexDataDigits(data_, size_, line); }

 private:
  std::string_view data_;
  std::size_t size_;
};

// Hex digits gathered before the line.
class GatheredDigitsToken final : public LineToken {
 public:
  explicit GatheredDigitsToken(std::string_view digits) : digits_(digits) {}
  void AppendTo(std::string& line) override { line.append(digits_); }

 private:
  std::string_view digits_;
};

// Data up to this size has its digits checked and gathered in one pass into
// a buffer the converter keeps; longer data is checked first and then
// copied straight into the line, so that a long value is held only as the
// entry line and the script line.
constexpr std::size_t kGatheredData = 1 << 16;

constexpr std::uint32_t kNoneType = 0;
constexpr std::uint32_t kStringType = 1;
constexpr std::uint32_t kExpandStringType = 2;
constexpr std::uint32_t kBinaryType = 3;
constexpr std::uint32_t kDwordType = 4;
constexpr std::uint32_t kMultiStringType = 7;

std::span<const unsigned char> AsBytes(std::string_view data) {
  return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

// Text up to this size needs no measuring before its line (see WriteString).
constexpr std::size_t kSurelyShortText = 64;

}  // namespace

// A quoted string token escaped straight into the script line; it counts
// the characters the installer gets when the token is long enough to need
// the size warning.
class StringToken final : public LineToken {
  static constexpr std::size_t kReserveAbove = 1 << 20;

 public:
  enum class Source { RegText, RegistryText };
  StringToken(std::string_view text, const TextRules& rules, Source source)
      : text_(text), rules_(rules), source_(source) {}

  void AppendTo(std::string& line) override {
    const std::size_t start = line.size();
    // Room for the text and a quarter more of escapes at once: a long line
    // then grows without the copy of a doubling, which for a moment holds
    // the line twice.
    if (text_.size() > kReserveAbove) line.reserve(start + text_.size() + text_.size() / 4 + 2);
    line += '"';
    if (source_ == Source::RegText) {
      if (RegTextIsKept(text_, rules_)) {
        line.append(text_);
      } else {
        AppendEscapedRegText(text_, rules_, line);
      }
    } else {
      AppendEscapedRegistryText(text_, rules_, line);
    }
    line += '"';
    if (line.size() - start > kLongestNsisString + 2) {
      characters_ = InstalledLength(std::string_view(line).substr(start), rules_.text);
    }
  }
  // The installer's characters, or 0 when the token is too short to matter.
  [[nodiscard]] std::size_t Characters() const { return characters_; }

 private:
  std::string_view text_;
  const TextRules& rules_;
  Source source_;
  std::size_t characters_ = 0;
};

RegEntryConverter::RegEntryConverter(const RunContext& run, ScriptStream& out)
    : run_(run), out_(out), merged_keys_(run.text.text) {}

void RegEntryConverter::BeginKey(const RegKey& key, LineLoss) {
  TakeKey(key);
  key_names_.CheckKey(run_.messages, root_, key_text_, run_.text.text);
  in_key_ = true;
  wrote_value_ = false;
}

void RegEntryConverter::DeleteKey(const RegKey& key, LineLoss) {
  TakeKey(key);
  key_names_.CheckKey(run_.messages, root_, key_text_, run_.text.text);
  DeleteKeyLine(out_, root_, key_);
}

void RegEntryConverter::EndKey() {
  // The registry editor creates every key it reads, even one whose lines
  // only delete values or were all skipped.
  if (in_key_ && !wrote_value_) EmptyKeyLine(out_, root_, key_);
  in_key_ = false;
}

void RegEntryConverter::RefuseKey(std::string_view line_name, KeyRefusal why) {
  run_.messages.Warning(KeyRefusalWarning(line_name, why));
}

void RegEntryConverter::TakeRoot(RegRoot root) {
  // Key after key names the same root: its script root is kept.
  if (root_of_ == root) return;
  const ScriptKeyRoot place = ScriptRoot(RegRootName(root), run_.context);
  root_.assign(place.root);
  key_prefix_ = place.key_prefix;
  hive_ = place.hive;
  root_of_ = root;
}

void RegEntryConverter::TakeKey(const RegKey& key) {
  if (root_of_ != key.root) key_text_.clear();  // shares nothing with a key of another root
  TakeRoot(key.root);
  std::string_view key_text = key.path;
  if (!key_prefix_.empty()) {
    prefixed_key_.clear();
    AppendKeyBelow(key_prefix_, key_text, prefixed_key_);
    key_text = prefixed_key_;
  }
  // An export lists a key's subkeys right after it, and its next sibling
  // after those: most keys share their first segments with the key before.
  // `shared` is the length of those segments, which end where both keys
  // have a backslash (or where the previous key ends), or npos.
  const std::size_t same = CommonPrefixLength(key_text_, key_text);
  std::size_t shared = std::string_view::npos;
  std::size_t shared_escape = std::string_view::npos;  // its length in key_, when known
  if (same == key_text_.size() && same < key_text.size() && key_text[same] == '\\') {
    shared = same;
    shared_escape = key_.size();
  } else if (same != 0) {
    shared = key_text_.rfind('\\', same - 1);
    // Only a previous key that its escape left as it was tells where the
    // escape of a part of it ends.
    if (key_.size() == key_text_.size()) shared_escape = shared;
  }
  if (!saw_wow64_keys_) {
    // The previous key had no such segment: only the segments past the
    // shared ones are new.
    saw_wow64_keys_ =
        HasWow64Segment(shared == std::string_view::npos ? key_text : key_text.substr(shared + 1));
  }
  std::size_t copied = 0;  // the bytes of key_text whose escape key_ keeps
  if (shared_escape != std::string_view::npos &&
      EndsItsEscape(std::string_view(key_text_).substr(0, shared))) {
    copied = shared;
    key_.resize(shared_escape);
  } else {
    key_.clear();
  }
  const std::string_view rest = key_text.substr(copied);
  if (KeyTextIsKept(rest)) {
    key_.append(rest);
  } else {
    AppendEscapedKeyText(rest, key_, run_.text.text);
  }
  key_text_.assign(key_text);
  if (hive_ != ContextHive::None) merged_keys_.Note(hive_, key_text_);
}

void RegEntryConverter::MakeNameToken(const RegValue& value) {
  // A name without a byte its escape changes, as most names are, is its own
  // token: a view of the line, quotes and all.
  if (!value.name.empty() && RegTextIsKept(value.name, run_.text)) {
    qname_ = value.quoted_name;
    return;
  }
  QuotedRegName(value.name, run_.text, name_token_);
  qname_ = name_token_;
}

void RegEntryConverter::Value(const RegValue& value, LineLoss) {
  if (!in_key_) return;
  MakeNameToken(value);
  if (qname_.size() > kLongestValueName) {
    CheckValueNameLength(run_.messages, Place(value.name), qname_, run_.text.text);
  }
  const QName qname{qname_};
  switch (value.kind) {
    case RegValueKind::Delete: DeleteValueLine(out_, root_, key_, qname); return;
    case RegValueKind::Dword: DwordLine(out_, root_, key_, qname, value.number); break;
    case RegValueKind::Hex: WriteTyped(value.name, value.number, value.text); break;
    case RegValueKind::String: {
      if (run_.text.text == TextEncoding::Ansi && run_.plugin == PluginUse::Used &&
          HoldsAnsiUndefinedByte(value.text) && WriteStoredString(value)) {
        break;
      }
      StringToken token(value.text, run_.text, StringToken::Source::RegText);
      WriteString(value.name, kStringType, token, value.text.size());
      break;
    }
  }
  wrote_value_ = true;
}

bool RegEntryConverter::WriteStoredString(const RegValue& value) {
  if (SubstitutionsChangeRegText(value.text, run_.text)) return false;
  std::string characters;
  AppendRegTextCharacters(value.text, run_.text.text, characters);
  std::u16string units;
  AppendAnsiAsUtf16(characters, units);
  units.push_back(u'\0');
  stored_.clear();
  for (const char16_t unit : units) {
    stored_ += static_cast<char>(unit & 0xFF);
    stored_ += static_cast<char>(unit >> 8);
  }
  // The text is the code page's own, so its ANSI form loses nothing.
  (void)PluginStoredLine(out_, root_, key_, QName{qname_}, kStringType, stored_, scratch_);
  return true;
}

std::string RegEntryConverter::LastKey() const {
  if (!root_of_) return {};
  std::string key(RegRootName(*root_of_));
  key += '\\';
  key += key_text_;
  return key;
}

std::string RegEntryConverter::Place(std::string_view name) const {
  return ValuePlace(root_, key_text_, name);
}

void RegEntryConverter::WarnDataSize(std::string_view name, std::size_t bytes) {
  CheckDataSize(run_.messages, Place(name), bytes);
}

void RegEntryConverter::WarnStringLength(std::string_view name, std::size_t characters) {
  CheckStringLength(run_.messages, Place(name), characters);
}

template <typename Form>
bool RegEntryConverter::WithDigits(std::string_view data, Form form, std::size_t& size) {
  if (data.size() <= kGatheredData) {
    digits_.clear();
    const std::optional<std::size_t> gathered = AppendCheckedHexDataDigits(data, digits_);
    if (!gathered) return false;
    size = *gathered;
    if (size == 0) {
      form(std::string_view());
    } else {
      GatheredDigitsToken digits(digits_);
      form(digits);
    }
    return true;
  }
  const std::optional<std::size_t> checked = HexDataSize(data);
  if (!checked) return false;
  size = *checked;
  if (size == 0) {
    form(std::string_view());
  } else {
    HexDigitsToken digits(data, size);
    form(digits);
  }
  return true;
}

// Hex data holds a character for each byte and a comma between two bytes,
// so data text shorter than twice the limit holds no more bytes than
// makensis takes; longer text is counted first, since data over the limit
// is written through the plug-in, or (with the plug-in off) after a guard
// that must come before the line makensis would refuse.
template <typename Form>
bool RegEntryConverter::WriteData(std::string_view name, std::uint32_t type, std::string_view data,
                                  Form form) {
  if (data.size() >= 2 * kLargestNsisData) {
    const std::optional<std::size_t> size = HexDataSize(data);
    if (!size) return false;
    if (FormOfBytes(*size) == ValueForm::Plugin) {
      if (run_.plugin == PluginUse::Used) {
        if (!HexDataBytes(data, bytes_)) return false;
        (void)PluginStoredLine(out_, root_, key_, QName{qname_}, type, bytes_, scratch_);
        return true;
      }
      GuardDataSize(out_, Place(name), *size);
    }
  }
  std::size_t size = 0;
  const bool written = WithDigits(data, form, size);
  if (written) CheckData(name, size);
  return written;
}

bool RegEntryConverter::WriteBinary(std::string_view name, std::string_view data) {
  return WriteData(name, kBinaryType, data,
                   [this](auto&& digits) { BinaryLine(out_, root_, key_, QName{qname_}, digits); });
}

void RegEntryConverter::WriteTypeLost(std::string_view name, std::uint32_t type,
                                      std::string_view data) {
  if (WriteBinary(name, data)) run_.type_losses.Add(Place(name), type);
}

// A string whose text is no longer than kSurelyShortText bytes comes to at
// most that many times the longest folder variable (15 characters) in the
// installer, which an installer's string holds: its token is built in its
// line. A longer one is built first and measured, so that one the installer
// would cut goes through the plug-in in pieces.
void RegEntryConverter::WriteString(std::string_view name, std::uint32_t type, StringToken& token,
                                    std::size_t text_size) {
  const QName qname{qname_};
  if (run_.plugin == PluginUse::Used && text_size > kSurelyShortText) {
    scratch_.clear();
    token.AppendTo(scratch_);
    if (token.Characters() > kLongestNsisString) {
      PluginTextLine(out_, root_, key_, qname, type, scratch_, run_.text.text);
      return;
    }
    const std::string_view qvalue = scratch_;
    if (type == kStringType) {
      StringLine(out_, root_, key_, qname, qvalue);
    } else {
      ExpandStringLine(out_, root_, key_, qname, qvalue);
    }
    return;
  }
  if (type == kStringType) {
    StringLine(out_, root_, key_, qname, token);
  } else {
    ExpandStringLine(out_, root_, key_, qname, token);
  }
  CheckString(name, token.Characters());
  // makensis takes the line and the installer would cut it: the guard after
  // it stops makensis all the same.
  if (run_.plugin == PluginUse::Off) GuardStringLength(out_, Place(name), token.Characters());
}

// Typed text decoded as the registry holds it is escaped as live registry
// text is, not as REG text.
bool RegEntryConverter::WriteTypedString(std::string_view name, std::uint32_t type) {
  const std::optional<DecodedText> text = StringDataText(bytes_, typed_text_, run_.text.text);
  if (!text) return false;
  // Text with a byte the code page defines no character for is left to the
  // plug-in's form of the stored data, as a quoted string is.
  if (run_.text.text == TextEncoding::Ansi && run_.plugin == PluginUse::Used &&
      HoldsAnsiUndefinedByte(text->text) &&
      !SubstitutionsChangeRegistryText(text->text, run_.text)) {
    return false;
  }
  if (text->lost) ++lost_typed_values_;
  StringToken token(text->text, run_.text, StringToken::Source::RegistryText);
  WriteString(name, type, token, text->text.size());
  return true;
}

void RegEntryConverter::WriteTyped(std::string_view name, std::uint32_t type,
                                   std::string_view data) {
  switch (type) {
    case kBinaryType: static_cast<void>(WriteBinary(name, data)); return;
    case kNoneType:
      static_cast<void>(WriteData(name, kNoneType, data, [this](auto&& digits) {
        NoneLine(out_, root_, key_, QName{qname_}, digits);
      }));
      return;
    default: break;
  }
  if (run_.plugin == PluginUse::Off) {
    WriteTypedWithCommands(name, type, data);
    return;
  }
  // Data that is no hex data writes nothing, as for every type.
  if (!HexDataBytes(data, bytes_)) return;
  EditorStoredData(type, bytes_, typed_text_, stored_);
  const QName qname{qname_};
  switch (FormOfValue(type, stored_)) {
    case ValueForm::Dword:
      DwordLine(out_, root_, key_, qname, LittleEndian32(AsBytes(stored_).data()));
      return;
    case ValueForm::Text:
      if (WriteTypedString(name, type)) return;
      break;
    case ValueForm::MultiString: {
      bool lost = false;
      if (MultiStringForms(out_, root_, key_, qname, stored_, scratch_, lost)) {
        if (lost && run_.text.text == TextEncoding::Ansi) ++lost_typed_values_;
        return;
      }
      break;
    }
    case ValueForm::Bytes:  // binary data and data of no type are written above
    case ValueForm::Plugin: break;
  }
  if (PluginStoredLine(out_, root_, key_, qname, type, stored_, scratch_) &&
      run_.text.text == TextEncoding::Ansi) {
    ++lost_typed_values_;
  }
}

// The forms of NSIS's commands alone: typed data that no command can hold
// is written as binary data, and noted.
void RegEntryConverter::WriteTypedWithCommands(std::string_view name, std::uint32_t type,
                                               std::string_view data) {
  const QName qname{qname_};
  const bool typed = type == kDwordType || type == kStringType || type == kExpandStringType ||
                     type == kMultiStringType;
  if (!typed) {
    WriteTypeLost(name, type, data);
    return;
  }
  if (!HexDataBytes(data, bytes_)) return;
  switch (type) {
    case kDwordType:
      if (bytes_.size() == 4) {
        DwordLine(out_, root_, key_, qname, LittleEndian32(AsBytes(bytes_).data()));
        return;
      }
      break;
    case kStringType:
    case kExpandStringType:
      if (WriteTypedString(name, type)) return;
      break;
    case kMultiStringType:
      if (MultiStringBytes(bytes_, typed_text_, units_)) {
        if (units_.size() > kLargestNsisData) GuardDataSize(out_, Place(name), units_.size());
        bool lost = false;
        if (units_.size() > kLargestNsisData ||
            !MultiStringForms(out_, root_, key_, qname, units_, scratch_, lost)) {
          MultiStringLine(out_, root_, key_, qname, AsBytes(units_));
        } else if (lost && run_.text.text == TextEncoding::Ansi) {
          ++lost_typed_values_;
        }
        CheckData(name, units_.size());
        return;
      }
      break;
    default: break;
  }
  WriteTypeLost(name, type, data);
}

}  // namespace kalvoren
