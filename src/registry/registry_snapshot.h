// A snapshot of registry keys as a REG file, for option -capture: the keys
// watched, walked below their roots, written as the registry editor's
// UTF-16 export writes them, so that the diff reads the snapshot as it
// reads an export. Every value keeps its type and stored bytes: strings of
// printable ASCII between quotes, four-byte DWORDs as dword:, everything
// else as hex(n): lists of the stored bytes. Subkeys come in the order of
// their names without regard to case, as an export lists them. The
// registry is read with its names in UTF-8, so no name loses a character.
// For a script in the code page, a key whose name the code page cannot
// spell is left out with everything below it, and so is a value whose name
// it cannot spell: an installer in the code page could only write them
// under another name ("?" in place of each such character), and their
// state could not be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace kalvoren {

// A key to watch: a root and the path below it ("" for the whole root), in
// UTF-8.
struct WatchedKey {
  RootKey root = RootKey::LocalMachine;
  std::string path;
};

struct SnapshotCounts {
  std::size_t keys = 0;
  std::size_t values = 0;
  // Keys that could not be opened or listed, and values that could not be
  // read, by name ("HKEY_LOCAL_MACHINE\path", "... value NAME").
  std::vector<std::string> unreadable;
  // Keys and values left out because the script's text cannot spell their
  // names, by name as above in UTF-8.
  std::vector<std::string> unspellable;
};

// Writes the header and then each watched key with everything below it; a
// watched key that does not exist writes nothing. `rights` are the access
// rights each key is opened with (the view: kKeyWow64_64Key for the 64-bit
// one); `names` is the text the script is written in. False when the sink
// failed.
[[nodiscard]] bool WriteRegistrySnapshot(Registry& registry, std::span<const WatchedKey> keys,
                                         std::uint32_t rights, TextEncoding names, ByteSink& sink,
                                         SnapshotCounts& counts);

}  // namespace kalvoren
