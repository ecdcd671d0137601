// The keys and values of two states of the registry as option -diff keeps
// them: a tree of keys, one node per path segment below a root, and the
// values of each key, each with its type and 64 bits of its digest but
// never its data (two different values of one name then pass for the same
// with a chance of one in 2^64). Segments and names are found as the
// registry finds them, without regard to case (the run's text's rules);
// each keeps the spelling it was first seen with, and each node and value a
// set of flags the diff gives them.
// A parent is always made before its children, so a walk in the order of
// the nodes meets every parent first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "capture/stored_bytes.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace kalvoren {

class CaptureIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::size_t kRootCount = 7;

  struct Node {
    std::uint32_t parent;  // kNone for a root
    std::uint32_t text;    // where the spelling is (see Text)
    std::uint32_t length;
    std::uint32_t hash;  // of the parent and the upper-case form
    std::uint32_t flags = 0;
  };
  // Kept small, since a capture of a whole registry holds millions: 32
  // bytes, no padding.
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

  // Tables in blocks, which grow without copying what they hold, so that
  // the index never needs its size twice over.
  using NodeTable = std::deque<Node>;
  using ValueTable = std::deque<Value>;
  [[nodiscard]] NodeTable& Nodes() { return nodes_; }
  [[nodiscard]] const NodeTable& Nodes() const { return nodes_; }
  [[nodiscard]] ValueTable& Values() { return values_; }
  [[nodiscard]] const ValueTable& Values() const { return values_; }

  // The root of `node`, and its path as first spelled, segments joined
  // with backslashes (empty for a root).
  [[nodiscard]] RootKey RootOf(std::uint32_t node) const;
  void AppendPath(std::uint32_t node, std::string& path) const;
  [[nodiscard]] std::string_view Spelling(const Value& value) const {
    return Text(value.text, value.length);
  }

 private:
  std::uint32_t Child(std::uint32_t parent, std::string_view segment, Make make,
                      std::uint32_t flags);
  // Stores the spelling, and returns where.
  std::uint32_t Store(std::string_view spelling);
  // Whether the stored spelling at `text` is the text `probe` being looked
  // up, whose upper-case form is in folded_: folded when a hash agrees, so
  // that only the spelling is kept.
  [[nodiscard]] bool FoldsToProbe(std::uint32_t text, std::uint32_t length, std::string_view probe);
  [[nodiscard]] std::uint32_t FoldedHash(std::string_view text);

  TextEncoding encoding_;
  // The spellings, in blocks of 1 MiB that never move once made, so that
  // the index never holds its text twice while it grows. A place is the
  // block's number in the top 12 bits and the offset in the low 20; a
  // spelling longer than a block gets a block of its own.
  static constexpr std::uint32_t kBlockBits = 20;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
  [[nodiscard]] std::string_view Text(std::uint32_t place, std::uint32_t length) const {
    return std::string_view(blocks_[place >> kBlockBits]).substr(place & (kBlockSize - 1), length);
  }
  std::vector<std::string> blocks_;
  std::string folded_;         // scratch: the segment or name being looked up
  std::string stored_folded_;  // scratch: a stored spelling, upper-cased
  NodeTable nodes_;
  ValueTable values_;
  std::vector<std::uint32_t> node_slots_;
  std::vector<std::uint32_t> value_slots_;
  // The last key looked up, and the node that ends each of its segments,
  // since most keys share their first segments with the key before.
  RootKey last_root_ = RootKey::ClassesRoot;
  std::string last_path_;
  std::vector<std::pair<std::size_t, std::uint32_t>> last_chain_;  // segment end, node
};

}  // namespace kalvoren
