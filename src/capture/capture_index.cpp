// The diff's index on the key tree: the seven roots first, as nodes 0 to 6,
// and keys split at single backslashes.
#include "capture/capture_index.h"

#include <array>

#include "script/text_search.h"

namespace kalvoren {
namespace {

constexpr std::array<RootKey, CaptureIndex::kRootCount> kRoots{
    RootKey::ClassesRoot,   RootKey::CurrentUser, RootKey::LocalMachine,   RootKey::Users,
    RootKey::CurrentConfig, RootKey::DynData,     RootKey::PerformanceData};

}  // namespace

CaptureIndex::CaptureIndex(TextEncoding encoding) : tree_(encoding, "Diff index too large") {
  for (std::size_t i = 0; i < kRootCount; ++i) (void)tree_.AddRoot({});
}

std::uint32_t CaptureIndex::Root(RootKey root) const {
  for (std::uint32_t i = 0; i < kRootCount; ++i) {
    if (kRoots[i] == root) return i;
  }
  return 0;
}

RootKey CaptureIndex::RootOf(std::uint32_t node) const {
  return kRoots[tree_.RootOf(node)];
}

std::uint32_t CaptureIndex::KeyNode(RootKey root, std::string_view path, Make make,
                                    std::uint32_t flags_on_way) {
  const TextEncoding encoding = tree_.Encoding();
  const auto next_backslash = [encoding](std::string_view key, std::size_t from) {
    std::size_t at = from;
    while (at < key.size() && key[at] != '\\') at += CharacterLength(key, at, encoding);
    return Tree::Separator{at, at < key.size() ? std::size_t{1} : std::size_t{0}};
  };
  NodeTable& nodes = tree_.Nodes();
  return tree_.KeyNode(Root(root), path, make, next_backslash,
                       [&](std::uint32_t node) { nodes[node].flags |= flags_on_way; });
}

}  // namespace kalvoren
