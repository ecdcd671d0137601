#include "script/uninstall_record.h"

#include <stdexcept>
#include <utility>

#include "base/hash_mix.h"
#include "platform/text.h"
#include "script/root_names.h"
#include "script/script_lines.h"

namespace kalvoren {
namespace {

// A root's identity: its long name in capitals. A root that is none of the
// seven is compared by its text without regard to (ASCII) case; roots are
// letters, digits and underscores.
std::string CanonicalRoot(std::string_view root) {
  std::string upper(root);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const RootKeyRow& row : RootKeyTable) {
    if (upper == row.short_name) return std::string(row.long_name);
  }
  return upper;
}

std::uint32_t Fnv(std::uint32_t hash, unsigned char byte) {
  return (hash ^ byte) * 16777619u;
}

std::uint32_t RawHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) hash = Fnv(hash, static_cast<unsigned char>(c));
  return hash;
}

// Hash and equality of texts without regard to case, by the code page's
// upper-case rules: byte by byte through its table when it is single-byte,
// on whole upper-case copies when it is double-byte.
std::uint32_t FoldedHash(std::string_view text) {
  if (const auto* upper = AnsiByteUpperTable()) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) hash = Fnv(hash, (*upper)[static_cast<unsigned char>(c)]);
    return hash;
  }
  return RawHash(AnsiUpperCase(text));
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (const auto* upper = AnsiByteUpperTable()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if ((*upper)[static_cast<unsigned char>(a[i])] !=
          (*upper)[static_cast<unsigned char>(b[i])]) {
        return false;
      }
    }
    return true;
  }
  return AnsiUpperCase(a) == AnsiUpperCase(b);
}

// A slot holds an entry's index with its hash above it, so that a probe
// reads the entry itself only when the hashes agree: with a million names
// in a table, each read of an entry is a cache miss.
constexpr std::uint64_t kFreeSlot = ~std::uint64_t{0};

std::uint64_t SlotOf(std::uint32_t hash, std::uint32_t index) {
  return std::uint64_t{hash} << 32 | index;
}

std::uint32_t IndexIn(std::uint64_t slot) {
  return static_cast<std::uint32_t>(slot);
}

// The slot holding an entry that `equal` accepts, or the free slot where the
// entry belongs. The table is a power of two in size and never full.
template <typename Equal>
std::uint64_t& FindSlot(std::vector<std::uint64_t>& slots, std::uint32_t hash, Equal equal) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::uint64_t& slot = slots[at];
    if (slot == kFreeSlot || (slot >> 32 == hash && equal(IndexIn(slot)))) return slot;
  }
}

// Doubles the table before it gets more than half full.
void MakeRoom(std::vector<std::uint64_t>& slots, std::size_t entries) {
  if ((entries + 1) * 2 <= slots.size()) return;
  std::vector<std::uint64_t> bigger(slots.size() * 2, kFreeSlot);
  for (const std::uint64_t slot : slots) {
    if (slot != kFreeSlot) {
      FindSlot(bigger, static_cast<std::uint32_t>(slot >> 32),
               [](std::uint32_t) { return false; }) = slot;
    }
  }
  slots.swap(bigger);
}

struct Separator {
  std::size_t at;      // the key's size when there is none
  std::size_t length;  // 0 when there is none
};

// The next path separator of an escaped key from `from` on: a backslash, or
// the code point form "${U+005C}" that the key escape writes for a backslash
// after a literal dollar. The backslash of "$\r", "$\n" and "$\"" belongs to
// its escape, and the second byte of a double-byte character is no separator.
Separator NextSeparator(std::string_view key, std::size_t from) {
  constexpr std::string_view kCodePoint = "${U+005C}";
  std::size_t at = from;
  while (at < key.size()) {
    const char c = key[at];
    if (c == '\\') return {at, 1};
    if (c == '$' && at + 1 < key.size()) {
      const char next = key[at + 1];
      if (next == '$') {
        at += 2;
        continue;
      }
      if (next == '\\') {
        at += 3;
        continue;
      }
      if (key.substr(at, kCodePoint.size()) == kCodePoint) return {at, kCodePoint.size()};
    }
    at += IsAnsiLeadByte(static_cast<unsigned char>(c)) ? std::size_t{2} : std::size_t{1};
  }
  return {key.size(), 0};
}

}  // namespace

UninstallRecord::UninstallRecord()
    : node_slots_(1024, kFreeSlot), name_slots_(256, kFreeSlot), value_slots_(1024, kFreeSlot) {}

std::uint32_t UninstallRecord::Store(std::string_view text) {
  if (text.size() > kNone - text_.size()) throw std::length_error("Uninstall record too large");
  const auto at = static_cast<std::uint32_t>(text_.size());
  text_ += text;
  return at;
}

