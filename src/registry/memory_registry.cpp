#include "registry/memory_registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/ascii_case.h"
#include "platform/value_query_accessor.h"

namespace kalvoren {
namespace {

struct Value {
  std::string name;
  std::uint32_t type = 0;
  std::string data;
  std::string stored;  // a text type's UTF-16LE; empty for other types (then `data`)
};

// Children and values keep their insertion order, which is the order they
// are enumerated in. Children are held by pointer so that an open key stays
// valid while keys are added around it.
struct Node {
  std::string name;
  std::vector<std::unique_ptr<Node>> children;
  std::vector<Value> values;
  std::uint32_t granted = ~std::uint32_t{0};     // rights an open may ask for
  std::unique_ptr<KeyOpenFailure> unopenable;    // why no open succeeds, beyond the rights
  std::unordered_map<std::string, Node*> index;  // folded name to child, for many children

  static constexpr std::size_t kIndexedChildren = 16;
  static std::string FoldedAscii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = static_cast<char>(AsciiUpper(c));
    return folded;
  }

  Node* Child(std::string_view child_name) {
    // Loaders add keys in sorted order, parents first, so the child asked
    // for is most often the one added last; this keeps loading linear.
    if (!children.empty() && EqualAsciiIgnoringCase(children.back()->name, child_name)) {
      return children.back().get();
    }
    if (children.size() < kIndexedChildren) {
      for (const auto& child : children) {
        if (EqualAsciiIgnoringCase(child->name, child_name)) return child.get();
      }
      return nullptr;
    }
    // A key with many children finds them by folded name, so that a walk
    // that opens each child in turn stays linear. Children are only ever
    // appended, so the index catches up with the ones added since.
    for (std::size_t i = index.size(); i < children.size(); ++i) {
      (void)index.try_emplace(FoldedAscii(children[i]->name), children[i].get());
    }
    const auto found = index.find(FoldedAscii(child_name));
    return found != index.end() ? found->second : nullptr;
  }
  Value* FindValue(std::string_view value_name) {
    for (Value& value : values) {
      if (EqualAsciiIgnoringCase(value.name, value_name)) return &value;
    }
    return nullptr;
  }
};

// Calls `visit` with each part of a backslash-separated path, empty parts
// included; stops early when `visit` returns false.
template <typename Visit>
bool ForEachPart(std::string_view path, Visit visit) {
  while (true) {
    const std::size_t slash = path.find('\\');
    if (!visit(path.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// The seven roots and everything below them.
struct Tree {
  std::array<Node, 7> roots;
  bool refuse_accessors = false;
  TextEncoding text = TextEncoding::Ansi;
  std::array<std::string, 7> missing_key_notes;  // by root, as `roots`

  static std::size_t Index(RootKey root) {
    return static_cast<std::uint32_t>(root) - static_cast<std::uint32_t>(RootKey::ClassesRoot);
  }
  Node& Root(RootKey root) { return roots.at(Index(root)); }

  // Empty parts are passed over, so "A\\B", "A\\\\B" and "A\\B\\" name the
  // same key to the filling methods.
  Node& Create(RootKey root, std::string_view path) {
    Node* node = &Root(root);
    (void)ForEachPart(path, [&](std::string_view part) {
      if (part.empty()) return true;
      Node* child = node->Child(part);
      if (child == nullptr) {
        node->children.push_back(std::make_unique<Node>());
        child = node->children.back().get();
        child->name = std::string(part);
      }
      node = child;
      return true;
    });
    return *node;
  }

  // The key named by `path` below `root` as RegOpenKeyExA finds it: an
  // empty path is the root itself; empty parts inside or at the end of the
  // path are passed over, but a path that still begins with a backslash
  // names nothing.
  Node* Find(RootKey root, std::string_view path) {
    if (!path.empty() && path.front() == '\\') return nullptr;
    Node* node = &Root(root);
    const bool found = ForEachPart(path, [&](std::string_view part) {
      if (!part.empty()) node = node->Child(part);
      return node != nullptr;
    });
    return found ? node : nullptr;
  }
};

class MemoryAccessor : public ValueQueryAccessor {
 public:
  MemoryAccessor(Tree& registry, std::uint32_t rights) : registry_(registry), rights_(rights) {}

  void SetRoot(RootKey root) override { root_ = root; }

  bool OpenKey(std::string_view path) override {
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    key_ = registry_.Find(root_, path);
    failure_ = {};
    if (key_ == nullptr) {
      failure_.reason =
          "the key does not exist" + registry_.missing_key_notes.at(Tree::Index(root_));
    } else if ((rights_ & ~key_->granted) != 0) {
      if (key_->unopenable) {
        failure_ = *key_->unopenable;
      } else {
        failure_.reason = "access denied";
      }
      key_ = nullptr;
    }
    return key_ != nullptr;
  }

  KeyOpenFailure LastOpenFailure() const override { return failure_; }

  KeyInfo GetKeyInfo() override {
    KeyInfo info;
    if (key_ == nullptr) return info;
    info.subkeys = static_cast<std::uint32_t>(key_->children.size());
    info.values = static_cast<std::uint32_t>(key_->values.size());
    for (const auto& child : key_->children) {
      info.longest_subkey_name =
          std::max(info.longest_subkey_name, static_cast<std::uint32_t>(child->name.size()));
    }
    for (const Value& value : key_->values) {
      info.longest_value_name =
          std::max(info.longest_value_name, static_cast<std::uint32_t>(value.name.size()));
    }
    return info;
  }

  std::vector<std::string> GetValueNames() override {
    std::vector<std::string> names;
    if (key_ == nullptr) return names;
    names.reserve(key_->values.size());
    for (const Value& value : key_->values) names.push_back(value.name);
    return names;
  }

  std::vector<std::string> GetKeyNames() override {
    std::vector<std::string> names;
    if (key_ == nullptr) return names;
    names.reserve(key_->children.size());
    for (const auto& child : key_->children) names.push_back(child->name);
    return names;
  }

 protected:
  QueryResult QueryValue(std::string_view name, unsigned char* buffer,
                         std::uint32_t capacity) override {
    QueryResult result;
    const Value* value = key_ != nullptr ? key_->FindValue(name) : nullptr;
    if (value == nullptr) return result;
    result.type = value->type;
    result.size = static_cast<std::uint32_t>(value->data.size());
    if (buffer != nullptr && value->data.size() > capacity) {
      result.status = QueryStatus::MoreData;
      return result;
    }
    if (buffer != nullptr && !value->data.empty()) {
      std::memcpy(buffer, value->data.data(), value->data.size());
    }
    result.status = QueryStatus::Ok;
    return result;
  }

  std::optional<std::uint32_t> QueryStoredValue(std::string_view name,
                                                std::vector<unsigned char>& stored) override {
    const Value* value = key_ != nullptr ? key_->FindValue(name) : nullptr;
    if (value == nullptr) return std::nullopt;
    const std::string& bytes = IsStoredAsText(value->type) ? value->stored : value->data;
    stored.assign(bytes.begin(), bytes.end());
    return value->type;
  }

  ListStatus ListValue(std::uint32_t index, std::string& name, std::uint32_t& type,
                       std::vector<unsigned char>& data,
                       std::vector<unsigned char>& stored) override {
    if (key_ == nullptr || index >= key_->values.size()) return ListStatus::End;
    const Value& value = key_->values[index];
    name = value.name;
    type = value.type;
    data.assign(value.data.begin(), value.data.end());
    if (IsStoredAsText(type)) stored.assign(value.stored.begin(), value.stored.end());
    return ListStatus::Listed;
  }

 private:
  Tree& registry_;
  std::uint32_t rights_;
  RootKey root_ = RootKey::ClassesRoot;
  Node* key_ = nullptr;
  KeyOpenFailure failure_;
};

}  // namespace

struct MemoryRegistry::Impl : Tree {};

MemoryRegistry::MemoryRegistry(TextEncoding text) : impl_(std::make_unique<Impl>()) {
  impl_->text = text;
}
MemoryRegistry::~MemoryRegistry() = default;

void MemoryRegistry::CreateKey(RootKey root, std::string_view path) {
  (void)impl_->Create(root, path);
}

void MemoryRegistry::SetValue(RootKey root, std::string_view path, std::string_view name,
                              std::uint32_t type, std::string_view data) {
  std::string stored;
  if (IsStoredAsText(type)) {
    std::u16string units;
    if (impl_->text == TextEncoding::Utf8) {
      units = Utf8ToUtf16(data);
    } else {
      AppendAnsiAsUtf16(data, units);
    }
    if (!data.empty() && data.back() != '\0') units.push_back(u'\0');
    for (const char16_t unit : units) {
      stored += static_cast<char>(unit & 0xFF);
      stored += static_cast<char>(unit >> 8);
    }
  }
  SetValue(root, path, name, type, data, stored);
}

void MemoryRegistry::SetValue(RootKey root, std::string_view path, std::string_view name,
                              std::uint32_t type, std::string_view data, std::string_view stored) {
  Node& key = impl_->Create(root, path);
  Value* value = key.FindValue(name);
  if (value == nullptr) {
    key.values.push_back(Value{std::string(name), type, std::string(), std::string()});
    value = &key.values.back();
  }
  value->type = type;
  value->data.assign(data);
  value->stored.assign(stored);
}

void MemoryRegistry::SetString(RootKey root, std::string_view path, std::string_view name,
                               std::string_view text, ValueType type) {
  std::string data(text);
  data += '\0';
  SetValue(root, path, name, static_cast<std::uint32_t>(type), data);
}

void MemoryRegistry::SetDword(RootKey root, std::string_view path, std::string_view name,
                              std::uint32_t number) {
  const char bytes[4] = {static_cast<char>(number & 0xFF), static_cast<char>(number >> 8 & 0xFF),
                         static_cast<char>(number >> 16 & 0xFF),
                         static_cast<char>(number >> 24 & 0xFF)};
  SetValue(root, path, name, static_cast<std::uint32_t>(ValueType::Dword),
           std::string_view(bytes, sizeof bytes));
}

void MemoryRegistry::DenyAccess(RootKey root, std::string_view path) {
  GrantOnly(root, path, 0);
}

void MemoryRegistry::MarkUnopenable(RootKey root, std::string_view path, KeyOpenFailure failure) {
  Node& node = impl_->Create(root, path);
  node.granted = 0;
  node.unopenable = std::make_unique<KeyOpenFailure>(std::move(failure));
}

void MemoryRegistry::SetMissingKeyNote(RootKey root, std::string note) {
  impl_->missing_key_notes.at(Tree::Index(root)) = std::move(note);
}

void MemoryRegistry::GrantOnly(RootKey root, std::string_view path, std::uint32_t rights) {
  impl_->Create(root, path).granted = rights;
}

void MemoryRegistry::RefuseAccessors(bool refuse) {
  impl_->refuse_accessors = refuse;
}

std::unique_ptr<RegistryAccessor> MemoryRegistry::CreateAccessor(std::uint32_t rights) {
  if (impl_->refuse_accessors) return nullptr;
  return std::make_unique<MemoryAccessor>(*impl_, rights);
}

}  // namespace kalvoren
