// Discovery never stops a run: each folder that cannot be found leaves only
// its own entry empty, and the escapes then leave that folder's paths alone.
#include "driver/special_folders.h"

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
                               std::string_view value_name, std::string_view key_path,
                               RootKey root) {
  const std::unique_ptr<RegistryAccessor> accessor = registry.CreateAccessor(kKeyRead);
  if (!accessor) {
    messages.Warning("Error opening registry");
    return std::string();
  }
  accessor->SetRoot(root);
  if (!accessor->OpenKey(key_path)) {
    messages.Warning("Registry error");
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
                            TextEncoding text) {
  auto& entries = folders.entries;
  Registry& registry = host.MachineRegistry(text);
  entries[FolderTable::kWindows].path = AsTablePath(InText(text, host.WindowsFolder()));
  entries[FolderTable::kSystem].path = AsTablePath(InText(text, host.SystemFolder()));
  entries[FolderTable::kProgramFiles].path = AsTablePath(ReadRegistryString(
      registry, messages, "ProgramFilesDir", kCurrentVersionKey, RootKey::LocalMachine));
  entries[FolderTable::kCommonFiles].path = AsTablePath(ReadRegistryString(
      registry, messages, "CommonFilesDir", kCurrentVersionKey, RootKey::LocalMachine));
}

}  // namespace kalvoren
