// Open-addressing tables of indices find a node by its parent and folded
// segment, and a value by its node and folded name; each text is stored
// once as spelled, and folded for a comparison only when the hashes agree.
#include "capture/capture_index.h"

#include <array>
#include <stdexcept>

#include "base/hash_mix.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

constexpr std::uint32_t kEmpty = CaptureIndex::kNone;

constexpr std::array<RootKey, CaptureIndex::kRootCount> kRoots{
    RootKey::ClassesRoot,   RootKey::CurrentUser, RootKey::LocalMachine,   RootKey::Users,
    RootKey::CurrentConfig, RootKey::DynData,     RootKey::PerformanceData};

// The slot that holds an entry `equal` accepts, or the empty slot where it
// belongs; the table is a power of two in size and never full.
template <typename Equal>
std::uint32_t& FindSlot(std::vector<std::uint32_t>& slots, std::uint32_t hash, Equal equal) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::uint32_t& slot = slots[at];
    if (slot == kEmpty || equal(slot)) return slot;
  }
}

// Doubles the table before it gets more than half full.
template <typename HashOf>
void MakeRoom(std::vector<std::uint32_t>& slots, std::size_t entries, HashOf hash_of) {
  if ((entries + 1) * 2 <= slots.size()) return;
  std::vector<std::uint32_t> bigger(slots.size() * 2, kEmpty);
  for (const std::uint32_t entry : slots) {
    if (entry != kEmpty) {
      FindSlot(bigger, hash_of(entry), [](std::uint32_t) { return false; }) = entry;
    }
  }
  slots.swap(bigger);
}

}  // namespace

CaptureIndex::CaptureIndex(TextEncoding encoding)
    : encoding_(encoding), node_slots_(1024, kEmpty), value_slots_(1024, kEmpty) {
  for (std::size_t i = 0; i < kRootCount; ++i) nodes_.push_back({kNone, 0, 0, 0});
}

std::uint32_t CaptureIndex::Root(RootKey root) const {
  for (std::uint32_t i = 0; i < kRootCount; ++i) {
    if (kRoots[i] == root) return i;
  }
  return 0;
}

RootKey CaptureIndex::RootOf(std::uint32_t node) const {
  while (nodes_[node].parent != kNone) node = nodes_[node].parent;
  return kRoots[node];
}

std::uint32_t CaptureIndex::Store(std::string_view spelling) {
  // A spelling ends before its block does, so that every offset fits its bits.
  if (blocks_.empty() || blocks_.back().size() + spelling.size() >= kBlockSize) {
    if (blocks_.size() >= (std::size_t{1} << (32 - kBlockBits))) {
      throw std::length_error("Diff index too large");
    }
    blocks_.emplace_back();
    blocks_.back().reserve(spelling.size() > kBlockSize ? spelling.size() : kBlockSize);
  }
  std::string& block = blocks_.back();
  const auto at = static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockBits | block.size());
  block += spelling;
  return at;
}

bool CaptureIndex::FoldsToProbe(std::uint32_t text, std::uint32_t length, std::string_view probe) {
  // Upper-casing keeps the length. Most lookups spell their text as it was
  // stored, which needs no folding.
  if (length != probe.size()) return false;
  const std::string_view stored = Text(text, length);
  if (stored == probe) return true;
  stored_folded_.assign(stored);
  TextUpperCaseInPlace(encoding_, stored_folded_);
  return stored_folded_ == folded_;
}

