#include "script/context_keys.h"

#include <cstring>

#include "platform/name_fold.h"

namespace kalvoren {
namespace {

constexpr std::uint64_t kHiveBits = 3;

std::uint64_t HiveBit(ContextHive hive) {
  return hive == ContextHive::User ? 1 : 2;
}

std::uint64_t Fnv(std::uint64_t hash, unsigned char byte) {
  return (hash ^ byte) * 0x100000001B3ULL;
}

// The slot of a table whose size is a power of two, from the hash's bits
// above the hive bits; the first free or matching slot from there.
std::size_t SlotOf(const std::vector<std::uint64_t>& slots, std::uint64_t identity) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at =
           static_cast<std::size_t>((identity >> 2) * 0x9E3779B97F4A7C15ULL >> 32) & mask;
       ; at = (at + 1) & mask) {
    if (slots[at] == 0 || (slots[at] & ~kHiveBits) == identity) return at;
  }
}

// A note of a log (see LogNewNotes): the hive's letter, the path's size in
// bytes, the path.
constexpr char kUserNote = 'U';
constexpr char kMachineNote = 'M';

void LogNote(std::string& log, ContextHive hive, std::string_view path) {
  log.push_back(hive == ContextHive::User ? kUserNote : kMachineNote);
  const std::size_t size = path.size();
  log.append(reinterpret_cast<const char*>(&size), sizeof size);
  log.append(path);
}

}  // namespace

std::uint64_t MergedContextKeys::FoldedHash(std::string_view path) {
  // Keys are one key when the registry holds their names equal.
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  folded_.clear();
  AppendFoldedName(text_, path, folded_);
  for (const char c : folded_) hash = Fnv(hash, static_cast<unsigned char>(c));
  // The low bits carry the hives; a hash of zero would read as a free slot.
  hash &= ~kHiveBits;
  return hash == 0 ? kHiveBits + 1 : hash;
}

void MergedContextKeys::Replay(std::string_view log) {
  while (!log.empty()) {
    const ContextHive hive = log[0] == kUserNote ? ContextHive::User : ContextHive::Machine;
    std::size_t size = 0;
    std::memcpy(&size, log.data() + 1, sizeof size);
    Note(hive, log.substr(1 + sizeof size, size));
    log.remove_prefix(1 + sizeof size + size);
  }
}

void MergedContextKeys::Note(ContextHive hive, std::string_view path) {
  if (hive != ContextHive::User && hive != ContextHive::Machine) return;
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<std::uint64_t> bigger(slots_.empty() ? 256 : slots_.size() * 2, 0);
    for (const std::uint64_t entry : slots_) {
      if (entry != 0) bigger[SlotOf(bigger, entry & ~kHiveBits)] = entry;
    }
    slots_.swap(bigger);
  }
  const std::uint64_t identity = FoldedHash(path);
  std::uint64_t& slot = slots_[SlotOf(slots_, identity)];
  const std::uint64_t bit = HiveBit(hive);
  if (slot == 0) {
    slot = identity | bit;
    ++used_;
    if (log_ != nullptr) LogNote(*log_, hive, path);
    return;
  }
  if ((slot & bit) != 0 || (slot & kHiveBits) == kHiveBits) return;
  slot |= bit;
  if (log_ != nullptr) LogNote(*log_, hive, path);
  if (merged_++ == 0) first_.assign(path);
}

std::string MergedContextKeys::Warning() const {
  if (merged_ == 0) return {};
  std::string text = std::to_string(merged_);
  text += merged_ == 1 ? " key is" : " keys are";
  text += " named under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; with -shctx ";
  text += merged_ == 1 ? "both are one key: " : "each pair is one key, the first ";
  text += "SHCTX\\";
  text += first_;
  return text;
}

}  // namespace kalvoren
