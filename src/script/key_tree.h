// The tree of keys and value names that the uninstall record and the diff's
// index keep: one node per path element below a root, and the values of
// each key. Elements and names are found as the registry finds them, by
// their folded form in the run's text (platform/name_fold.h); each keeps
// the spelling it was first seen with. Nodes and values are made in order
// and never removed, so a parent always comes before its children and a
// walk in the order of the tables meets keys and values as first seen.
//
// The owner gives the types of its entries, each with its own payload
// beside the fields the tree keeps:
//  - Node: parent (kNone for a root), text, length, hash; optionally a
//    `separator`, the length of the separator its spelling begins with,
//    when the owner's paths have separators of more than one form (its
//    path is then its spellings one after another; otherwise they are
//    joined with single backslashes);
//  - Value: node, text, length, hash.
// Entries are kept in tables of blocks, which grow without copying what
// they hold, and found through open-addressing tables of their indices,
// which keep the entries' hashes where the owner chooses (SlotHashes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/hash_mix.h"
#include "platform/text.h"

namespace kalvoren {

// Where an open-addressing table keeps its entries' hashes. InSlots: each
// slot holds the hash beside the index (8 bytes), so that a probe reads an
// entry only when the hashes agree; the choice for speed, since with a
// million entries in a table each read of an entry is a cache miss.
// InEntries: a slot is the index alone (4 bytes) and each probe reads the
// hash from the entry; the choice for a table of many millions.
enum class SlotHashes { InSlots, InEntries };

// An open-addressing table of 32-bit entry indices, a power of two in size
// and never more than half full.
template <SlotHashes kHashes>
class SlotTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  explicit SlotTable(std::size_t size) : slots_(size, kFree) {}

  // The entry that `equal(index)` accepts among those of hash `hash`, or
  // kNone; Insert then puts an entry where the search ended. With InSlots,
  // `equal` is asked only about entries of the same hash.
  template <typename Equal>
  [[nodiscard]] std::uint32_t Find(std::uint32_t hash, Equal equal) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot slot = slots_[at];
      if (slot == kFree) {
        free_ = at;
        return kNone;
      }
      if (HashAgrees(slot, hash) && equal(IndexIn(slot))) return IndexIn(slot);
    }
  }
  void Insert(std::uint32_t hash, std::uint32_t index) { slots_[free_] = SlotOf(hash, index); }

  // Doubles the table before it gets more than half full; `hash_of(index)`
  // gives an entry's hash when the slots do not hold it.
  template <typename HashOf>
  void MakeRoom(std::size_t entries, HashOf hash_of) {
    if ((entries + 1) * 2 <= slots_.size()) return;
    std::vector<Slot> bigger(slots_.size() * 2, kFree);
    const std::size_t mask = bigger.size() - 1;
    for (const Slot slot : slots_) {
      if (slot == kFree) continue;
      const std::uint32_t hash = HashIn(slot, hash_of);
      std::size_t at = hash & mask;
      while (bigger[at] != kFree) at = (at + 1) & mask;
      bigger[at] = slot;
    }
    slots_.swap(bigger);
  }

  [[nodiscard]] std::size_t BytesHeld() const { return slots_.capacity() * sizeof(Slot); }

 private:
  static constexpr bool kInSlots = kHashes == SlotHashes::InSlots;
  using Slot = std::conditional_t<kInSlots, std::uint64_t, std::uint32_t>;
  static constexpr Slot kFree = ~Slot{0};

  static Slot SlotOf(std::uint32_t hash, std::uint32_t index) {
    if constexpr (kInSlots) {
      return std::uint64_t{hash} << 32 | index;
    } else {
      (void)hash;
      return index;
    }
  }
  static std::uint32_t IndexIn(Slot slot) { return static_cast<std::uint32_t>(slot); }
  static bool HashAgrees(Slot slot, std::uint32_t hash) {
    if constexpr (kInSlots) {
      return static_cast<std::uint32_t>(slot >> 32) == hash;
    } else {
      (void)slot;
      (void)hash;
      return true;
    }
  }
  template <typename HashOf>
  static std::uint32_t HashIn(Slot slot, HashOf hash_of) {
    if constexpr (kInSlots) {
      return static_cast<std::uint32_t>(slot >> 32);
    } else {
      return hash_of(IndexIn(slot));
    }
  }

  std::vector<Slot> slots_;
  std::size_t free_ = 0;  // where the last search ended
};

