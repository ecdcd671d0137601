#include "script/uninstall_record.h"

#include <utility>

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

// The next path separator of an escaped key from `from` on: a backslash, or
// the code point form "${U+005C}" that the key escape writes for a backslash
// after a literal dollar. The backslash of "$\r", "$\n" and "$\"" belongs to
// its escape, and no byte inside a character of the run's text (the second
// byte of a double-byte character) is a separator.
template <typename Separator>
Separator NextSeparator(TextEncoding text, std::string_view key, std::size_t from) {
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
    at += TextCharacterLength(text, key, at);
  }
  return {key.size(), 0};
}

constexpr const char* kTooLarge = "Uninstall record too large";

}  // namespace

UninstallRecord::UninstallRecord()
    : tree_(TextEncoding::Ansi, kTooLarge, KeyTreeText::NameSpellings::Shared) {}

void UninstallRecord::UseText(TextEncoding text) {
  tree_ = Tree(text, kTooLarge, KeyTreeText::NameSpellings::Shared);
  roots_.clear();
  last_root_.clear();
  last_root_node_ = kNone;
}

std::uint32_t UninstallRecord::RootNode(std::string_view root) {
  if (last_root_node_ != kNone && root == last_root_) return last_root_node_;
  const std::string canonical = CanonicalRoot(root);
  std::uint32_t node = kNone;
  for (const auto& [name, known] : roots_) {
    if (name == canonical) {
      node = known;
      break;
    }
  }
  if (node == kNone) {
    node = tree_.AddRoot(root);
    roots_.emplace_back(canonical, node);
  }
  last_root_.assign(root);
  last_root_node_ = node;
  return node;
}

std::uint32_t UninstallRecord::KeyNode(std::string_view root, std::string_view key) {
  const TextEncoding text = tree_.Encoding();
  return tree_.KeyNode(
      RootNode(root), key, Tree::Make::Yes,
      [text](std::string_view path, std::size_t from) {
        return NextSeparator<Tree::Separator>(text, path, from);
      },
      [](std::uint32_t) {});
}

void UninstallRecord::MarkWritten(std::uint32_t node) {
  // A path element with an empty name (after a trailing or doubled
  // backslash) stands for the key above it.
  Tree::NodeTable& nodes = tree_.Nodes();
  while (tree_.Name(nodes[node]).empty() && nodes[node].parent != kNone &&
         nodes[nodes[node].parent].parent != kNone) {
    node = nodes[node].parent;
  }
  nodes[node].written = true;
}

void UninstallRecord::ValueWritten(std::string_view root, std::string_view key,
                                   std::string_view name) {
  const std::uint32_t node = KeyNode(root, key);
  MarkWritten(node);
  (void)tree_.ValueOf(node, name, Tree::Make::Yes);
}

void UninstallRecord::KeyWritten(std::string_view root, std::string_view key) {
  MarkWritten(KeyNode(root, key));
}

std::size_t UninstallRecord::BytesHeld() const {
  return tree_.BytesHeld() + last_root_.capacity();
}

void UninstallRecord::MoveTo(std::uint32_t node, KeyPath& at) const {
  if (node == at.node) return;
  // Lines follow the tree: a value's key is often a subkey of the key before
  // it, and a deleted key the parent of the key deleted before it. The path
  // then grows or shrinks by one element, and deep trees cost no more than
  // their lines.
  const Tree::NodeTable& nodes = tree_.Nodes();
  if (at.node != kNone && nodes[node].parent == at.node) {
    at.path += tree_.Spelling(nodes[node]);
  } else if (at.node != kNone && nodes[at.node].parent == node) {
    at.path.resize(at.path.size() - nodes[at.node].length);
  } else {
    at.path.clear();
    tree_.AppendPath(node, at.path);
    at.root = tree_.Spelling(nodes[tree_.RootOf(node)]);
  }
  at.node = node;
}

void UninstallRecord::WriteUninstall(ScriptStream& out) const {
  BeginBanner(out);
  UninstallVersionCheck(out);
  KeyPath at;
  for (const Value& value : tree_.Values()) {
    MoveTo(value.node, at);
    UninstallValueLine(out, at.root, at.path, Name{tree_.Spelling(value)});
  }

  // A key is deleted when the script wrote into it or into a key above it
  // that is no root; a parent is always created before its children, so its
  // flag is known first. A key with an empty name (a doubled, leading or
  // trailing backslash) is no key of its own and is never deleted.
  const Tree::NodeTable& nodes = tree_.Nodes();
  const std::size_t count = nodes.size();
  std::vector<bool> deleted(count, false);
  std::vector<std::uint32_t> first_child(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const Node& node = nodes[i];
    if (node.parent == kNone) continue;
    deleted[i] = node.written || (nodes[node.parent].parent != kNone && deleted[node.parent]);
    ++first_child[node.parent + 1];
  }
  for (std::size_t i = 0; i < count; ++i) first_child[i + 1] += first_child[i];
  std::vector<std::uint32_t> children(count);
  {
    std::vector<std::uint32_t> filled(first_child.begin(), first_child.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
      if (nodes[i].parent != kNone)
        children[filled[nodes[i].parent]++] = static_cast<std::uint32_t>(i);
    }
  }

  // Each top-level key in the order it was first written, its tree in
  // post-order: children (in the order first written) before their parent.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // node, next child
  for (std::size_t top = 0; top < count; ++top) {
    const std::uint32_t parent = nodes[top].parent;
    if (parent == kNone || nodes[parent].parent != kNone) continue;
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
      if (!deleted[done] || tree_.Name(nodes[done]).empty()) continue;
      MoveTo(done, at);
      UninstallKeyLine(out, at.root, at.path);
    }
  }
  EndBanner(out);
}

}  // namespace kalvoren
