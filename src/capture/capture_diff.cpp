#include "capture/capture_diff.h"

#include <string>
#include <utility>
#include <vector>

#include "script/registry_view.h"
#include "script/root_names.h"
#include "script/script_lines.h"
#include "script/text_rules.h"

namespace kalvoren {
namespace {

using Make = CaptureIndex::Make;
constexpr std::uint32_t kNone = CaptureIndex::kNone;

// A node's flags.
constexpr std::uint32_t kBeforeHas = 1;    // BEFORE names it or a key below it
constexpr std::uint32_t kBeforeNamed = 2;  // BEFORE names it
constexpr std::uint32_t kAfterHas = 4;
constexpr std::uint32_t kAfterNamed = 8;
constexpr std::uint32_t kKnown = 16;         // a state names it or a key above it (no root)
constexpr std::uint32_t kHoldsLeftOut = 32;  // a key the run leaves out lies below it

// A value's flags.
constexpr std::uint32_t kInBefore = 1;
constexpr std::uint32_t kDigestKnown = 2;
constexpr std::uint32_t kSeen = 4;      // AFTER names it
constexpr std::uint32_t kWritten = 8;   // a line of AFTER wrote it
constexpr std::uint32_t kChanged = 16;  // AFTER wrote other data than BEFORE's
constexpr std::uint32_t kAdded = 32;    // new in AFTER

// The tokens of the lines that name one key, made once for a run of lines
// of the same key.
class KeyTokens {
 public:
  KeyTokens(const CaptureIndex& index, const RunContext& run,
            const std::vector<std::pair<RootKey, std::string>>& spellings)
      : index_(index), run_(run), spellings_(spellings) {}

  void Take(std::uint32_t node) {
    if (node == node_) return;
    node_ = node;
    const RootKey root = index_.RootOf(node);
    std::string_view spelling = RootLongName(root);
    for (const auto& [spelled, text] : spellings_) {
      if (spelled == root) spelling = text;
    }
    const ScriptKeyRoot place = ScriptRoot(spelling, run_.context);
    root_ = place.root;
    path_.clear();
    index_.AppendPath(node, path_);
    key_.clear();
    AppendKeyBelow(place.key_prefix, EscapeKeyText(path_, run_.text.text), key_);
  }
  [[nodiscard]] std::string_view Root() const { return root_; }
  [[nodiscard]] std::string_view Key() const { return key_; }

 private:
  const CaptureIndex& index_;
  const RunContext& run_;
  const std::vector<std::pair<RootKey, std::string>>& spellings_;
  std::uint32_t node_ = kNone;
  std::string_view root_;
  std::string path_;
  std::string key_;
};

}  // namespace

void CaptureDiff::SpellRoot(RootKey root, std::string spelling) {
  root_spellings_.emplace_back(root, std::move(spelling));
}

void CaptureDiff::BeforeKey(RootKey root, std::string_view path) {
  key_ = index_.KeyNode(root, path, Make::Yes, kBeforeHas);
  index_.Nodes()[key_].flags |= kBeforeNamed;
}

void CaptureDiff::BeforeValue(std::string_view name, const std::optional<StoredDigest>& stored) {
  if (key_ == kNone) return;
  CaptureIndex::Value& value = index_.Values()[index_.ValueOf(key_, name, Make::Yes)];
  // A name BEFORE gives twice holds what its last line says.
  value.flags |= kInBefore;
  if (stored) {
    value.flags |= kDigestKnown;
    value.Keep(*stored);
  } else {
    value.flags &= ~kDigestKnown;
  }
}

void CaptureDiff::BeforeKeyLeftOut(RootKey root, std::string_view path) {
  // A root is never deleted: nothing to mark.
  if (path.empty()) return;
  (void)index_.KeyNode(root, path, Make::Yes, kHoldsLeftOut);
}

CaptureDiff::KeyState CaptureDiff::AfterKey(RootKey root, std::string_view path) {
  key_ = index_.KeyNode(root, path, Make::Yes, kAfterHas);
  CaptureIndex::Node& node = index_.Nodes()[key_];
  node.flags |= kAfterNamed;
  // A root is in every state.
  return (node.flags & kBeforeHas) != 0 || node.parent == kNone ? KeyState::Existing
                                                                : KeyState::New;
}

bool CaptureDiff::AfterValue(std::string_view name, const std::optional<StoredDigest>& stored) {
  if (key_ == kNone) return true;
  CaptureIndex::Value& value = index_.Values()[index_.ValueOf(key_, name, Make::Yes)];
  if ((value.flags & kInBefore) == 0) {
    value.flags |= kAdded | kSeen | kWritten;
    return true;
  }
  value.flags |= kSeen;
  const bool same = stored && (value.flags & kDigestKnown) != 0 && value.Holds(*stored);
  // Once a line of the value was written, every later one is, so that the
  // last line decides what the value holds, as it does on import.
  if (same && (value.flags & kWritten) == 0) return false;
  if (!same) value.flags |= kChanged;
  value.flags |= kWritten;
  return true;
}

void CaptureDiff::Settle() {
  if (settled_) return;
  settled_ = true;
  // A parent comes before its children, so its flags are final when they
  // are read. `below_named` marks a key below a named key that is no root.
  CaptureIndex::NodeTable& nodes = index_.Nodes();
  std::vector<bool> below_named(nodes.size(), false);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    CaptureIndex::Node& node = nodes[i];
    if (node.parent == kNone) continue;
    const CaptureIndex::Node& parent = nodes[node.parent];
    below_named[i] = parent.parent != kNone &&
                     (below_named[node.parent] || (parent.flags & (kBeforeNamed | kAfterNamed)));
    if (below_named[i] || (node.flags & (kBeforeNamed | kAfterNamed)) != 0) node.flags |= kKnown;
  }
}