// What the tree keeps apart from its entries: the spellings, the folding of
// the name being looked up, and the value names shared between values.
class KeyTreeText {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Whether a value name spelled as an earlier one (of any key) shares its
  // stored spelling: for owners whose values repeat a few names in many keys.
  enum class NameSpellings { EachOwn, Shared };

  KeyTreeText(TextEncoding text, const char* too_large, NameSpellings names);

  [[nodiscard]] TextEncoding Encoding() const { return encoding_; }
  [[nodiscard]] std::string_view Text(std::uint32_t place, std::uint32_t length) const {
    return std::string_view(blocks_[place >> kBlockBits]).substr(place & (kBlockSize - 1), length);
  }
  // The bytes the spellings and tables hold, spare room included.
  [[nodiscard]] std::size_t TextBytesHeld() const;

 protected:
  // Stores a spelling, and returns where.
  std::uint32_t Store(std::string_view spelling);
  // Stores a value name, once for all values when names are shared.
  std::uint32_t StoreName(std::string_view name);
  // Folds `name` as the text being looked up and returns the hash of its
  // folded form.
  [[nodiscard]] std::uint32_t ProbeHash(std::string_view name);
  // Whether the stored spelling at `place` is the name last given to
  // ProbeHash, `probe`: the same bytes, or the same folded form.
  [[nodiscard]] bool IsProbe(std::uint32_t place, std::uint32_t length, std::string_view probe);
  [[noreturn]] void TooLarge() const { throw std::length_error(too_large_); }

 private:
  // The spellings, in blocks of 1 MiB that never move once made, so that
  // the tree never holds its text twice while it grows. A place is the
  // block's number in the top 12 bits and the offset in the low 20; a
  // spelling longer than a block gets a block of its own.
  static constexpr std::uint32_t kBlockBits = 20;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

  TextEncoding encoding_;
  const char* too_large_;
  std::vector<std::string> blocks_;
  std::string probe_folded_;   // the folded form of the name being looked up
  std::string stored_folded_;  // scratch: a stored spelling, folded
  // With shared names: each distinct spelling once, found by its bytes.
  struct SharedName {
    std::uint32_t place;
    std::uint32_t length;
    std::uint32_t hash;  // of the bytes as spelled
  };
  NameSpellings names_;
  std::vector<SharedName> shared_names_;
  SlotTable<SlotHashes::InSlots> shared_name_slots_{256};
};

template <typename Node, typename Value, SlotHashes kHashes>
class KeyTree : public KeyTreeText {
 public:
  enum class Make { No, Yes };
  using NodeTable = std::deque<Node>;
  using ValueTable = std::deque<Value>;

  // Where a path element ends: the separator after it, or the path's end
  // (`length` 0).
  struct Separator {
    std::size_t at;
    std::size_t length;
  };

  // `too_large` is the message of the std::length_error thrown when the
  // tree would outgrow its 32-bit indices.
  KeyTree(TextEncoding text, const char* too_large, NameSpellings names = NameSpellings::EachOwn)
      : KeyTreeText(text, too_large, names), node_slots_(1024), value_slots_(1024) {}

  [[nodiscard]] NodeTable& Nodes() { return nodes_; }
  [[nodiscard]] const NodeTable& Nodes() const { return nodes_; }
  [[nodiscard]] ValueTable& Values() { return values_; }
  [[nodiscard]] const ValueTable& Values() const { return values_; }

