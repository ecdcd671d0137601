#include "registry/wine_prefix_registry.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/conversion_error.h"
#include "platform/file_system.h"
#include "registry/wine_class_keys.h"
#include "registry/wine_registry_file.h"
#include "registry/wine_registry_text.h"

namespace kalvoren {
namespace {

constexpr std::string_view kClasses = R"(Software\Classes)";
constexpr std::string_view kLinkValue = "SymbolicLinkValue";
constexpr auto kLinkType = static_cast<std::uint32_t>(ValueType::Link);

std::optional<std::string> ReadWholeFile(FileSystem& files, const std::string& path) {
  const std::unique_ptr<InputFile> file = files.OpenInputFile(path);
  if (!file) return std::nullopt;
  std::string text;
  constexpr std::size_t kChunk = 64 * 1024;
  try {
    for (;;) {
      const std::size_t used = text.size();
      text.resize(used + kChunk);
      const std::size_t done = file->Read(text.data() + used, kChunk);
      text.resize(used + done);
      if (done == 0) return text;
    }
  } catch (const ConversionError&) {
    return std::nullopt;  // unreadable: the file provides no keys
  }
}

std::string Join(std::string_view base, std::string_view path) {
  std::string joined(base);
  if (!base.empty() && !path.empty()) joined += '\\';
  joined += path;
  return joined;
}

// A place where the keys of a file go: a root and a path below it.
struct Destination {
  RootKey root;
  std::string base;
};

// A key at one destination.
struct Place {
  RootKey root;
  std::string path;
};

// A symbolic link key: opening it opens its target, a key of the same file.
struct LinkKey {
  std::string path;    // the link key below the file's base
  std::string target;  // the target below the file's base
};

// Whether a file's keys also go to the key under HKEY_USERS that its header
// names, as those of user.reg do.
enum class UsersKey { None, FromHeader };

// Puts the keys of one file into the registry at each destination, keeps
// the keys below Software\Classes for HKEY_CLASSES_ROOT, and notes links.
class LoadSink : public WineRegistrySink {
 public:
  LoadSink(MemoryRegistry& registry, std::vector<Destination> destinations, UsersKey users_key,
           ClassKeys* classes, TextEncoding text)
      : text_(text),
        registry_(registry),
        destinations_(std::move(destinations)),
        users_key_(users_key),
        classes_(classes) {}

  // The header comes before any key (the reader reports no base after one).
  // user.reg names the user's key there, as
  // "REGISTRY\User\S-1-5-21-0-0-0-1000".
  void RelativeTo(std::string_view base) override {
    if (base.starts_with('\\')) base.remove_prefix(1);
    base_ = base;
    if (users_key_ != UsersKey::FromHeader) return;
    const auto user = PathBelow(base, R"(REGISTRY\User)");
    if (!user || user->empty() || user->find('\\') != std::string_view::npos) return;
    destinations_.push_back(Destination{RootKey::Users, std::string(*user)});
    registry_.CreateKey(RootKey::Users, *user);
  }

  bool Key(std::string_view path, std::string_view unopenable) override {
    paths_.clear();
    for (const Destination& destination : destinations_) {
      paths_.push_back({destination.root, Join(destination.base, path)});
      registry_.CreateKey(destination.root, paths_.back().path);
      if (!unopenable.empty())
        registry_.DenyAccess(destination.root, Join(destination.base, unopenable));
    }
    key_ = path;
    is_link_ = false;
    class_key_ = nullptr;
    if (classes_ != nullptr) {
      if (const auto below = PathBelow(path, kClasses)) {
        const auto unopenable_below = PathBelow(unopenable, kClasses);
        classes_->push_back(
            ClassKey{std::string(*below), {}, std::string(unopenable_below.value_or(""))});
        class_key_ = &classes_->back();
      }
    }
    return true;
  }

  void Link() override { is_link_ = true; }

  void Value(std::string_view name, std::uint32_t type, std::string_view data,
             std::string_view stored) override {
    if (is_link_ && type == kLinkType && SameKeyPath(name, kLinkValue)) {
      std::string target;
      AppendUtf16BytesAsText(text_, data, target);
      if (!target.empty() && target.back() == '\0') target.pop_back();
      // The target is spelled from the top of the registry; only a target in
      // this file's own part of it can be followed.
      std::string_view spelled = target;
      if (spelled.starts_with('\\')) spelled.remove_prefix(1);
      if (const auto below = PathBelow(spelled, base_)) {
        links_.push_back(LinkKey{key_, std::string(*below)});
      }
      return;
    }
    for (const Place& place : paths_) {
      registry_.SetValue(place.root, place.path, name, type, data, stored);
    }
    if (class_key_ != nullptr) {
      class_key_->values.push_back(
          ClassValue{std::string(name), type, std::string(data), std::string(stored)});
    }
  }

  const std::vector<Destination>& destinations() const { return destinations_; }
  const std::vector<LinkKey>& links() const { return links_; }

