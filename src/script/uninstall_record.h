// The record of what a script writes, and the uninstall commands that take
// it out again. Fed by the forms of the script writer (as the script stream's
// recorder), it keeps keys and value names only, never data:
//  - each value once per key and name, deleted with DeleteRegValue, in the
//    order the script first wrote them;
//  - then each key the script wrote into, deleted with DeleteRegKey /ifempty,
//    every key before its ancestors, so that a key still holding something
//    the script did not write survives. A key between two keys the script
//    wrote into is deleted too (the install created it); keys above the
//    topmost written key of a branch, and roots, are left alone.
// Keys, names and roots are compared as the registry compares them: without
// regard to case (the code page's rules), a root's short and long names being
// one root. Each key, name and root is written as the script first spelled
// it. Deletions in the script are only counted: they cannot be undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/line_recorder.h"
#include "script/text_stream.h"

namespace kalvoren {

class UninstallRecord final : public LineRecorder {
 public:
  UninstallRecord();

  void ScriptBegun() override { begun_ = true; }
  void ValueWritten(std::string_view root, std::string_view key, std::string_view name) override;
  void DeletionWritten() override { ++deletions_; }

  // Counts `key` as written into although no value of it is: an empty key
  // the script creates, or the top key of a live conversion whose only
  // content is subkeys.
  void KeyWritten(std::string_view root, std::string_view key) override;

  // True once the script's begin banner was written.
  [[nodiscard]] bool Begun() const { return begun_; }
  // The script's deletions of keys and values, none of which is undone.
  [[nodiscard]] std::size_t Deletions() const { return deletions_; }
  // The bytes the record holds, its tables' spare room included.
  [[nodiscard]] std::size_t BytesHeld() const;

  // The uninstall file: begin banner, the NSIS version check, value
  // deletions, key deletions, end banner.
  void WriteUninstall(ScriptStream& out) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // A key: a root, or one path element below its parent. Its spelling is the
  // separator that leads to it (none for a root and a top-level key) and its
  // name, as first written.
  struct Node {
    std::uint32_t parent;
    std::uint32_t text;
    std::uint32_t length;
    std::uint32_t hash;  // of the parent and the name, for the lookup
    std::uint16_t separator;
    bool written = false;
  };
  struct Spelling {
    std::uint32_t text;
    std::uint32_t length;
    std::uint32_t folded_hash;
  };
  struct Value {
    std::uint32_t node;
    std::uint32_t name;  // index into names_
  };

  std::uint32_t KeyNode(std::string_view root, std::string_view key);
  // The nodes of `key` from `start` on, below `node`; `separator` is the
  // length of the separator at `start` (0 at the key's beginning).
  std::uint32_t WalkKey(std::uint32_t node, std::string_view key, std::size_t start,
                        std::size_t separator);
  std::uint32_t RootNode(std::string_view root);
  std::uint32_t ChildNode(std::uint32_t parent, std::string_view spelling, std::size_t separator);
  std::uint32_t NameSpelling(std::string_view name);
  void AddValue(std::uint32_t node, std::uint32_t name);
  void MarkWritten(std::uint32_t node);

  std::uint32_t Store(std::string_view text);
  [[nodiscard]] std::string_view TextOf(std::uint32_t at, std::uint32_t length) const {
    return std::string_view(text_).substr(at, length);
  }
  [[nodiscard]] std::string_view NodeName(const Node& node) const {
    return TextOf(node.text + node.separator, node.length - node.separator);
  }
  void AppendPath(std::uint32_t node, std::string& path) const;
  // The key whose lines are being written: its node, root and path.
  struct KeyPath {
    std::uint32_t node = kNone;
    std::string_view root;
    std::string path;
  };
  // Makes `at` the key of `node`.
  void MoveTo(std::uint32_t node, KeyPath& at) const;
  [[nodiscard]] std::uint32_t RootOf(std::uint32_t node) const;

  bool begun_ = false;
  std::size_t deletions_ = 0;
  std::string text_;  // every spelling, one after another
  std::vector<Node> nodes_;
  std::vector<Spelling> names_;
  std::vector<Value> values_;
  // Open-addressing tables of indices into nodes_, names_ and values_, each
  // with its entry's hash.
  std::vector<std::uint64_t> node_slots_;
  std::vector<std::uint64_t> name_slots_;
  std::vector<std::uint64_t> value_slots_;
  std::vector<std::pair<std::string, std::uint32_t>> roots_;  // canonical name, node
  // The key of the last line: a section's lines all name the same key.
  std::string last_root_;
  std::string last_key_;
  std::uint32_t last_node_ = kNone;
  // Where the scan of last_key_'s last path element began; kNoTail when
  // last_key_ is a root's own (empty) key.
  static constexpr std::size_t kNoTail = static_cast<std::size_t>(-1);
  std::size_t last_tail_ = kNoTail;
};

}  // namespace kalvoren