bool CaptureDiff::Deleted(std::uint32_t node) const {
  const std::uint32_t flags = index_.Nodes()[node].flags;
  return (flags & (kBeforeHas | kAfterHas | kKnown | kHoldsLeftOut)) == (kBeforeHas | kKnown);
}

bool CaptureDiff::Emptied(std::uint32_t node) const {
  const std::uint32_t flags = index_.Nodes()[node].flags;
  return (flags & (kBeforeHas | kAfterHas | kKnown | kHoldsLeftOut)) ==
         (kBeforeHas | kKnown | kHoldsLeftOut);
}

bool CaptureDiff::Created(std::uint32_t node) const {
  const std::uint32_t flags = index_.Nodes()[node].flags;
  return (flags & (kBeforeHas | kAfterHas | kKnown)) == (kAfterHas | kKnown);
}

void CaptureDiff::WriteDeletions(const RunContext& run, ScriptStream& out) {
  Settle();
  KeyTokens tokens(index_, run, root_spellings_);
  std::string name;
  // What the install deletes of BEFORE, for the warning below.
  std::size_t before_values = 0;
  std::size_t deleted_values = 0;
  for (const CaptureIndex::Value& value : index_.Values()) {
    if ((value.flags & kInBefore) == 0) continue;
    ++before_values;
    if ((value.flags & kSeen) != 0) continue;
    if (Deleted(value.node)) ++deleted_values;
    // A key AFTER does not name either goes whole, or is emptied, or AFTER
    // holds only keys below it and tells nothing of its values.
    if ((index_.Nodes()[value.node].flags & kAfterNamed) == 0 && !Emptied(value.node)) continue;
    ++deleted_values;
    tokens.Take(value.node);
    name.assign(1, '"');
    AppendEscapedRegistryName(index_.Spelling(value), run.text, name);
    name += '"';
    DeleteValueLine(out, tokens.Root(), tokens.Key(), QName{name});
  }
  std::size_t before_keys = 0;
  std::size_t deleted_keys = 0;
  const CaptureIndex::NodeTable& nodes = index_.Nodes();
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if ((nodes[i].flags & kBeforeNamed) != 0) {
      ++before_keys;
      if (Deleted(i)) ++deleted_keys;
    }
    if (!Deleted(i) || Deleted(nodes[i].parent)) continue;
    tokens.Take(i);
    DeleteKeyLine(out, tokens.Root(), tokens.Key());
  }
  // A source that is not the whole of what was exported (one root of
  // several, a file cut short that still ends in a line end) shows so.
  if (deleted_keys * 2 > before_keys || deleted_values * 2 > before_values) {
    run.messages.Warning(
        "-diff deletes " + std::to_string(deleted_keys) + " of the " + std::to_string(before_keys) +
        " keys and " + std::to_string(deleted_values) + " of the " + std::to_string(before_values) +
        " values of BEFORE: is the source an export of the same keys?");
  }
}

void CaptureDiff::WriteRemovals(const RunContext& run, ScriptStream& out) {
  Settle();
  KeyTokens tokens(index_, run, root_spellings_);
  std::string name;
  for (const CaptureIndex::Value& value : index_.Values()) {
    if ((value.flags & kAdded) == 0) continue;
    tokens.Take(value.node);
    name.clear();
    AppendEscapedRegistryName(index_.Spelling(value), run.text, name);
    UninstallValueLine(out, tokens.Root(), tokens.Key(), Name{name});
  }
  // The created keys, the last made first: a node is always made after its
  // parent, so every key comes before its parents, and no list of children
  // is needed beside the index.
  const CaptureIndex::NodeTable& nodes = index_.Nodes();
  for (std::size_t i = nodes.size(); i-- > CaptureIndex::kRootCount;) {
    const auto node = static_cast<std::uint32_t>(i);
    if (!Created(node)) continue;
    tokens.Take(node);
    UninstallKeyLine(out, tokens.Root(), tokens.Key());
  }
}

CaptureDiff::Restore CaptureDiff::RestoreKey(RootKey root, std::string_view path) {
  Settle();
  key_ = index_.KeyNode(root, path, Make::No);
  if (key_ == kNone) return Restore::Nothing;
  if (Deleted(key_)) return Restore::Everything;
  return (index_.Nodes()[key_].flags & kAfterNamed) != 0 || Emptied(key_) ? Restore::ChangedValues
                                                                          : Restore::Nothing;
}

bool CaptureDiff::RestoresValue(std::string_view name) {
  if (key_ == kNone) return false;
  const std::uint32_t found = index_.ValueOf(key_, name, Make::No);
  if (found == kNone) return false;
  const std::uint32_t flags = index_.Values()[found].flags;
  return (flags & kInBefore) != 0 && ((flags & kSeen) == 0 || (flags & kChanged) != 0);
}

}  // namespace kalvoren