 private:
  TextEncoding text_;
  MemoryRegistry& registry_;
  std::vector<Destination> destinations_;
  UsersKey users_key_;
  ClassKeys* classes_;
  std::string base_;
  std::vector<Place> paths_;  // the current key at each destination
  std::string key_;
  bool is_link_ = false;
  ClassKey* class_key_ = nullptr;
  std::vector<LinkKey> links_;
};

// Copies the keys of a link's target to the link key itself, at every
// destination, so the link opens what its target holds.
class LinkSink : public WineRegistrySink {
 public:
  LinkSink(MemoryRegistry& registry, const std::vector<Destination>& destinations,
           const std::vector<LinkKey>& links)
      : registry_(registry), destinations_(destinations), links_(links) {}

  void RelativeTo(std::string_view) override {}
  void Link() override {}

  bool Key(std::string_view path, std::string_view) override {
    paths_.clear();
    for (const LinkKey& link : links_) {
      const auto below = PathBelow(path, link.target);
      if (!below) continue;
      for (const Destination& destination : destinations_) {
        paths_.push_back({destination.root, Join(destination.base, Join(link.path, *below))});
        registry_.CreateKey(destination.root, paths_.back().path);
      }
    }
    return !paths_.empty();
  }

  void Value(std::string_view name, std::uint32_t type, std::string_view data,
             std::string_view stored) override {
    for (const Place& place : paths_) {
      registry_.SetValue(place.root, place.path, name, type, data, stored);
    }
  }

 private:
  MemoryRegistry& registry_;
  const std::vector<Destination>& destinations_;
  const std::vector<LinkKey>& links_;
  std::vector<Place> paths_;
};

// Reads one file into the registry. A missing or unreadable file leaves
// its destinations without keys.
void LoadFile(FileSystem& files, MemoryRegistry& registry, const std::string& path,
              Destination destination, UsersKey users_key, ClassKeys* classes,
              TextEncoding encoding) {
  const std::optional<std::string> text = ReadWholeFile(files, path);
  if (!text) return;
  LoadSink sink(registry, {std::move(destination)}, users_key, classes, encoding);
  if (!ReadWineRegistryFile(*text, sink, encoding)) return;
  // Links are rare (one in a fresh prefix): their targets are copied in a
  // second reading that passes over the values of every other key.
  if (!sink.links().empty()) {
    LinkSink links(registry, sink.destinations(), sink.links());
    (void)ReadWineRegistryFile(*text, links, encoding);
  }
}

}  // namespace

std::string WinePrefixCandidate(std::string_view wineprefix, std::string_view home) {
  if (!wineprefix.empty()) return std::string(wineprefix);
  return home.empty() ? std::string("~/.wine") : std::string(home) + "/.wine";
}

std::string FindWinePrefix(FileSystem& files, std::string_view wineprefix, std::string_view home) {
  if (wineprefix.empty() && home.empty()) return std::string();
  const std::string prefix = WinePrefixCandidate(wineprefix, home);
  return files.IsExistingFile(prefix + "/system.reg") ? prefix : std::string();
}

std::unique_ptr<MemoryRegistry> LoadWinePrefixRegistry(FileSystem& files, const std::string& prefix,
                                                       TextEncoding text) {
  auto registry = std::make_unique<MemoryRegistry>(text);
  ClassKeys machine_classes;
  ClassKeys user_classes;
  LoadFile(files, *registry, prefix + "/system.reg", {RootKey::LocalMachine, ""}, UsersKey::None,
           &machine_classes, text);
  // HKEY_USERS lists .Default before the user's key, as Wine sorts them.
  registry->CreateKey(RootKey::Users, ".Default");
  LoadFile(files, *registry, prefix + "/userdef.reg", {RootKey::Users, ".Default"}, UsersKey::None,
           nullptr, text);
  LoadFile(files, *registry, prefix + "/user.reg", {RootKey::CurrentUser, ""}, UsersKey::FromHeader,
           &user_classes, text);
  MergeClassKeys(*registry, RootKey::ClassesRoot, machine_classes, user_classes);
  return registry;
}

namespace {

// Loads the prefix's files on the first accessor asked for.
class LazyPrefixRegistry : public Registry {
 public:
  LazyPrefixRegistry(FileSystem& files, std::string prefix, TextEncoding text)
      : files_(files), prefix_(std::move(prefix)), text_(text) {}

  std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t rights) override {
    if (!loaded_) loaded_ = LoadWinePrefixRegistry(files_, prefix_, text_);
    return loaded_->CreateAccessor(rights);
  }

 private:
  FileSystem& files_;
  std::string prefix_;
  TextEncoding text_;
  std::unique_ptr<MemoryRegistry> loaded_;
};

}  // namespace

std::unique_ptr<Registry> MakeWinePrefixRegistry(FileSystem& files, std::string prefix,
                                                 TextEncoding text) {
  return std::make_unique<LazyPrefixRegistry>(files, std::move(prefix), text);
}

std::string RegistryWindowsFolder(Registry& registry) {
  const std::unique_ptr<RegistryAccessor> accessor = registry.CreateAccessor(kKeyRead);
  if (accessor == nullptr) return std::string();
  accessor->SetRoot(RootKey::LocalMachine);
  if (!accessor->OpenKey(R"(Software\Microsoft\Windows NT\CurrentVersion)")) return std::string();
  try {
    return accessor->ReadString("SystemRoot");
  } catch (const RegistryError&) {
    return std::string();  // stored with a type that holds no text
  }
}

}  // namespace kalvoren
