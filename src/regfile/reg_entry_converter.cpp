#include "regfile/reg_entry_converter.h"

#include <array>
#include <span>

#include "base/hex_digits.h"
#include "script/registry_view.h"
#include "script/script_lines.h"
#include "script/string_routines.h"
#include "script/text_rules.h"
#include "script/value_notes.h"

namespace kalvoren {
namespace {

// What each character is in hex data: a digit's value, a separator that is
// dropped (comma and blanks), or anything else.
constexpr signed char kSeparator = -1;
constexpr signed char kOther = -2;

constexpr std::array<signed char, 256> MakeHexTable() {
  std::array<signed char, 256> table{};
  table.fill(kOther);
  for (int c = 1; c <= ' '; ++c) table[static_cast<std::size_t>(c)] = kSeparator;
  table[','] = kSeparator;
  for (int d = 0; d < 10; ++d)
    table[static_cast<std::size_t>('0' + d)] = static_cast<signed char>(d);
  for (int d = 0; d < 6; ++d) {
    table[static_cast<std::size_t>('a' + d)] = static_cast<signed char>(10 + d);
    table[static_cast<std::size_t>('A' + d)] = static_cast<signed char>(10 + d);
  }
  return table;
}

constexpr std::array<signed char, 256> kHex = MakeHexTable();

// Letters, digits and underscores only: anything else, a blank or a quote
// above all, would change the command the root is written into.
bool IsValidRoot(std::string_view root) {
  if (root.empty()) return false;
  for (char c : root) {
    const bool word =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return true;
}

// QuotedString(EscapeRegText(ExtractQuotedView(text))), built in `token`,
// whose buffer the converter keeps from entry to entry.
void QuotedRegText(std::string_view text, const TextRules& rules, RegTextForm form,
                   std::string& token) {
  token.assign(1, '"');
  AppendEscapedRegText(ExtractQuotedView(text, '"'), rules, form, token);
  token += '"';
}

constexpr std::uint32_t kNoneType = 0;
constexpr std::uint32_t kStringType = 1;
constexpr std::uint32_t kExpandStringType = 2;
constexpr std::uint32_t kBinaryType = 3;
constexpr std::uint32_t kDwordType = 4;
constexpr std::uint32_t kMultiStringType = 7;

std::span<const unsigned char> AsBytes(std::string_view data) {
  return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

}  // namespace

std::optional<std::uint32_t> HexTypeCode(std::string_view text) {
  if (text.size() < 2 || text.size() > 9 || text.back() != ')') return std::nullopt;
  std::uint32_t type = 0;
  for (char c : text.substr(0, text.size() - 1)) {
    const int value = HexDigitValue(c);
    if (value < 0) return std::nullopt;
    type = type * 16 + static_cast<std::uint32_t>(value);
  }
  return type;
}

bool HexBytes(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.resize(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(HexDigitValue(hex[2 * i]) * 16 + HexDigitValue(hex[2 * i + 1]));
  }
  return true;
}

std::optional<std::uint32_t> DwordNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : digits) {
    const int value = HexDigitValue(c);
    if (value < 0 || number > 0x0FFFFFFFFFFFFFFFULL) return std::nullopt;
    number = number * 16 + static_cast<unsigned>(value);
  }
  return static_cast<std::uint32_t>(number);
}

bool HexDigits(std::string_view data, std::string& hex) {
  hex.resize(data.size());  // the buffer is reused, so this rarely allocates
  char* next = hex.data();
  const auto is_digit = [](char c) { return kHex[static_cast<unsigned char>(c)] >= 0; };
  std::size_t at = 0;
  while (at < data.size()) {
    // Most of the data is two digits and a comma, as the registry editor
    // writes each byte: those take one step.
    if (data.size() - at >= 3 && data[at + 2] == ',' && is_digit(data[at]) &&
        is_digit(data[at + 1])) {
      next[0] = data[at];
      next[1] = data[at + 1];
      next += 2;
      at += 3;
      continue;
    }
    const signed char kind = kHex[static_cast<unsigned char>(data[at])];
    if (kind == kOther) return false;
    *next = data[at];
    next += kind >= 0 ? 1 : 0;
    ++at;
  }
  hex.resize(static_cast<std::size_t>(next - hex.data()));
  return true;
}

void RegEntryConverter::BeginSection(std::string_view name) {
  section_ = Section::Skipped;
  has_entries_ = false;
  const std::size_t backslash = name.find('\\');
  if (backslash == std::string_view::npos) return;  // a root alone names no key
  const bool deletion = name.front() == '-';
  const std::string_view root = name.substr(deletion ? 1 : 0, backslash - (deletion ? 1 : 0));
  if (!IsValidRoot(root)) {
    run_.messages.Warning("Key with an invalid root skipped");
    return;
  }
  root_.assign(ScriptRoot(root, run_.view));
  key_text_.assign(name.substr(backslash + 1));
  if (!saw_wow64_keys_ && HasWow64Segment(key_text_)) saw_wow64_keys_ = true;
  key_.clear();
  AppendEscapedKeyText(key_text_, key_, run_.text.text);
  if (deletion) {
    DeleteKeyLine(out_, root_, key_);
    section_ = Section::Deleted;
  } else {
    section_ = Section::Open;
  }
}

void RegEntryConverter::Entry(std::string_view line) {
  if (section_ != Section::Open) return;
  has_entries_ = true;
  WriteEntry(line);
}

void RegEntryConverter::EndSection() {
  if (section_ == Section::Open && !has_entries_) EmptyKeyLine(out_, root_, key_);
  section_ = Section::Skipped;
}

void RegEntryConverter::MakeNameToken(std::string_view name) {
  if (name == "@") {
    name_token_ = "\"\"";
  } else {
    QuotedRegText(name, run_.text, form_, name_token_);
  }
}

void RegEntryConverter::WriteEntry(std::string_view line) {
  const std::size_t equals = NameEnd(line, run_.text.text);
  const std::string_view name =
      equals == std::string_view::npos ? line.substr(0, 0) : line.substr(0, equals);
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
  MakeNameToken(name);
  const QName qname{name_token_};

  if (value == "-") {
    DeleteValueLine(out_, root_, key_, qname);
  } else if (value.starts_with("dword:")) {
    if (const std::optional<std::uint32_t> number = DwordNumber(value.substr(6))) {
      DwordLine(out_, root_, key_, qname, *number);
    }
  } else if (value.starts_with("hex:") || value.starts_with("hex(")) {
    const std::size_t colon = value.find(':');
    if (colon != std::string_view::npos && HexDigits(value.substr(colon + 1), hex_)) {
      // "hex(n)" whose n is no number is written as binary, as "hex:" is.
      const std::optional<std::uint32_t> type =
          value.starts_with("hex:") ? std::nullopt : HexTypeCode(value.substr(4, colon - 4));
      WriteTyped(name, type.value_or(kBinaryType));
    }
  } else {
    QuotedRegText(value, run_.text, form_, value_token_);
    StringLine(out_, root_, key_, qname, value_token_);
    if (value_token_.size() > kLongestNsisString + 2) {
      CheckStringSize(run_.messages, Place(name), value_token_, run_.text.text);
    }
  }
}

std::string RegEntryConverter::Place(std::string_view name) const {
  return ValuePlace(root_, key_text_,
                    name == "@" ? std::string_view() : ExtractQuotedView(name, '"'));
}

void RegEntryConverter::CheckData(std::string_view name, std::size_t bytes) {
  if (bytes > kLargestNsisData) CheckDataSize(run_.messages, Place(name), bytes);
}

void RegEntryConverter::WriteTypeLost(std::string_view name, std::uint32_t type) {
  BinaryLine(out_, root_, key_, QName{name_token_}, hex_);
  run_.type_losses.Add(Place(name), type);
  CheckData(name, (hex_.size() + 1) / 2);
}

void RegEntryConverter::WriteTyped(std::string_view name, std::uint32_t type) {
  const QName qname{name_token_};
  switch (type) {
    case kBinaryType:
      BinaryLine(out_, root_, key_, qname, hex_);
      CheckData(name, (hex_.size() + 1) / 2);
      return;
    case kNoneType:
      NoneLine(out_, root_, key_, qname, hex_);
      CheckData(name, (hex_.size() + 1) / 2);
      return;
    case kDwordType:
      if (HexBytes(hex_, bytes_) && bytes_.size() == 4) {
        const std::span<const unsigned char> b = AsBytes(bytes_);
        DwordLine(out_, root_, key_, qname,
                  static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                      static_cast<std::uint32_t>(b[2]) << 16 |
                      static_cast<std::uint32_t>(b[3]) << 24);
        return;
      }
      break;
    case kStringType:
    case kExpandStringType:
      if (!HexBytes(hex_, bytes_)) break;
      if (const std::optional<DecodedText> text =
              StringDataText(bytes_, typed_text_, run_.text.text)) {
        // Decoded text is what the registry holds, not REG text: it is
        // escaped as live registry text is.
        if (text->lost) ++lost_typed_values_;
        value_token_ = QuotedString(EscapeRegistryText(text->text, run_.text), '"');
        if (type == kStringType) {
          StringLine(out_, root_, key_, qname, value_token_);
        } else {
          ExpandStringLine(out_, root_, key_, qname, value_token_);
        }
        if (value_token_.size() > kLongestNsisString + 2) {
          CheckStringSize(run_.messages, Place(name), value_token_, run_.text.text);
        }
        return;
      }
      break;
    case kMultiStringType:
      if (!HexBytes(hex_, bytes_)) break;
      if (const std::optional<std::string> units = MultiStringBytes(bytes_, typed_text_)) {
        MultiStringLine(out_, root_, key_, qname, AsBytes(*units));
        CheckData(name, units->size());
        return;
      }
      break;
    default: break;
  }
  WriteTypeLost(name, type);
}

}  // namespace kalvoren
