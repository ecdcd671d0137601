// Discovery never stops a run: each folder that cannot be found leaves only
// its own entry empty, and the escapes then leave that folder's paths alone.
#include "driver/special_folders.h"

#include "script/root_names.h"

namespace kalvoren {
namespace {

constexpr std::string_view kCurrentVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

// A found folder gets the backslash that belongs to its path in the table.
std::string AsTablePath(std::string folder) {
  if (!folder.empty()) folder.push_back('\\');
  return folder;
}

// The host names its folders in the code page, as the system does.
std::string InText(TextEncoding text, const std::string& ansi) {
  std::string converted;
  AppendAnsiAsText(text, ansi, converted);
  return converted;
}

}  // namespace

std::string ReadRegistryString(Registry& registry, MessageStream& messages,
                               std::string_view value_name, std::string_view key_path, RootKey root,
                               RegistryView view) {
  const std::unique_ptr<RegistryAccessor> accessor = registry.CreateAccessor(KeyReadRights(view));
  // The folder that the value names is not substituted then; the warning
  // says which value it was read from.
  const auto place = [&] {
    std::string name;
    for (const RootKeyRow& row : RootKeyTable) {
      if (row.handle == root) name = row.short_name;
    }
    name += '\\';
    name += key_path;
    return name;
  };
  const auto unread = [&] {
    std::string text = "; the folder of ";
    text += value_name;
    text += " is not substituted";
    return text;
  };
  if (!accessor) {
    messages.Warning("Error opening registry to read " + place() + unread());
    return std::string();
  }
  accessor->SetRoot(root);
  if (!accessor->OpenKey(key_path)) {
    messages.Warning(KeyOpenError(place(), accessor->LastOpenFailure(), TextEncoding::Ansi) +
                     unread());
    return std::string();
  }
  const std::optional<DataInfo> info = accessor->GetDataInfo(value_name);
  if (!info || info->size == 0) return std::string();
  // A value of another type is no folder path; the entry stays empty
  // without a warning, like a missing value.
  if (info->kind != ValueKind::String && info->kind != ValueKind::ExpandString) {
    return std::string();
  }
  try {
    return accessor->ReadString(value_name);
  } catch (const RegistryError&) {
    return std::string();  // changed or vanished since the query
  }
}

void DiscoverSpecialFolders(FolderTable& folders, MessageStream& messages, Host& host,
                            RegistryView view, TextEncoding text) {
  auto& entries = folders.entries;
  Registry& registry = host.FolderRegistry(text);
  const auto read = [&](std::string_view value_name) {
    return AsTablePath(ReadRegistryString(registry, messages, value_name, kCurrentVersionKey,
                                          RootKey::LocalMachine, view));
  };
  entries[FolderTable::kWindows].path = AsTablePath(InText(text, host.WindowsFolder()));
  entries[FolderTable::kSystem].path = AsTablePath(InText(text, host.SystemFolder()));
  entries[FolderTable::kProgramFiles].path = read("ProgramFilesDir");
  entries[FolderTable::kCommonFiles].path = read("CommonFilesDir");
  if (view == RegistryView::Native64) {
    // A 32-bit system has no "(x86)" values: those entries stay empty, and
    // the 64-bit variables name its only folders, as the installer sees them.
    entries[FolderTable::kProgramFiles32].path = read("ProgramFilesDir (x86)");
    entries[FolderTable::kCommonFiles32].path = read("CommonFilesDir (x86)");
    entries[FolderTable::kProgramFiles].variable = "$PROGRAMFILES64\\";
    entries[FolderTable::kCommonFiles].variable = "$COMMONFILES64\\";
  } else {
    entries[FolderTable::kProgramFiles32].path.clear();
    entries[FolderTable::kCommonFiles32].path.clear();
  }
}

}  // namespace kalvoren
