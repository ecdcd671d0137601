#include "capture/capture_stages.h"

#include "capture/stored_value.h"
#include "script/text_search.h"

namespace kalvoren {

RootKey RootKeyOf(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return RootKey::ClassesRoot;
    case RegRoot::LocalMachine: return RootKey::LocalMachine;
    case RegRoot::CurrentUser: return RootKey::CurrentUser;
    case RegRoot::Users: return RootKey::Users;
    case RegRoot::CurrentConfig: return RootKey::CurrentConfig;
    case RegRoot::DynData: return RootKey::DynData;
  }
  return RootKey::CurrentUser;
}

namespace {

// The path of the key above `path` (segments with single backslashes
// between them): empty for a key right below its root.
std::string_view ParentPath(std::string_view path, TextEncoding encoding) {
  std::size_t last_separator = 0;
  for (std::size_t at = 0; at < path.size();) {
    if (path[at] == '\\') {
      last_separator = at;
      ++at;
    } else {
      at += CharacterLength(path, at, encoding);
    }
  }
  return path.substr(0, last_separator);
}

}  // namespace

void KeyFilterStage::BeginKey(const RegKey& key, LineLoss loss) {
  const RootKey root = RootKeyOf(key.root);
  passing_ = !filter_.Excludes(root, key.path);
  if (passing_) {
    next_.BeginKey(key, loss);
    return;
  }
  if (left_out_into_ == nullptr) return;
  if (filter_.ClosedBelow() && top_root_ == root && key.path.size() > top_.size() &&
      key.path[top_.size()] == '\\' && key.path.starts_with(top_)) {
    return;
  }
  // The keys above the top of the left-out tree are marked; a file need not
  // name that top itself.
  std::string_view top = key.path;
  std::string_view parent = ParentPath(top, encoding_);
  while (!parent.empty() && filter_.Excludes(root, parent)) {
    top = parent;
    parent = ParentPath(parent, encoding_);
  }
  if (!parent.empty()) left_out_into_->BeforeKeyLeftOut(root, parent);
  top_root_ = root;
  top_.assign(top);
}

void KeyFilterStage::Value(const RegValue& value, LineLoss loss) {
  if (passing_) next_.Value(value, loss);
}

void KeyFilterStage::EndKey() {
  if (passing_) next_.EndKey();
  passing_ = false;
}

void KeyFilterStage::DeleteKey(const RegKey& key, LineLoss loss) {
  if (!filter_.Excludes(RootKeyOf(key.root), key.path)) next_.DeleteKey(key, loss);
}

void KeyFilterStage::RefuseKey(std::string_view line_name, KeyRefusal why) {
  next_.RefuseKey(line_name, why);
}

void StoredName(const RegValue& value, TextEncoding encoding, std::string& name) {
  name.clear();
  AppendRegTextCharacters(value.name, encoding, name);
}

// A line that lost a character to the code page may have held another
// character than the one it shows: its digest is not known.
namespace {
std::optional<StoredDigest> DigestOf(const RegValue& value, DataText typed_text,
                                     TextEncoding encoding, bool lost) {
  if (lost) return std::nullopt;
  return StoredDigestOf(value, typed_text, encoding);
}
}  // namespace

void BeforeIndexer::BeginKey(const RegKey& key, LineLoss loss) {
  diff_.BeforeKey(RootKeyOf(key.root), key.path);
  in_key_ = true;
  key_lost_ = loss == LineLoss::Lost;
}

void BeforeIndexer::RefuseKey(std::string_view line_name, KeyRefusal why) {
  in_key_ = false;
  messages_.Warning(lead_ + KeyRefusalWarning(line_name, why));
  damage_.KeyRefused(line_name, why);
}

void BeforeIndexer::Value(const RegValue& value, LineLoss loss) {
  if (!in_key_) return;
  if (value.kind == RegValueKind::Delete) {
    ++passed_.deletions;
    return;
  }
  StoredName(value, encoding_, name_);
  diff_.BeforeValue(name_,
                    DigestOf(value, typed_text_, encoding_, key_lost_ || loss == LineLoss::Lost));
}

void AfterDiffStage::BeginKey(const RegKey& key, LineLoss loss) {
  new_key_ = diff_.AfterKey(RootKeyOf(key.root), key.path) == CaptureDiff::KeyState::New;
  in_key_ = true;
  handed_on_ = false;
  root_ = key.root;
  path_.assign(key.path);
  key_loss_ = loss;
}

void AfterDiffStage::HandOnKey() {
  if (handed_on_) return;
  handed_on_ = true;
  next_.BeginKey(RegKey{root_, path_}, key_loss_);
}

void AfterDiffStage::Value(const RegValue& value, LineLoss loss) {
  if (!in_key_) return;
  if (value.kind == RegValueKind::Delete) {
    ++passed_.deletions;
    return;
  }
  StoredName(value, encoding_, name_);
  const bool lost = key_loss_ == LineLoss::Lost || loss == LineLoss::Lost;
  if (!diff_.AfterValue(name_, DigestOf(value, typed_text_, encoding_, lost))) return;
  HandOnKey();
  next_.Value(value, loss);
}

void AfterDiffStage::EndKey() {
  if (!in_key_) return;
  in_key_ = false;
  if (!handed_on_ && !new_key_) return;
  HandOnKey();
  next_.EndKey();
}

void AfterDiffStage::RefuseKey(std::string_view line_name, KeyRefusal why) {
  in_key_ = false;
  damage_.KeyRefused(line_name, why);
  next_.RefuseKey(line_name, why);
}

void RestoreStage::BeginKey(const RegKey& key, LineLoss loss) {
  restore_ = diff_.RestoreKey(RootKeyOf(key.root), key.path);
  handed_on_ = false;
  root_ = key.root;
  path_.assign(key.path);
  key_loss_ = loss;
  // A deleted key comes back whole, empty ones too.
  if (restore_ == CaptureDiff::Restore::Everything) {
    handed_on_ = true;
    next_.BeginKey(key, loss);
  }
}

void RestoreStage::Value(const RegValue& value, LineLoss loss) {
  if (restore_ == CaptureDiff::Restore::Nothing || value.kind == RegValueKind::Delete) return;
  if (restore_ == CaptureDiff::Restore::ChangedValues) {
    StoredName(value, encoding_, name_);
    if (!diff_.RestoresValue(name_)) return;
    if (!handed_on_) {
      handed_on_ = true;
      next_.BeginKey(RegKey{root_, path_}, key_loss_);
    }
  }
  next_.Value(value, loss);
}

void RestoreStage::EndKey() {
  if (handed_on_) next_.EndKey();
  handed_on_ = false;
  restore_ = CaptureDiff::Restore::Nothing;
}

void WritePassedOverWarning(MessageStream& messages, std::string_view role,
                            const PassedOver& passed) {
  if (passed.deletions == 0) return;
  std::string message = std::to_string(passed.deletions);
  message += passed.deletions == 1 ? " deletion line of " : " deletion lines of ";
  message += role;
  message += passed.deletions == 1 ? " counts" : " count";
  message += " for nothing: -diff compares the keys and values each file names";
  messages.Warning(message);
}

}  // namespace kalvoren
