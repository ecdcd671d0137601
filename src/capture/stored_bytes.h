// The bytes the registry stores for a value, handed to a sink in pieces, so
// that a value is compared by its stored form without that form ever being
// held whole: text is stored as UTF-16LE, widened here from the run's text
// or from the code page, a character at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/digest.h"
#include "platform/text.h"

namespace kalvoren {

class StoredBytesSink {
 public:
  virtual void Bytes(std::string_view bytes) = 0;

 protected:
  ~StoredBytesSink() = default;
};

// The UTF-16LE form of `text`, which is in the run's text `encoding`.
void FeedStoredText(std::string_view text, TextEncoding encoding, StoredBytesSink& sink);
// The UTF-16LE form of code-page bytes: each character (a double-byte one
// whole) one unit, NUL bytes NUL units.
void FeedStoredAnsi(std::string_view ansi, StoredBytesSink& sink);
// The UTF-16LE form of UTF-8 bytes, read as Utf8Decoder reads them.
void FeedStoredUtf8(std::string_view utf8, StoredBytesSink& sink);

// A value as the comparison sees it: its type and the digest of its bytes.
struct StoredDigest {
  std::uint32_t type = 0;
  Digest digest;
  friend bool operator==(const StoredDigest&, const StoredDigest&) = default;
};

class StoredDigestSink final : public StoredBytesSink {
 public:
  void Bytes(std::string_view bytes) override { builder_.Add(bytes); }
  [[nodiscard]] StoredDigest Finish(std::uint32_t type) const { return {type, builder_.Finish()}; }

 private:
  DigestBuilder builder_;
};

// Keeps the bytes whole: for tests, and for data small enough to hold.
class StoredBytesCollector final : public StoredBytesSink {
 public:
  void Bytes(std::string_view bytes) override { bytes_.append(bytes); }
  [[nodiscard]] const std::string& Collected() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace kalvoren