  // Makes a root, spelled `spelling`; roots are the owner's to find.
  std::uint32_t AddRoot(std::string_view spelling) {
    Node root{};
    root.parent = kNone;
    root.text = Store(spelling);
    root.length = static_cast<std::uint32_t>(spelling.size());
    nodes_.push_back(root);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  // The node of `path` below the root `root`; the empty path is the root
  // itself. `next_separator(path, from)` finds the end of the element that
  // begins at `from`. Missing nodes are made when `make` is Yes; otherwise a
  // missing node gives kNone. `on_way(node)` is called for each node of the
  // path below the root that is found or made, in order.
  //
  // Keys come in the order of a tree: most share their first elements with
  // the key before, whose nodes are remembered with the end of each element.
  // An element wholly before the first byte in which the two paths differ,
  // its separator included, keeps its node; the element in which they
  // differ keeps its node too when it ends where it did.
  template <typename NextSeparator, typename OnWay>
  std::uint32_t KeyNode(std::uint32_t root, std::string_view path, Make make,
                        NextSeparator next_separator, OnWay on_way) {
    if (root != last_root_ || path.empty()) {
      last_chain_.clear();
      last_path_.clear();
      last_root_ = root;
      if (path.empty()) return root;
    }
    const std::size_t same = CommonPrefixLength(path, last_path_);
    if (same == path.size() && path.size() == last_path_.size()) {
      for (const ChainLink& link : last_chain_) on_way(link.node);
      return last_chain_.back().node;  // the same key again
    }
    // Every link but the last has a separator, and their ends grow: the
    // links kept are those that end with their separator inside the common
    // part, found by halving (deep keys have many links).
    std::size_t kept =
        static_cast<std::size_t>(std::upper_bound(last_chain_.begin(), last_chain_.end(), same,
                                                  [](std::size_t bound, const ChainLink& link) {
                                                    return bound < link.next;
                                                  }) -
                                 last_chain_.begin());
    if (kept != 0 && last_chain_[kept - 1].next == last_chain_[kept - 1].end) --kept;
    for (std::size_t i = 0; i < kept; ++i) on_way(last_chain_[i].node);
    std::uint32_t node = kept == 0 ? root : last_chain_[kept - 1].node;
    std::size_t spelling_start = kept == 0 ? 0 : last_chain_[kept - 1].end;
    std::size_t start = kept == 0 ? 0 : last_chain_[kept - 1].next;
    // The element in which the paths differ, or after which one ends.
    const bool candidate = kept < last_chain_.size();
    const ChainLink differing = candidate ? last_chain_[kept] : ChainLink{};
    last_chain_.resize(kept);
    last_path_.assign(path);
    for (;;) {
      const Separator next = next_separator(path, start);
      if (candidate && last_chain_.size() == kept && differing.end == next.at && next.at <= same) {
        node = differing.node;  // the same element, now followed by something else
      } else {
        node = Child(node, path.substr(spelling_start, next.at - spelling_start),
                     start - spelling_start, make);
        if (node == kNone) {
          // Remembered as the path up to its last node found.
          if (last_chain_.empty()) {
            last_path_.clear();
          } else {
            last_path_.resize(last_chain_.back().end);
            last_chain_.back().next = last_chain_.back().end;
          }
          return kNone;
        }
      }
      on_way(node);
      last_chain_.push_back({next.at, next.at + next.length, node});
      if (next.length == 0) return node;
      spelling_start = next.at;
      start = next.at + next.length;
    }
  }

  // The value `name` of `node`, made (with its payload value-initialized)
  // when missing and `make` is Yes; kNone when missing otherwise.
  std::uint32_t ValueOf(std::uint32_t node, std::string_view name, Make make) {
    const std::uint32_t hash = MixHash(node, ProbeHash(name));
    value_slots_.MakeRoom(values_.size(), [&](std::uint32_t i) { return values_[i].hash; });
    const std::uint32_t found = value_slots_.Find(hash, [&](std::uint32_t i) {
      const Value& value = values_[i];
      return value.node == node && value.hash == hash && IsProbe(value.text, value.length, name);
    });
    if (found != kNone || make == Make::No) return found;
    if (values_.size() >= kNone - 1) TooLarge();
    Value value{};
    value.node = node;
    value.text = StoreName(name);
    value.length = static_cast<std::uint32_t>(name.size());
    value.hash = hash;
    values_.push_back(value);
    const auto index = static_cast<std::uint32_t>(values_.size() - 1);
    value_slots_.Insert(hash, index);
    return index;
  }

  // The spelling of a node, its separator included, and its name alone.
  [[nodiscard]] std::string_view Spelling(const Node& node) const {
    return Text(node.text, node.length);
  }
  [[nodiscard]] std::string_view Spelling(const Value& value) const {
    return Text(value.text, value.length);
  }
  [[nodiscard]] std::string_view Name(const Node& node) const {
    return Spelling(node).substr(SeparatorLength(node));
  }

  // The root of `node`.
  [[nodiscard]] std::uint32_t RootOf(std::uint32_t node) const {
    while (nodes_[node].parent != kNone) node = nodes_[node].parent;
    return node;
  }

  // Appends the path of `node` as first spelled (empty for a root).
  void AppendPath(std::uint32_t node, std::string& path) const {
    // Walked upwards without recursion: a key may be of any depth.
    const std::size_t start = path.size();
    std::size_t length = 0;
    for (std::uint32_t at = node; nodes_[at].parent != kNone; at = nodes_[at].parent) {
      length += nodes_[at].length + (JoinedByBackslash(nodes_[at]) ? 1 : 0);
    }
    path.resize(start + length);
    std::size_t end = start + length;
    for (std::uint32_t at = node; nodes_[at].parent != kNone; at = nodes_[at].parent) {
      end -= nodes_[at].length;
      path.replace(end, nodes_[at].length, Spelling(nodes_[at]));
      if (JoinedByBackslash(nodes_[at])) path[--end] = '\\';
    }
  }

  // The bytes the tree holds, its tables' spare room included.
  [[nodiscard]] std::size_t BytesHeld() const {
    return TextBytesHeld() + nodes_.size() * sizeof(Node) + values_.size() * sizeof(Value) +
           node_slots_.BytesHeld() + value_slots_.BytesHeld() + last_path_.capacity() +
           last_chain_.capacity() * sizeof(ChainLink);
  }

 private:
  // The length of the longest common beginning of `a` and `b`, compared in
  // blocks first: keys share long beginnings.
  [[nodiscard]] static std::size_t CommonPrefixLength(std::string_view a, std::string_view b) {
    constexpr std::size_t kBlock = 64;
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t same = 0;
    while (common - same >= kBlock && std::memcmp(a.data() + same, b.data() + same, kBlock) == 0) {
      same += kBlock;
    }
    while (same < common && a[same] == b[same]) ++same;
    return same;
  }

  static constexpr bool kSpelledSeparators = requires(Node node) { node.separator; };

  [[nodiscard]] static std::size_t SeparatorLength(const Node& node) {
    if constexpr (kSpelledSeparators) {
      return node.separator;
    } else {
      return 0;
    }
  }
  // Whether a backslash joins `node` to its parent in the path: below a key
  // that is no root, when spellings hold no separators.
  [[nodiscard]] bool JoinedByBackslash(const Node& node) const {
    return !kSpelledSeparators && nodes_[node.parent].parent != kNone;
  }

  // The child of `parent` whose spelling is `spelling`: `separator` bytes
  // that lead to it, then its name.
  std::uint32_t Child(std::uint32_t parent, std::string_view spelling, std::size_t separator,
                      Make make) {
    if constexpr (!kSpelledSeparators) {
      spelling.remove_prefix(separator);
      separator = 0;
    }
    const std::string_view name = spelling.substr(separator);
    const std::uint32_t hash = MixHash(parent, ProbeHash(name));
    node_slots_.MakeRoom(nodes_.size(), [&](std::uint32_t i) { return nodes_[i].hash; });
    const std::uint32_t found = node_slots_.Find(hash, [&](std::uint32_t i) {
      const Node& node = nodes_[i];
      const std::size_t skip = SeparatorLength(node);
      return node.parent == parent && node.hash == hash &&
             IsProbe(node.text + static_cast<std::uint32_t>(skip),
                     node.length - static_cast<std::uint32_t>(skip), name);
    });
    if (found != kNone || make == Make::No) return found;
    if (nodes_.size() >= kNone - 1) TooLarge();
    Node node{};
    node.parent = parent;
    node.text = Store(spelling);
    node.length = static_cast<std::uint32_t>(spelling.size());
    node.hash = hash;
    if constexpr (kSpelledSeparators)
      node.separator = static_cast<decltype(node.separator)>(separator);
    nodes_.push_back(node);
    const auto index = static_cast<std::uint32_t>(nodes_.size() - 1);
    node_slots_.Insert(hash, index);
    return index;
  }

  NodeTable nodes_;
  ValueTable values_;
  SlotTable<kHashes> node_slots_;
  SlotTable<kHashes> value_slots_;
  // The last key looked up, and each of its elements: where it ends, where
  // the next one begins (its end again for the last) and its node.
  struct ChainLink {
    std::size_t end;
    std::size_t next;
    std::uint32_t node;
  };
  std::uint32_t last_root_ = kNone;
  std::string last_path_;
  std::vector<ChainLink> last_chain_;
};

}  // namespace kalvoren
