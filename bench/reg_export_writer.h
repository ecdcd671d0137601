// Writes the keys of a made-up but realistic REG export, one key block at a
// time, in either encoding of the registry editor. The same seed gives the
// same text; only the encoding of the characters differs between the two.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kalvoren_bench {

enum class Encoding { Ansi, Utf16 };
enum class SectionKind { Key, Deletion };
// Mixed: today's mix of keys. HexHeavy: about half of the bytes hex data
// with continuation lines, a third strings, the rest keys and DWORDs.
enum class Profile { Mixed, HexHeavy };
// The data of the one long value of a long-line file.
enum class LongLine { String, Hex };

// splitmix64: small, fast and the same on every platform, unlike the
// distributions of the standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // A number from 0 to bound - 1.
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
  bool Percent(std::uint32_t chance) { return Below(100) < chance; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::uint64_t state_;
};

class RegExportWriter {
 public:
  // Writes the header line at once; `file` stays the caller's.
  RegExportWriter(Encoding encoding, std::uint64_t seed, std::FILE* file,
                  Profile profile = Profile::Mixed);

  // Appends one key block (the section line, its values, a blank line).
  void WriteKey();
  // Appends one key with one value whose data line is about `bytes` long
  // in the file (a string, or hex data with continuation lines), and a
  // short value after it.
  void WriteLongLineKey(LongLine kind, std::uint64_t bytes);
  // File bytes so far, the byte order mark included.
  [[nodiscard]] std::uint64_t BytesWritten() const { return written_ + encoded_.size(); }
  // Pushes what is pending to the file; false when writing failed.
  [[nodiscard]] bool Finish();

 private:
  // Key kinds.
  void ApplicationKey();
  void ShellCommandKey();
  void ServiceKey();
  void SettingsKey();
  void ClassKey();
  void EmptyKey();
  void DeletedKey();
  void BlobKey();  // HexHeavy: strings, DWORDs and a binary value of up to 240 bytes

  // Text of the block being built; UTF-16 until it is encoded.
  void Section(std::u16string_view path, SectionKind kind = SectionKind::Key);
  void Name(std::u16string_view name);  // "name"= or @=
  void StringValue(std::u16string_view name, std::u16string_view data);
  void DwordValue(std::u16string_view name, std::uint32_t value);
  void BinaryValue(std::u16string_view name, std::u16string_view type, const std::string& bytes);
  void ExpandValue(std::u16string_view name, std::u16string_view data);
  void MultiStringValue(std::u16string_view name, const std::u16string& strings);
  void EndLine() { block_ += u"\r\n"; }

  // Bytes of a string datum as the registry stores it, NUL included.
  std::string StoredString(std::u16string_view text) const;

  std::u16string Vendor();
  std::u16string Product();
  std::u16string Guid();
  std::u16string ProgramPath(std::u16string_view vendor, std::u16string_view product);
  std::u16string SystemPath(std::u16string_view extension);

  void Flush();

  Encoding encoding_;
  Profile profile_;
  Random random_;
  std::FILE* file_;
  std::u16string block_;
  std::string encoded_;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace kalvoren_bench
