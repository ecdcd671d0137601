/*
 * Each read draws on one source, held bytes before the input, so a short count is not the end.
 */
#include "regfile/pieces/piece_input.h"

#include <algorithm>
#include <cstring>

namespace kalvoren {

std::size_t BytesThenInput::Read(char* buffer, std::size_t size) {
  if (!bytes_.empty()) {
    const std::size_t count = std::min(size, bytes_.size());
    std::memcpy(buffer, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
  }
  if (rest_ != nullptr) {
    const std::size_t count = rest_->Read(buffer, size);
    if (count != 0) return count;
    // Dropped at its end, so later calls do not read it again.
    rest_ = nullptr;
  }
  if (failure_) std::rethrow_exception(failure_);
  return 0;
}

}  // namespace kalvoren
