#include "registry/wine_prefix_registry.h"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "registry/wine_class_keys.h"
#include "registry/wine_prefix_file.h"
#include "registry/wine_registry_file.h"
#include "registry/wine_registry_text.h"

namespace kalvoren {
namespace {

constexpr std::string_view kClasses = R"(Software\Classes)";
constexpr std::string_view kLinkValue = "SymbolicLinkValue";
constexpr auto kLinkType = static_cast<std::uint32_t>(ValueType::Link);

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

  bool Key(std::string_view path, std::string_view unopenable, UnopenableName why) override {
    paths_.clear();
    for (const Destination& destination : destinations_) {
      paths_.push_back({destination.root, Join(destination.base, path)});
      registry_.CreateKey(destination.root, paths_.back().path);
      if (!unopenable.empty()) {
        registry_.MarkUnopenable(destination.root, Join(destination.base, unopenable),
                                 UnopenableFailure(why));
      }
    }
    key_ = path;
    is_link_ = false;
    class_key_ = nullptr;
    if (classes_ != nullptr) {
      if (const auto below = PathBelow(path, kClasses)) {
        const auto unopenable_below = PathBelow(unopenable, kClasses);
        classes_->push_back(ClassKey{std::string(*below),
                                     {},
                                     std::string(unopenable_below.value_or("")),
                                     UnopenableFailure(why)});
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

  bool Key(std::string_view path, std::string_view, UnopenableName) override {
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

// Reads one file into the registry. A file that cannot be read whole leaves
// its destinations with what it gave, and is a problem.
void LoadFile(FileSystem& files, MemoryRegistry& registry, const std::string& path,
              Destination destination, UsersKey users_key, ClassKeys* classes,
              TextEncoding encoding, std::vector<PrefixFileProblem>& problems) {
  LoadSink sink(registry, {std::move(destination)}, users_key, classes, encoding);
  if (std::optional<std::string> reason = ReadPrefixFile(files, path, sink, encoding)) {
    problems.push_back({path, std::move(*reason)});
    return;
  }
  // Links are rare (one in a fresh prefix): their targets are copied in a
  // second reading that passes over the values of every other key.
  if (!sink.links().empty()) {
    LinkSink links(registry, sink.destinations(), sink.links());
    if (std::optional<std::string> reason = ReadPrefixFile(files, path, links, encoding)) {
      problems.push_back({path, std::move(*reason)});
    }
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
                                                       TextEncoding text,
                                                       std::vector<PrefixFileProblem>* problems) {
  auto registry = std::make_unique<MemoryRegistry>(text);
  std::vector<PrefixFileProblem> found;
  ClassKeys machine_classes;
  ClassKeys user_classes;
  LoadFile(files, *registry, prefix + "/system.reg", {RootKey::LocalMachine, ""}, UsersKey::None,
           &machine_classes, text, found);
  // HKEY_USERS lists .Default before the user's key, as Wine sorts them.
  registry->CreateKey(RootKey::Users, ".Default");
  LoadFile(files, *registry, prefix + "/userdef.reg", {RootKey::Users, ".Default"}, UsersKey::None,
           nullptr, text, found);
  LoadFile(files, *registry, prefix + "/user.reg", {RootKey::CurrentUser, ""}, UsersKey::FromHeader,
           &user_classes, text, found);
  MergeClassKeys(*registry, RootKey::ClassesRoot, machine_classes, user_classes);
  // A key that is missing may be one the file could not give: the error
  // for it names the files its root comes from.
  const auto note = [&found](std::initializer_list<std::string_view> names) {
    std::string note_text;
    for (const PrefixFileProblem& problem : found) {
      for (const std::string_view name : names) {
        if (!problem.file.ends_with(name)) continue;
        note_text += note_text.empty() ? " (" : "; ";
        note_text += "the Wine prefix's registry file \"" + problem.file +
                     "\" could not be read: " + problem.reason;
      }
    }
    if (!note_text.empty()) note_text += ')';
    return note_text;
  };
  registry->SetMissingKeyNote(RootKey::LocalMachine, note({"/system.reg"}));
  registry->SetMissingKeyNote(RootKey::CurrentUser, note({"/user.reg"}));
  registry->SetMissingKeyNote(RootKey::Users, note({"/userdef.reg", "/user.reg"}));
  registry->SetMissingKeyNote(RootKey::ClassesRoot, note({"/system.reg", "/user.reg"}));
  if (problems != nullptr) problems->insert(problems->end(), found.begin(), found.end());
  return registry;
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
