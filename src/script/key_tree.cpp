// The spellings, the folding and the shared names of the key tree; the
// tree itself is a template over its owner's entries (key_tree.h).
#include "script/key_tree.h"

#include "platform/name_fold.h"

namespace kalvoren {
namespace {

std::uint32_t HashOf(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace

KeyTreeText::KeyTreeText(TextEncoding text, const char* too_large, NameSpellings names)
    : encoding_(text), too_large_(too_large), names_(names) {}

std::size_t KeyTreeText::TextBytesHeld() const {
  std::size_t bytes = probe_folded_.capacity() + stored_folded_.capacity() +
                      shared_names_.capacity() * sizeof(SharedName) +
                      shared_name_slots_.BytesHeld();
  for (const std::string& block : blocks_) bytes += block.capacity();
  return bytes;
}

std::uint32_t KeyTreeText::Store(std::string_view spelling) {
  // A spelling ends before its block does, so that every offset fits its bits.
  if (blocks_.empty() || blocks_.back().size() + spelling.size() >= kBlockSize) {
    if (blocks_.size() >= (std::size_t{1} << (32 - kBlockBits))) TooLarge();
    blocks_.emplace_back();
    blocks_.back().reserve(spelling.size() > kBlockSize ? spelling.size() : kBlockSize);
  }
  std::string& block = blocks_.back();
  const auto at = static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockBits | block.size());
  block += spelling;
  return at;
}

std::uint32_t KeyTreeText::StoreName(std::string_view name) {
  if (names_ == NameSpellings::EachOwn) return Store(name);
  const std::uint32_t hash = HashOf(name);
  shared_name_slots_.MakeRoom(shared_names_.size(),
                              [&](std::uint32_t i) { return shared_names_[i].hash; });
  const std::uint32_t found = shared_name_slots_.Find(hash, [&](std::uint32_t i) {
    const SharedName& shared = shared_names_[i];
    return Text(shared.place, shared.length) == name;
  });
  if (found != kNone) return shared_names_[found].place;
  if (shared_names_.size() >= kNone - 1) TooLarge();
  shared_names_.push_back({Store(name), static_cast<std::uint32_t>(name.size()), hash});
  shared_name_slots_.Insert(hash, static_cast<std::uint32_t>(shared_names_.size() - 1));
  return shared_names_.back().place;
}

std::uint32_t KeyTreeText::ProbeHash(std::string_view name) {
  probe_folded_.clear();
  AppendFoldedName(encoding_, name, probe_folded_);
  return HashOf(probe_folded_);
}

bool KeyTreeText::IsProbe(std::uint32_t place, std::uint32_t length, std::string_view probe) {
  // Most look-ups spell a name as it was stored, which needs no folding.
  const std::string_view stored = Text(place, length);
  if (stored == probe) return true;
  stored_folded_.clear();
  AppendFoldedName(encoding_, stored, stored_folded_);
  return stored_folded_ == probe_folded_;
}

}  // namespace kalvoren
