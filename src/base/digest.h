// A 128-bit digest of a byte stream, fed in chunks of any size: the same
// bytes give the same digest however they are cut. It tells two values
// apart without keeping their data (the diff's index of the earlier state);
// it is no cryptographic hash, and two different values share a digest
// with a chance of about one in 2^128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalvoren {

struct Digest {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend bool operator==(const Digest&, const Digest&) = default;
};

class DigestBuilder {
 public:
  void Add(std::string_view bytes);
  // The digest of every byte added, their number included.
  [[nodiscard]] Digest Finish() const;

 private:
  void Block(const unsigned char* sixteen);

  std::uint64_t h1_ = 0x6A09E667F3BCC908ULL;
  std::uint64_t h2_ = 0xBB67AE8584CAA73BULL;
  std::uint64_t length_ = 0;
  unsigned char pending_[16] = {};
  std::size_t pending_size_ = 0;
};

// The digest of one whole text.
[[nodiscard]] Digest DigestOf(std::string_view bytes);

}  // namespace kalvoren
