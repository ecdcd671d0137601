// The mixing of MurmurHash3's 128-bit variant for x64, fed a block of 16
// bytes at a time: a partial block waits in `pending_` for the next chunk,
// so the cut between chunks never shows in the result.
#include "base/digest.h"

#include <cstring>

namespace kalvoren {
namespace {

constexpr std::uint64_t kC1 = 0x87C37B91114253D5ULL;
constexpr std::uint64_t kC2 = 0x4CF5AD432745937FULL;

constexpr std::uint64_t Rotate(std::uint64_t x, int by) {
  // `by` must lie between 1 and 63, since a shift by 64 is undefined; the callers pass 27, 31 or
  // 33.
  return (x << by) | (x >> (64 - by));
}

constexpr std::uint64_t FinalMix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xFF51AFD7ED558CCDULL;
  k ^= k >> 33;
  k *= 0xC4CEB9FE1A85EC53ULL;
  k ^= k >> 33;
  return k;
}

std::uint64_t Load64(const unsigned char* bytes) {
  std::uint64_t value = 0;
  // Going from the last byte down puts byte 0 lowest whatever the machine's byte order: 01 02 and
  // six zeros load as 0x0201.
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

void DigestBuilder::Block(const unsigned char* sixteen) {
  std::uint64_t k1 = Load64(sixteen);
  std::uint64_t k2 = Load64(sixteen + 8);
  k1 *= kC1;
  k1 = Rotate(k1, 31);
  k1 *= kC2;
  h1_ ^= k1;
  h1_ = Rotate(h1_, 27);
  // `h2_` still holds the previous block's state here, while `h2_ += h1_` below takes the new
  // `h1_`, so swapping the halves changes every digest.
  h1_ += h2_;
  h1_ = h1_ * 5 + 0x52DCE729;
  k2 *= kC2;
  k2 = Rotate(k2, 33);
  k2 *= kC1;
  h2_ ^= k2;
  h2_ = Rotate(h2_, 31);
  h2_ += h1_;
  h2_ = h2_ * 5 + 0x38495AB5;
}

void DigestBuilder::Add(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  length_ += size;
  if (pending_size_ != 0) {
    // With 10 bytes pending and 20 added, 6 complete the block and the other 14 become the new
    // pending bytes.
    const std::size_t taken = size < 16 - pending_size_ ? size : 16 - pending_size_;
    std::memcpy(pending_ + pending_size_, data, taken);
    pending_size_ += taken;
    data += taken;
    size -= taken;
    // Without this return the copy at the end would restart `pending_` at its front and lose the
    // bytes waiting there.
    if (pending_size_ < 16) return;
    Block(pending_);
    pending_size_ = 0;
  }
  for (; size >= 16; data += 16, size -= 16) Block(data);
  std::memcpy(pending_, data, size);
  pending_size_ = size;
}

// Works on copies of the state, so more bytes can be added afterwards.
Digest DigestBuilder::Finish() const {
  std::uint64_t h1 = h1_;
  std::uint64_t h2 = h2_;
  std::uint64_t k1 = 0;
  std::uint64_t k2 = 0;
  // With 11 bytes pending, bytes 10 to 8 go into `k2` and 7 to 0 into `k1`; with 8 or fewer `k2`
  // stays zero.
  for (std::size_t i = pending_size_; i-- > 8;) k2 = k2 << 8 | pending_[i];
  for (std::size_t i = pending_size_ < 8 ? pending_size_ : 8; i-- > 0;) k1 = k1 << 8 | pending_[i];
  if (pending_size_ > 8) {
    k2 *= kC2;
    k2 = Rotate(k2, 33);
    k2 *= kC1;
    h2 ^= k2;
  }
  if (pending_size_ > 0) {
    k1 *= kC1;
    k1 = Rotate(k1, 31);
    k1 *= kC2;
    h1 ^= k1;
  }
  // The length tells apart tails that load alike, such as "a" and "a" followed by a zero byte,
  // which both give k1 = 0x61.
  h1 ^= length_;
  h2 ^= length_;
  h1 += h2;
  h2 += h1;
  h1 = FinalMix(h1);
  h2 = FinalMix(h2);
  h1 += h2;
  h2 += h1;
  return {h1, h2};
}

Digest DigestOf(std::string_view bytes) {
  DigestBuilder builder;
  builder.Add(bytes);
  return builder.Finish();
}

}  // namespace kalvoren
