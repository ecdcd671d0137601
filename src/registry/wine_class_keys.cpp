/*
 * Compares key paths part by part and merges two sorted key lists into one registry.
 * MergeClassKeys walks both lists in step, with CompareKeyPaths choosing the key to write next,
 * and treats the values of a key that both lists hold the same way. Both lists must already be in
 * the order of these comparisons, or a key they share is not met in both at once.
 */
#include "registry/wine_class_keys.h"

#include "base/ascii_case.h"

namespace kalvoren {
namespace {

std::string_view FirstPart(std::string_view path) {
  return path.substr(0, path.find('\\'));
}

std::string_view AfterFirstPart(std::string_view path) {
  const std::size_t slash = path.find('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
}

void Put(MemoryRegistry& registry, RootKey root, const std::string& path, const ClassValue& value) {
  registry.SetValue(root, path, value.name, value.type, value.data, value.stored);
}

}  // namespace

bool SameKeyPath(std::string_view a, std::string_view b) {
  return EqualAsciiIgnoringCase(a, b);
}

// Comparing the paths as whole strings would give another order, since a space sorts below the
// backslash: "a b" would come before "a\c", though the part "a" comes before "a b".
int CompareKeyPaths(std::string_view a, std::string_view b) {
  while (true) {
    if (a.empty() || b.empty()) return a.empty() ? (b.empty() ? 0 : -1) : 1;
    if (const int parts = CompareAsciiIgnoringCase(FirstPart(a), FirstPart(b)); parts != 0)
      return parts;
    const bool a_ends = a.find('\\') == std::string_view::npos;
    const bool b_ends = b.find('\\') == std::string_view::npos;
    // The parts so far are equal, so the path that ends here is the parent and goes first: "a"
    // before "a\b".
    if (a_ends || b_ends) return a_ends ? (b_ends ? 0 : -1) : 1;
    a = AfterFirstPart(a);
    b = AfterFirstPart(b);
  }
}

std::optional<std::string_view> PathBelow(std::string_view path, std::string_view base) {
  if (base.empty()) return path;
  if (path.size() < base.size() || !SameKeyPath(path.substr(0, base.size()), base)) {
    return std::nullopt;
  }
  if (path.size() == base.size()) return std::string_view();
  // The match must end where a part ends: "Software\ClassesX" begins with "Software\Classes" but
  // is not below it.
  if (path[base.size()] != '\\') return std::nullopt;
  return path.substr(base.size() + 1);
}

KeyOpenFailure UnopenableFailure(UnopenableName why) {
  if (why == UnopenableName::HoldsNul) {
    return {"its name holds a NUL character, which ends a name for the registry functions", false};
  }
  // Spelled with "?", the name opens no key.
  return {"the key does not exist", true};
}

void MergeClassKeys(MemoryRegistry& registry, RootKey root, const ClassKeys& machine,
                    const ClassKeys& user) {
  auto m = machine.begin();
  auto u = user.begin();
  while (m != machine.end() || u != user.end()) {
    // A list that has run out counts as the later one, so the rest of the other is copied.
    const int order = m == machine.end() ? 1
                      : u == user.end()  ? -1
                                         : CompareKeyPaths(m->path, u->path);
    const ClassKey& key = order <= 0 ? *m : *u;
    registry.CreateKey(root, key.path);
    if (!key.unopenable.empty()) registry.MarkUnopenable(root, key.unopenable, key.why_unopenable);
    if (order != 0) {
      for (const ClassValue& value : key.values) Put(registry, root, key.path, value);
    } else {
      // Both have the key: the two sorted value lists are merged, the user's
      // value standing in for the machine's one of the same name.
      auto mv = m->values.begin();
      auto uv = u->values.begin();
      while (mv != m->values.end() || uv != u->values.end()) {
        const int names = mv == m->values.end()   ? 1
                          : uv == u->values.end() ? -1
                                                  : CompareAsciiIgnoringCase(mv->name, uv->name);
        // With A and C from the machine and B and C from the user, this puts A, B and the user's
        // C; equal names advance both lists, which drops the machine's C.
        Put(registry, root, key.path, names < 0 ? *mv : *uv);
        if (names <= 0) ++mv;
        if (names >= 0) ++uv;
      }
    }
    if (order <= 0) ++m;
    if (order >= 0) ++u;
  }
}

}  // namespace kalvoren
