#include "registry/wine_registry_file.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/hex_digits.h"
#include "platform/registry.h"
#include "registry/wine_registry_text.h"

namespace kalvoren {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kRelativeTo = ";; All keys relative to ";

// The sink takes stored types as numbers, since a "hex(N):" line may name
// any type.
constexpr std::uint32_t Code(ValueType type) {
  return static_cast<std::uint32_t>(type);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view SkipSpaces(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

bool IsStringType(std::uint32_t type) {
  return type == Code(ValueType::String) || type == Code(ValueType::ExpandString) ||
         type == Code(ValueType::MultiString);
}

// The number that the hexadecimal digits at the start of `text` spell, with
// the digits taken off `text`. Nothing, and `text` as it was, when there is
// no digit or more than eight: the number would not fit the 32 bits of a
// type or a DWORD.
std::optional<std::uint32_t> TakeHexNumber(std::string_view& text) {
  std::uint32_t number = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && HexDigitValue(text[digits]) >= 0; ++digits) {
    if (digits == 8) return std::nullopt;
    number = number * 16 + static_cast<std::uint32_t>(HexDigitValue(text[digits]));
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return number;
}

// Reads one file; the scratch buffers live as long as the reader, so lines
// cost no allocations once they have grown to the longest one.
class Reader {
 public:
  Reader(WineFileLines& lines, WineRegistrySink& sink, TextEncoding encoding)
      : lines_(lines), sink_(sink), encoding_(encoding) {}

  WineFileEnd Run() {
    std::string_view line;
    // A file of another kind may have a first line of any length: only
    // enough of it for the header is held.
    if (!lines_.Next(line, WantedLines::Short)) return WineFileEnd::Empty;
    if (line != kHeader) return WineFileEnd::NoHeader;
    // Once a key's values are not wanted, only key lines matter until the
    // next wanted key; the base key's line counts only before the first key.
    while (lines_.Next(line, in_key_ || !seen_key_ ? WantedLines::All : WantedLines::KeyLines)) {
      // The line's view may not outlive Line, which reads a value's
      // continuation lines.
      const bool key_line = line.starts_with('[');
      Line(line);
      if (key_line && sink_.Finished()) return WineFileEnd::SinkFinished;
    }
    return lines_.EndedWithoutLineEnd() || value_cut_ ? WineFileEnd::CutShort : WineFileEnd::Whole;
  }

 private:
  void Line(std::string_view line) {
    if (line.empty()) return;
    switch (line.front()) {
      case '[':
        seen_key_ = true;
        in_key_ = KeyLine(line.substr(1));
        break;
      case '@':
      case '"':
        if (in_key_) (void)ValueLine(line);
        break;
      case '#':
        if (in_key_ && SkipSpaces(line.substr(1)) == "link") sink_.Link();
        break;
      case ';':
        // The base key belongs to the header: only the first such line
        // before any key line counts, so the keys of one file never change
        // their place halfway through it. A base the code page cannot spell
        // names no key a program could open, and is not reported.
        if (line.starts_with(kRelativeTo) && !seen_key_ && !seen_base_) {
          seen_base_ = true;
          units_.clear();
          (void)DecodeWineString(line.substr(kRelativeTo.size()), '\n', units_);
          name_.clear();
          if (!AppendWineNameAsText(encoding_, units_, name_)) sink_.RelativeTo(name_);
        }
        break;
      default: break;  // an unknown line is passed over
    }
  }

  // `text` follows the opening bracket; the time stamp after the closing
  // bracket is of no use to a reader. True when the key's values are wanted.
  bool KeyLine(std::string_view text) {
    units_.clear();
    if (DecodeWineString(text, ']', units_) == std::string_view::npos) return false;
    name_.clear();
    std::size_t unopenable = 0;
    UnopenableName why = UnopenableName::OutsideCodePage;
    const std::u16string_view path = units_;
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t slash = std::min(path.find(u'\\', start), path.size());
      if (start != 0) name_ += '\\';
      const std::u16string_view part = path.substr(start, slash - start);
      if (AppendWineNameAsText(encoding_, part, name_) && unopenable == 0) {
        unopenable = name_.size();
        if (part.find(u'\0') != std::u16string_view::npos) why = UnopenableName::HoldsNul;
      }
      start = slash + 1;
    }
    return sink_.Key(name_, std::string_view(name_).substr(0, unopenable), why);
  }

  bool ValueLine(std::string_view line) {
    name_.clear();
    std::string_view rest = line.substr(1);
    if (line.front() == '"') {
      units_.clear();
      const std::size_t used = DecodeWineString(rest, '"', units_);
      if (used == std::string_view::npos || AppendWineNameAsText(encoding_, units_, name_))
        return false;
      rest.remove_prefix(used);
    }
    rest = SkipSpaces(rest);
    if (rest.empty() || rest.front() != '=') return false;
    rest = SkipSpaces(rest.substr(1));

    if (rest.starts_with('"')) return StringData(Code(ValueType::String), rest.substr(1));
    for (const auto& [prefix, type] :
         {std::pair{std::string_view("str:\""), ValueType::String},
          std::pair{std::string_view("str(2):\""), ValueType::ExpandString},
          std::pair{std::string_view("str(7):\""), ValueType::MultiString}}) {
      if (rest.starts_with(prefix)) return StringData(Code(type), rest.substr(prefix.size()));
    }
    if (rest.starts_with("dword:")) return DwordData(rest.substr(6));
    if (rest.starts_with("hex:")) return HexData(Code(ValueType::Binary), rest.substr(4));
    if (rest.starts_with("hex(")) {
      rest.remove_prefix(4);
      const std::optional<std::uint32_t> type = TakeHexNumber(rest);
      if (!type || !rest.starts_with("):")) return false;
      return HexData(*type, rest.substr(2));
    }
    return false;
  }

  // The stored data is the text with a terminating NUL; whatever follows
  // the closing quote is of no use.
  bool StringData(std::uint32_t type, std::string_view text) {
    units_.clear();
    if (DecodeWineString(text, '"', units_) == std::string_view::npos) return false;
    units_.push_back(u'\0');
    (void)Text(units_, data_);
    stored_.clear();
    for (const char16_t unit : units_) {
      stored_ += static_cast<char>(unit & 0xFF);
      stored_ += static_cast<char>(unit >> 8);
    }
    sink_.Value(name_, type, data_, stored_);
    return true;
  }

  bool DwordData(std::string_view text) {
    const std::optional<std::uint32_t> number = TakeHexNumber(text);
    if (!number || !SkipSpaces(text).empty()) return false;
    data_.clear();
    for (int shift = 0; shift < 32; shift += 8) data_ += static_cast<char>(*number >> shift & 0xFF);
    sink_.Value(name_, Code(ValueType::Dword), data_, data_);
    return true;
  }

  // Bytes of one or two hexadecimal digits, separated by commas; a backslash
  // at the end of a line carries the list on to the next line.
  bool HexData(std::uint32_t type, std::string_view text) {
    bytes_.clear();
    while (true) {
      text = SkipSpaces(text);
      if (text.empty()) break;
      if (text.front() == '\\' && SkipSpaces(text.substr(1)).empty()) {
        if (!lines_.Next(text, WantedLines::All)) {
          value_cut_ = true;  // the file ends where the value said it goes on
          return false;
        }
        continue;
      }
      const int high = HexDigitValue(text.front());
      if (high < 0) return false;
      int byte = high;
      text.remove_prefix(1);
      if (!text.empty() && HexDigitValue(text.front()) >= 0) {
        byte = byte * 16 + HexDigitValue(text.front());
        text.remove_prefix(1);
      }
      bytes_ += static_cast<char>(byte);
      text = SkipSpaces(text);
      if (!text.empty() && text.front() == ',') {
        text.remove_prefix(1);
      } else if (!text.empty() && text.front() != '\\') {
        return false;
      }
    }
    if (IsStringType(type)) {
      data_.clear();
      AppendUtf16BytesAsText(encoding_, bytes_, data_);
      sink_.Value(name_, type, data_, bytes_);
    } else {
      sink_.Value(name_, type, bytes_, bytes_);
    }
    return true;
  }

  // True when a character became "?".
  bool Text(const std::u16string& units, std::string& out) const {
    out.clear();
    return AppendWineUnitsAsText(encoding_, units, out);
  }

  WineFileLines& lines_;
  WineRegistrySink& sink_;
  TextEncoding encoding_;
  bool in_key_ = false;
  bool seen_key_ = false;
  bool seen_base_ = false;
  bool value_cut_ = false;
  std::u16string units_;
  std::string name_;
  std::string data_;
  std::string bytes_;
  std::string stored_;
};

}  // namespace

bool ReadWineRegistryFile(std::string_view text, WineRegistrySink& sink, TextEncoding encoding) {
  TextLines lines(text);
  const WineFileEnd end = Reader(lines, sink, encoding).Run();
  return end != WineFileEnd::NoHeader && end != WineFileEnd::Empty;
}

WineFileEnd ReadWineRegistryLines(WineFileLines& lines, WineRegistrySink& sink,
                                  TextEncoding encoding) {
  return Reader(lines, sink, encoding).Run();
}

}  // namespace kalvoren
