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
// Keys, names and roots are compared as the registry compares them: keys and
// names by the key tree of key_tree.h, in the run's text, a root's short and
// long names being one root. Each key, name and root is written as the
// script first spelled it. Deletions in the script are only counted: they
// cannot be undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "script/key_tree.h"
#include "script/line_recorder.h"
#include "script/text_stream.h"

namespace kalvoren {

class UninstallRecord final : public LineRecorder {
 public:
  UninstallRecord();

  // The run's text, in which keys and names are compared (the code page's
  // until this is called); set before the first line is recorded.
  void UseText(TextEncoding text);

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
  static constexpr std::uint32_t kNone = KeyTreeText::kNone;

  // A key: a root, or one path element below its parent. Its spelling is the
  // separator that leads to it (none for a root and a top-level key) and its
  // name, as first written.
  struct Node {
    std::uint32_t parent;
    std::uint32_t text;
    std::uint32_t length;
    std::uint32_t hash;
    std::uint16_t separator;
    bool written = false;
  };
  struct Value {
    std::uint32_t node;
    std::uint32_t text;  // the name's spelling, shared by every value so spelled
    std::uint32_t length;
    std::uint32_t hash;
  };
  using Tree = KeyTree<Node, Value, SlotHashes::InSlots>;

  std::uint32_t KeyNode(std::string_view root, std::string_view key);
  std::uint32_t RootNode(std::string_view root);
  void MarkWritten(std::uint32_t node);

  // The key whose lines are being written: its node, root and path.
  struct KeyPath {
    std::uint32_t node = kNone;
    std::string_view root;
    std::string path;
  };
  // Makes `at` the key of `node`.
  void MoveTo(std::uint32_t node, KeyPath& at) const;

  bool begun_ = false;
  std::size_t deletions_ = 0;
  Tree tree_;
  std::vector<std::pair<std::string, std::uint32_t>> roots_;  // canonical name, node
  // The root of the last line: a section's lines all name the same root.
  std::string last_root_;
  std::uint32_t last_root_node_ = kNone;
};

}  // namespace kalvoren