std::uint32_t UninstallRecord::RootNode(std::string_view root) {
  const std::string canonical = CanonicalRoot(root);
  for (const auto& [name, node] : roots_) {
    if (name == canonical) return node;
  }
  const auto node = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({kNone, Store(root), static_cast<std::uint32_t>(root.size()), 0, 0});
  roots_.emplace_back(canonical, node);
  return node;
}

std::uint32_t UninstallRecord::ChildNode(std::uint32_t parent, std::string_view spelling,
                                         std::size_t separator) {
  const std::string_view name = spelling.substr(separator);
  const std::uint32_t hash = MixHash(parent, FoldedHash(name));
  MakeRoom(node_slots_, nodes_.size());
  std::uint64_t& slot = FindSlot(node_slots_, hash, [&](std::uint32_t i) {
    const Node& node = nodes_[i];
    return node.parent == parent && SameFolded(NodeName(node), name);
  });
  if (slot != kFreeSlot) return IndexIn(slot);
  if (nodes_.size() >= kNone) throw std::length_error("Uninstall record too large");
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({parent, Store(spelling), static_cast<std::uint32_t>(spelling.size()), hash,
                    static_cast<std::uint16_t>(separator)});
  slot = SlotOf(hash, index);
  return index;
}

std::uint32_t UninstallRecord::KeyNode(std::string_view root, std::string_view key) {
  if (last_node_ != kNone && root == last_root_) {
    if (key == last_key_) return last_node_;
    // An export names a key's subkeys right after it: a key that continues
    // the last one with a separator shares all its nodes, and only the path
    // elements after it are looked up. The last element is scanned again
    // from its start, so that an escape that the longer key completes is
    // read as the full walk would read it.
    if (key.size() > last_key_.size() && key.starts_with(last_key_) && last_tail_ != kNoTail) {
      const Separator next = NextSeparator(key, last_tail_);
      if (next.at == last_key_.size() && next.length != 0) {
        return WalkKey(last_node_, key, next.at, next.length);
      }
    }
  }
  std::uint32_t node = RootNode(root);
  // The empty key is the root itself; otherwise each path element is a node
  // below the one before, created when first seen.
  last_root_.assign(root);
  if (!key.empty()) return WalkKey(node, key, 0, 0);
  last_tail_ = kNoTail;
  last_key_.clear();
  last_node_ = node;
  return node;
}

std::uint32_t UninstallRecord::WalkKey(std::uint32_t node, std::string_view key, std::size_t start,
                                       std::size_t separator) {
  for (;;) {
    const Separator next = NextSeparator(key, start + separator);
    node = ChildNode(node, key.substr(start, next.at - start), separator);
    if (next.length == 0) {
      last_tail_ = start + separator;
      break;
    }
    start = next.at;
    separator = next.length;
  }
  last_key_.assign(key);
  last_node_ = node;
  return node;
}

std::uint32_t UninstallRecord::NameSpelling(std::string_view name) {
  MakeRoom(name_slots_, names_.size());
  const std::uint32_t hash = RawHash(name);
  std::uint64_t& slot = FindSlot(name_slots_, hash, [&](std::uint32_t i) {
    return TextOf(names_[i].text, names_[i].length) == name;
  });
  if (slot != kFreeSlot) return IndexIn(slot);
  const auto index = static_cast<std::uint32_t>(names_.size());
  names_.push_back({Store(name), static_cast<std::uint32_t>(name.size()), FoldedHash(name)});
  slot = SlotOf(hash, index);
  return index;
}

void UninstallRecord::AddValue(std::uint32_t node, std::uint32_t name) {
  MakeRoom(value_slots_, values_.size());
  const Spelling& spelling = names_[name];
  const std::uint32_t hash = MixHash(node, spelling.folded_hash);
  std::uint64_t& slot = FindSlot(value_slots_, hash, [&](std::uint32_t v) {
    const Value& value = values_[v];
    if (value.node != node) return false;
    if (value.name == name) return true;
    const Spelling& other = names_[value.name];
    return other.folded_hash == spelling.folded_hash &&
           SameFolded(TextOf(other.text, other.length), TextOf(spelling.text, spelling.length));
  });
  if (slot != kFreeSlot) return;
  slot = SlotOf(hash, static_cast<std::uint32_t>(values_.size()));
  values_.push_back({node, name});
}

void UninstallRecord::MarkWritten(std::uint32_t node) {
  // A path element with an empty name (after a trailing or doubled
  // backslash) stands for the key above it.
  while (NodeName(nodes_[node]).empty() && nodes_[node].parent != kNone &&
         nodes_[nodes_[node].parent].parent != kNone) {
    node = nodes_[node].parent;
  }
  nodes_[node].written = true;
}

