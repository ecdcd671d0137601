// The keys and values of two states of the registry as option -diff keeps
// them: a tree of keys, one node per path segment below a root, and the
// values of each key, each with its type and digest but never its data.
// Segments and names are found as the registry finds them, without regard
// to case (the run's text's rules); each keeps the spelling it was first
// seen with, and each node and value a set of flags the diff gives them.
// A parent is always made before its children, so a walk in the order of
// the nodes meets every parent first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"
#include "script/stored_bytes.h"

namespace kalvoren {

class CaptureIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::size_t kRootCount = 7;

  struct Node {
    std::uint32_t parent;  // kNone for a root
    std::uint32_t text;    // the spelling, then the upper-case form, in text_
    std::uint32_t length;
    std::uint32_t hash;  // of the parent and the upper-case form
    std::uint32_t flags = 0;
  };
  struct Value {
    std::uint32_t node;
    std::uint32_t text;  // as for a node
    std::uint32_t length;
    std::uint32_t hash;
    std::uint32_t flags = 0;
    StoredDigest stored;
  };

  explicit CaptureIndex(TextEncoding encoding);

  // The node of root `root`.
  [[nodiscard]] std::uint32_t Root(RootKey root) const;
  // The node of the key `path` (segments with single backslashes between
  // them) under `root`. Missing nodes are made when `make` is true, each
  // node on the way then getting `flags_on_way`; otherwise a missing node
  // gives kNone.
  enum class Make { No, Yes };
  std::uint32_t KeyNode(RootKey root, std::string_view path, Make make,
                        std::uint32_t flags_on_way = 0);
  // The value `name` of `node`, made (with no flags) when missing and
  // `make` is Yes; kNone when missing otherwise.
  std::uint32_t ValueOf(std::uint32_t node, std::string_view name, Make make);

  [[nodiscard]] std::vector<Node>& Nodes() { return nodes_; }
  [[nodiscard]] const std::vector<Node>& Nodes() const { return nodes_; }
  [[nodiscard]] std::vector<Value>& Values() { return values_; }
  [[nodiscard]] const std::vector<Value>& Values() const { return values_; }

  // The root of `node`, and its path as first spelled, segments joined
  // with backslashes (empty for a root).
  [[nodiscard]] RootKey RootOf(std::uint32_t node) const;
  void AppendPath(std::uint32_t node, std::string& path) const;
  [[nodiscard]] std::string_view Spelling(const Value& value) const {
    return std::string_view(text_).substr(value.text, value.length);
  }

  // The bytes the index holds, its tables' spare room included.
  [[nodiscard]] std::size_t BytesHeld() const;

 private:
  std::uint32_t Child(std::uint32_t parent, std::string_view segment, Make make,
                      std::uint32_t flags);
  // Stores the spelling and its upper-case form, and returns where.
  std::uint32_t Store(std::string_view spelling);
  [[nodiscard]] std::string_view Folded(std::uint32_t text, std::uint32_t length) const {
    return std::string_view(text_).substr(text + length, length);
  }
  [[nodiscard]] std::uint32_t FoldedHash(std::string_view text);

  TextEncoding encoding_;
  std::string text_;
  std::string folded_;  // scratch: the segment or name being looked up
  std::vector<Node> nodes_;
  std::vector<Value> values_;
  std::vector<std::uint32_t> node_slots_;
  std::vector<std::uint32_t> value_slots_;
  // The last key looked up, and the node that ends each of its segments,
  // since most keys share their first segments with the key before.
  RootKey last_root_ = RootKey::ClassesRoot;
  std::string last_path_;
  std::vector<std::pair<std::size_t, std::uint32_t>> last_chain_;  // segment end, node
};

}  // namespace kalvoren
