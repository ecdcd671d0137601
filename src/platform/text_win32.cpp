// The active ANSI code page, as Windows knows it.
#include <windows.h>

#include <array>
#include <optional>

#include "platform/text.h"

namespace kalvoren {

void AnsiUpperCaseInPlace(std::string& text) {
  // CharUpperBuffA takes a DWORD count; texts beyond that are upper-cased in
  // pieces, which is safe because the mapping is per character.
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t piece = text.size() - done > 0x40000000 ? 0x40000000 : text.size() - done;
    CharUpperBuffA(text.data() + done, static_cast<DWORD>(piece));
    done += piece;
  }
}

std::string AnsiUpperCase(std::string_view text) {
  std::string upper(text);
  AnsiUpperCaseInPlace(upper);
  return upper;
}

const std::array<unsigned char, 256>* AnsiByteUpperTable() {
  // The code page does not change while the process runs: the table is made
  // once, by asking the system about each byte alone.
  static const std::optional<std::array<unsigned char, 256>> table =
      []() -> std::optional<std::array<unsigned char, 256>> {
    std::array<unsigned char, 256> upper{};
    for (std::size_t i = 0; i < upper.size(); ++i) {
      const auto byte = static_cast<unsigned char>(i);
      if (IsDBCSLeadByte(byte)) return std::nullopt;
      char c = static_cast<char>(byte);
      CharUpperBuffA(&c, 1);
      upper[i] = static_cast<unsigned char>(c);
    }
    return upper;
  }();
  return table ? &*table : nullptr;
}

bool IsAnsiLeadByte(unsigned char byte) {
  return IsDBCSLeadByte(byte) != 0;
}

bool IsAnsiUndefinedByte(unsigned char byte) {
  // Asked once for each byte: the system refuses it, or widens it to a C1
  // control or a private-use character, which no code page defines as one
  // of its characters.
  static const std::array<bool, 256> undefined = [] {
    std::array<bool, 256> table{};
    for (std::size_t i = 0x80; i < table.size(); ++i) {
      const auto single = static_cast<char>(i);
      if (IsDBCSLeadByte(static_cast<BYTE>(i))) continue;
      wchar_t wide = 0;
      const int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &single, 1, &wide, 1);
      table[i] = count != 1 || (wide >= 0x80 && wide <= 0x9F) || (wide >= 0xE000 && wide <= 0xF8FF);
    }
    return table;
  }();
  return undefined[byte];
}

bool AppendUtf16AsAnsi(const char16_t* units, std::size_t count, std::string& out) {
  // Converted in pieces whose counts fit an int; the units hold no
  // surrogates, so any cut falls between two characters.
  constexpr std::size_t kPiece = 1 << 20;
  bool lost = false;
  for (std::size_t done = 0; done < count;) {
    const std::size_t piece = count - done > kPiece ? kPiece : count - done;
    const auto* wide = reinterpret_cast<const wchar_t*>(units + done);
    const int wide_count = static_cast<int>(piece);
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wide_count, nullptr, 0,
                                         nullptr, nullptr);
    const std::size_t start = out.size();
    BOOL used_default = FALSE;
    int written = 0;
    if (size > 0) {
      out.resize(start + static_cast<std::size_t>(size));
      written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wide_count,
                                    out.data() + start, size, "?", &used_default);
    }
    if (written <= 0) {
      // The system refused the text (a code page without a single-byte
      // default, for one): every character counts as lost, none is dropped.
      out.resize(start);
      out.append(piece, '?');
      lost = true;
    } else {
      out.resize(start + static_cast<std::size_t>(written));
      lost = lost || used_default != FALSE;
    }
    done += piece;
  }
  return lost;
}

void AppendAnsiAsUtf16(std::string_view ansi, std::u16string& out) {
  // In pieces whose counts fit an int; a piece never ends on a lead byte, so
  // no character is cut in two.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t done = 0; done < ansi.size();) {
    std::size_t piece = ansi.size() - done > kPiece ? kPiece : ansi.size() - done;
    if (done + piece < ansi.size()) {
      std::size_t at = done;
      while (at < done + piece)
        at += IsDBCSLeadByte(static_cast<BYTE>(ansi[at])) ? std::size_t{2} : std::size_t{1};
      piece = (at > done + piece ? at - 2 : at) - done;
      if (piece == 0) piece = 1;
    }
    const int count = static_cast<int>(piece);
    const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data() + done, count, nullptr, 0);
    const std::size_t start = out.size();
    if (size > 0) {
      out.resize(start + static_cast<std::size_t>(size));
      const int written = MultiByteToWideChar(CP_ACP, 0, ansi.data() + done, count,
                                              reinterpret_cast<wchar_t*>(out.data() + start), size);
      out.resize(written > 0 ? start + static_cast<std::size_t>(written) : start);
    }
    if (out.size() == start) out.append(piece, char16_t{0xFFFD});  // refused by the system
    done += piece;
  }
}

}  // namespace kalvoren
