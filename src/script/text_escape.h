// The escapes that make names, strings and key paths safe inside an NSIS
// string: each one pass over the text, every character read once and its
// NSIS escape written without being read again, which gives the same text as
// replacing one kind at a time with the dollar signs first. In the code
// page, a byte that stands for no character of its own is written as the
// "${U+XXXX}" of the character Windows widens it to, so that every byte
// makensis reads is valid in the script's encoding. No folder is
// substituted here.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// The three kinds of text the converters escape.
enum class EscapedText {
  // Names and strings of the live registry: "$", line breaks, tabs and the
  // double quote escaped.
  Registry,
  // Names and strings of a REG file, their REG escapes still in them (see
  // EscapeRegText in text_rules.h), read as the registry editor reads them.
  Reg,
  // Key paths: "$", line breaks and the double quote escaped.
  Key,
};

// How the walk over a text's characters may step: a byte at a time when no
// ASCII byte can be part of another character (a single-byte code page, and
// UTF-8), or a whole character at a time in a double-byte code page, whose
// second bytes include ASCII.
enum class CharacterStep { Byte, Character };

// The step for the run's text, whose byte case mapping is `byte_upper` (null
// when there is none).
[[nodiscard]] CharacterStep StepOf(TextEncoding encoding,
                                   const std::array<unsigned char, 256>* byte_upper);

// Whether an escape wrote a backslash into the text: only then can a folder
// path, which ends with one, occur in it.
enum class Backslashes { None, Written };

// Appends the escaped form of `text` to `out`, which must not hold `text`.
Backslashes AppendEscaped(std::string_view text, EscapedText kind, CharacterStep step,
                          TextEncoding encoding, std::string& out);

// Whether `text` holds a byte that the escape of `kind` changes or reads.
// Every byte is looked at, second bytes of a double-byte character too, so
// the answer holds in every text.
[[nodiscard]] bool HoldsEscaped(std::string_view text, EscapedText kind);

// Whether code-page text holds a byte the code page defines no character for
// (IsAnsiUndefinedByte), which the escapes write as its code point.
[[nodiscard]] bool HoldsAnsiUndefinedByte(std::string_view text);

}  // namespace kalvoren
