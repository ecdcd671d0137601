// The keys and values of two states of the registry as option -diff keeps
// them: a tree of keys, one node per path segment below a root, and the
// values of each key, each with its type and 64 bits of its digest but
// never its data (two different values of one name then pass for the same
// with a chance of one in 2^64). The tree is the key tree of key_tree.h:
// segments and names are found as the registry finds them, and each keeps
// the spelling it was first seen with; each node and value here adds a set
// of flags the diff gives them.
// A parent is always made before its children, so a walk in the order of
// the nodes meets every parent first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/stored_bytes.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "script/key_tree.h"

namespace kalvoren {

class CaptureIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::size_t kRootCount = 7;

  struct Node {
    std::uint32_t parent;  // kNone for a root
    std::uint32_t text;    // where the spelling is in the tree's text
    std::uint32_t length;
    std::uint32_t hash;  // of the parent and the folded form
    std::uint32_t flags = 0;
  };
  // Kept small, since a capture of a whole registry holds millions: 32
  // bytes, no padding (and the tree's slots hold indices alone).
  struct Value {
    std::uint32_t node;
    std::uint32_t text;  // as for a node
    std::uint32_t length;
    std::uint32_t hash;
    std::uint32_t flags = 0;
    std::uint32_t type = 0;
    std::uint32_t digest[2] = {0, 0};  // the digest's low 64 bits

    void Keep(const StoredDigest& stored) {
      type = stored.type;
      digest[0] = static_cast<std::uint32_t>(stored.digest.low);
      digest[1] = static_cast<std::uint32_t>(stored.digest.low >> 32);
    }
    [[nodiscard]] bool Holds(const StoredDigest& stored) const {
      return type == stored.type && digest[0] == static_cast<std::uint32_t>(stored.digest.low) &&
             digest[1] == static_cast<std::uint32_t>(stored.digest.low >> 32);
    }
  };
  static_assert(sizeof(Value) == 32);

  explicit CaptureIndex(TextEncoding encoding);

 private:
  using Tree = KeyTree<Node, Value, SlotHashes::InEntries>;

 public:
  // The node of root `root`.
  [[nodiscard]] std::uint32_t Root(RootKey root) const;
  // The node of the key `path` (segments with single backslashes between
  // them) under `root`. Missing nodes are made when `make` is Yes, each
  // node on the way then getting `flags_on_way`; otherwise a missing node
  // gives kNone.
  using Make = Tree::Make;
  std::uint32_t KeyNode(RootKey root, std::string_view path, Make make,
                        std::uint32_t flags_on_way = 0);
  // The value `name` of `node`, made (with no flags) when missing and
  // `make` is Yes; kNone when missing otherwise.
  std::uint32_t ValueOf(std::uint32_t node, std::string_view name, Make make) {
    return tree_.ValueOf(node, name, make);
  }

  // Tables in blocks, which grow without copying what they hold, so that
  // the index never needs its size twice over.
  using NodeTable = Tree::NodeTable;
  using ValueTable = Tree::ValueTable;
  [[nodiscard]] NodeTable& Nodes() { return tree_.Nodes(); }
  [[nodiscard]] const NodeTable& Nodes() const { return tree_.Nodes(); }
  [[nodiscard]] ValueTable& Values() { return tree_.Values(); }
  [[nodiscard]] const ValueTable& Values() const { return tree_.Values(); }

  // The root of `node`, and its path as first spelled, segments joined
  // with backslashes (empty for a root).
  [[nodiscard]] RootKey RootOf(std::uint32_t node) const;
  void AppendPath(std::uint32_t node, std::string& path) const { tree_.AppendPath(node, path); }
  [[nodiscard]] std::string_view Spelling(const Value& value) const {
    return tree_.Spelling(value);
  }

 private:
  Tree tree_;
};

}  // namespace kalvoren
