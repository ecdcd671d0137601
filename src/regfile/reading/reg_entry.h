// What the REG reader hands the converter: the keys and values of a REG file
// as the registry editor's import reads them, each already checked, and the
// words for a key line it refused. Views are valid only during the call
// that hands them over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvoren {

// The roots the registry editor imports into, which it knows by their long
// names only.
enum class RegRoot { ClassesRoot, LocalMachine, CurrentUser, Users, CurrentConfig, DynData };

// "HKEY_CLASSES_ROOT" and so on.
[[nodiscard]] std::string_view RegRootName(RegRoot root);

struct RegKey {
  RegRoot root;
  // The key below the root as the editor opens it: segments with one
  // backslash between them, none at either end; never empty.
  std::string_view path;
};

enum class RegValueKind { Delete, String, Dword, Hex };

struct RegValue {
  // The name's text between its quotes, REG escapes and all; empty for the
  // default value ("@", or a name of no characters).
  std::string_view name;
  // The same with its quotes; empty for the default value.
  std::string_view quoted_name;
  RegValueKind kind;
  // String: the text between the quotes, REG escapes and all. Hex: the
  // bytes as canonical items, two hex digits and a comma each.
  std::string_view text;
  // Dword: the number. Hex: the value's type (3 for "hex:").
  std::uint32_t number = 0;
};

// Whether the text a key or value came from lost a character to the code
// page on its way (a UTF-16 or UTF-8 file read in the code page).
enum class LineLoss { Kept, Lost };

// Why a key line names no key the script can write.
enum class KeyRefusal {
  InvalidRoot,       // no root the editor knows (the editor skips the key)
  RootAlone,         // a root without a path (the editor writes into the root)
  RootDeletion,      // the deletion of a whole root
  PathWithBackslash  // a path that begins with a backslash (the editor fails)
};

// The warning for a key line the script cannot follow, `line_name` as the
// file spells it between its brackets.
[[nodiscard]] std::string KeyRefusalWarning(std::string_view line_name, KeyRefusal why);

class RegEntrySink {
 public:
  virtual ~RegEntrySink() = default;
  // A key opens; its values follow, then EndKey.
  virtual void BeginKey(const RegKey& key, LineLoss loss) = 0;
  virtual void Value(const RegValue& value, LineLoss loss) = 0;
  virtual void EndKey() = 0;
  // A key line that deletes the key and its subkeys; no values follow.
  virtual void DeleteKey(const RegKey& key, LineLoss loss) = 0;
  // A key line the script cannot follow, as the file spells it between its
  // brackets; its values are not handed over.
  virtual void RefuseKey(std::string_view line_name, KeyRefusal why) = 0;
  // A key line of a root alone, which names no key; RefuseKey follows only
  // when a value line comes after it. Stages that note key lines see it.
  virtual void PassOverRoot() {}
};

}  // namespace kalvoren