void UninstallRecord::ValueWritten(std::string_view root, std::string_view key,
                                   std::string_view name) {
  const std::uint32_t node = KeyNode(root, key);
  MarkWritten(node);
  AddValue(node, NameSpelling(name));
}

void UninstallRecord::KeyWritten(std::string_view root, std::string_view key) {
  MarkWritten(KeyNode(root, key));
}

std::size_t UninstallRecord::BytesHeld() const {
  return text_.capacity() + nodes_.capacity() * sizeof(Node) +
         names_.capacity() * sizeof(Spelling) + values_.capacity() * sizeof(Value) +
         (node_slots_.capacity() + name_slots_.capacity() + value_slots_.capacity()) *
             sizeof(std::uint64_t) +
         last_root_.capacity() + last_key_.capacity();
}

std::uint32_t UninstallRecord::RootOf(std::uint32_t node) const {
  while (nodes_[node].parent != kNone) node = nodes_[node].parent;
  return node;
}

void UninstallRecord::AppendPath(std::uint32_t node, std::string& path) const {
  // Walked upwards without recursion: a REG line can name a key of any depth.
  const std::size_t start = path.size();
  std::size_t length = 0;
  for (std::uint32_t at = node; nodes_[at].parent != kNone; at = nodes_[at].parent) {
    length += nodes_[at].length;
  }
  path.resize(start + length);
  std::size_t end = start + length;
  for (std::uint32_t at = node; nodes_[at].parent != kNone; at = nodes_[at].parent) {
    end -= nodes_[at].length;
    path.replace(end, nodes_[at].length, TextOf(nodes_[at].text, nodes_[at].length));
  }
}

void UninstallRecord::MoveTo(std::uint32_t node, KeyPath& at) const {
  if (node == at.node) return;
  // Lines follow the tree: a value's key is often a subkey of the key before
  // it, and a deleted key the parent of the key deleted before it. The path
  // then grows or shrinks by one element, and deep trees cost no more than
  // their lines.
  if (at.node != kNone && nodes_[node].parent == at.node) {
    at.path += TextOf(nodes_[node].text, nodes_[node].length);
  } else if (at.node != kNone && nodes_[at.node].parent == node) {
    at.path.resize(at.path.size() - nodes_[at.node].length);
  } else {
    at.path.clear();
    AppendPath(node, at.path);
    const Node& root_node = nodes_[RootOf(node)];
    at.root = TextOf(root_node.text, root_node.length);
  }
  at.node = node;
}

void UninstallRecord::WriteUninstall(ScriptStream& out) const {
  BeginBanner(out);
  UninstallVersionCheck(out);
  KeyPath at;
  for (const Value& value : values_) {
    MoveTo(value.node, at);
    const Spelling& name = names_[value.name];
    UninstallValueLine(out, at.root, at.path, Name{TextOf(name.text, name.length)});
  }

  // A key is deleted when the script wrote into it or into a key above it
  // that is no root; a parent is always created before its children, so its
  // flag is known first. A key with an empty name (a doubled, leading or
  // trailing backslash) is no key of its own and is never deleted.
  const std::size_t count = nodes_.size();
  std::vector<bool> deleted(count, false);
  std::vector<std::uint32_t> first_child(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const Node& node = nodes_[i];
    if (node.parent == kNone) continue;
    deleted[i] = node.written || (nodes_[node.parent].parent != kNone && deleted[node.parent]);
    ++first_child[node.parent + 1];
  }
  for (std::size_t i = 0; i < count; ++i) first_child[i + 1] += first_child[i];
  std::vector<std::uint32_t> children(count);
  {
    std::vector<std::uint32_t> filled(first_child.begin(), first_child.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
      if (nodes_[i].parent != kNone)
        children[filled[nodes_[i].parent]++] = static_cast<std::uint32_t>(i);
    }
  }

  // Each top-level key in the order it was first written, its tree in
  // post-order: children (in the order first written) before their parent.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // node, next child
  for (std::size_t top = 0; top < count; ++top) {
    const std::uint32_t parent = nodes_[top].parent;
    if (parent == kNone || nodes_[parent].parent != kNone) continue;
    stack.emplace_back(static_cast<std::uint32_t>(top), first_child[top]);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next < first_child[node + 1]) {
        const std::uint32_t child = children[next++];
        stack.emplace_back(child, first_child[child]);
        continue;
      }
      const std::uint32_t done = node;
      stack.pop_back();
      if (!deleted[done] || NodeName(nodes_[done]).empty()) continue;
      MoveTo(done, at);
      UninstallKeyLine(out, at.root, at.path);
    }
  }
  EndBanner(out);
}

}  // namespace kalvoren