std::uint32_t CaptureIndex::FoldedHash(std::string_view text) {
  folded_.assign(text);
  TextUpperCaseInPlace(encoding_, folded_);
  std::uint32_t hash = 2166136261u;
  for (const char c : folded_) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

std::uint32_t CaptureIndex::Child(std::uint32_t parent, std::string_view segment, Make make,
                                  std::uint32_t flags) {
  const std::uint32_t hash = MixHash(parent, FoldedHash(segment));
  MakeRoom(node_slots_, nodes_.size(), [&](std::uint32_t i) { return nodes_[i].hash; });
  std::uint32_t& slot = FindSlot(node_slots_, hash, [&](std::uint32_t i) {
    const Node& node = nodes_[i];
    return node.parent == parent && node.hash == hash &&
           FoldsToProbe(node.text, node.length, segment);
  });
  if (slot != kEmpty) {
    nodes_[slot].flags |= flags;
    return slot;
  }
  if (make == Make::No) return kNone;
  if (nodes_.size() >= kNone - 1) throw std::length_error("Diff index too large");
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back(
      {parent, Store(segment), static_cast<std::uint32_t>(segment.size()), hash, flags});
  slot = index;
  return index;
}

std::uint32_t CaptureIndex::KeyNode(RootKey root, std::string_view path, Make make,
                                    std::uint32_t flags_on_way) {
  if (root != last_root_) {
    last_chain_.clear();
    last_path_.clear();
    last_root_ = root;
  }
  // The segments this key shares with the one before keep their nodes.
  std::size_t same = 0;
  while (same < path.size() && same < last_path_.size() && path[same] == last_path_[same]) ++same;
  std::size_t kept = 0;
  while (kept < last_chain_.size() && last_chain_[kept].first <= same &&
         (last_chain_[kept].first == path.size() || path[last_chain_[kept].first] == '\\')) {
    nodes_[last_chain_[kept].second].flags |= flags_on_way;
    ++kept;
  }
  last_chain_.resize(kept);
  std::uint32_t node = kept == 0 ? Root(root) : last_chain_.back().second;
  std::size_t begin = kept == 0 ? 0 : last_chain_.back().first + 1;
  last_path_.assign(path);
  if (path.empty()) return node;
  for (std::size_t at = begin; begin <= path.size();) {
    if (at < path.size() && path[at] != '\\') {
      at += CharacterLength(path, at, encoding_);
      continue;
    }
    node = Child(node, path.substr(begin, at - begin), make, flags_on_way);
    if (node == kNone) {
      last_path_.resize(begin == 0 ? 0 : begin - 1);
      return kNone;
    }
    last_chain_.emplace_back(at, node);
    begin = ++at;
  }
  return node;
}

std::uint32_t CaptureIndex::ValueOf(std::uint32_t node, std::string_view name, Make make) {
  const std::uint32_t hash = MixHash(node, FoldedHash(name));
  MakeRoom(value_slots_, values_.size(), [&](std::uint32_t i) { return values_[i].hash; });
  std::uint32_t& slot = FindSlot(value_slots_, hash, [&](std::uint32_t i) {
    const Value& value = values_[i];
    return value.node == node && value.hash == hash && FoldsToProbe(value.text, value.length, name);
  });
  if (slot != kEmpty || make == Make::No) return slot;
  if (values_.size() >= kNone - 1) throw std::length_error("Diff index too large");
  const auto index = static_cast<std::uint32_t>(values_.size());
  values_.push_back({node, Store(name), static_cast<std::uint32_t>(name.size()), hash});
  slot = index;
  return index;
}

void CaptureIndex::AppendPath(std::uint32_t node, std::string& path) const {
  // Walked upwards without recursion: a key may be of any depth.
  const std::size_t start = path.size();
  std::size_t length = 0;
  for (std::uint32_t at = node; nodes_[at].parent != kNone; at = nodes_[at].parent) {
    length += nodes_[at].length + (nodes_[nodes_[at].parent].parent != kNone ? 1 : 0);
  }
  path.resize(start + length);
  std::size_t end = start + length;
  for (std::uint32_t at = node; nodes_[at].parent != kNone; at = nodes_[at].parent) {
    end -= nodes_[at].length;
    path.replace(end, nodes_[at].length, Text(nodes_[at].text, nodes_[at].length));
    if (nodes_[nodes_[at].parent].parent != kNone) path[--end] = '\\';
  }
}

}  // namespace kalvoren
