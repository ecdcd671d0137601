#include "capture/hive_names.h"

#include "base/ascii_case.h"
#include "base/conversion_error.h"
#include "regfile/reading/reg_file_reader.h"

namespace kalvoren {
namespace {

constexpr std::string_view kUserPrefix = "S-1-5-21-";
constexpr std::string_view kClassesSuffix = "_Classes";
constexpr std::string_view kSoftwareClasses = R"(Software\Classes)";
constexpr std::string_view kHardwareProfile =
    R"(SYSTEM\CurrentControlSet\Hardware Profiles\Current)";

// Whether `path` is `key` or a key below it, ASCII letters of either case
// alike.
bool AtOrBelow(std::string_view path, std::string_view key) {
  if (path.size() < key.size() || !EqualAsciiIgnoringCase(path.substr(0, key.size()), key)) {
    return false;
  }
  return path.size() == key.size() || path[key.size()] == '\\';
}

bool StartsWithAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualAsciiIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithAscii(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualAsciiIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// A key under HKEY_USERS: the hive's name and the path below it.
struct UserKey {
  std::string_view hive;
  std::string_view rest;  // empty for the hive's own key
};
UserKey SplitUserKey(std::string_view path) {
  const std::size_t slash = path.find('\\');
  if (slash == std::string_view::npos) return {path, {}};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

bool IsUserHive(std::string_view hive) {
  return StartsWithAscii(hive, kUserPrefix);
}

}  // namespace

void HiveFactsSink::Note(const RegKey& key) {
  switch (key.root) {
    case RegRoot::CurrentUser:
      facts_.current_user = true;
      if (AtOrBelow(key.path, kSoftwareClasses)) facts_.classes = true;
      break;
    case RegRoot::LocalMachine:
      if (AtOrBelow(key.path, "SOFTWARE\\Classes")) facts_.classes = true;
      if (AtOrBelow(key.path, kHardwareProfile)) facts_.hardware_profile = true;
      break;
    case RegRoot::Users: {
      const UserKey user = SplitUserKey(key.path);
      if (!IsUserHive(user.hive)) break;
      if (EndsWithAscii(user.hive, kClassesSuffix) || AtOrBelow(user.rest, kSoftwareClasses)) {
        facts_.classes = true;
      }
      break;
    }
    default: break;
  }
}

HiveFacts ScanHiveFacts(const RunContext& run, FileSystem& files, const std::string& path) {
  const Opened<InputFile> opened = files.OpenInputFile(path);
  if (!opened.file) return {};
  HiveFactsSink facts;
  try {
    RegFileReader reader(*opened.file, run.text.text);
    (void)reader.ReadHeader();
    reader.ReadEntries(facts);
  } catch (const ConversionError&) {
    // What was read counts; the index's reading names the failure.
  }
  return facts.Facts();
}

bool HiveNamesStage::Rename(const RegKey& key) {
  renamed_ = key;
  switch (key.root) {
    case RegRoot::ClassesRoot: return !facts_.classes;
    case RegRoot::CurrentConfig:
      if (facts_.hardware_profile) return false;
      path_.assign(kHardwareProfile);
      path_ += '\\';
      path_ += key.path;
      renamed_ = RegKey{RegRoot::LocalMachine, path_};
      return true;
    case RegRoot::Users: {
      const UserKey user = SplitUserKey(key.path);
      if (!IsUserHive(user.hive)) return true;
      if (facts_.current_user) return false;
      if (EndsWithAscii(user.hive, kClassesSuffix)) {
        path_.assign(kSoftwareClasses);
        if (!user.rest.empty()) {
          path_ += '\\';
          path_ += user.rest;
        }
      } else {
        // The hive's own key is the root itself, which names no key.
        if (user.rest.empty()) return false;
        path_.assign(user.rest);
      }
      renamed_ = RegKey{RegRoot::CurrentUser, path_};
      return true;
    }
    default: return true;
  }
}

bool HiveNamesStage::Spelled(const RegKey& key, LineLoss loss) {
  if (loss == LineLoss::Kept) return true;
  if (messages_ != nullptr) {
    std::string warning =
        "Key left out of the diff: the ANSI code page cannot spell its name, "
        "which an ANSI installer would write with ? (-utf8 keeps it): [";
    warning += RegRootName(key.root);
    warning += '\\';
    warning += key.path;
    warning += ']';
    messages_->Warning(warning);
  }
  return false;
}

void HiveNamesStage::BeginKey(const RegKey& key, LineLoss loss) {
  if (!facts_.renames) {
    passing_ = true;
    next_.BeginKey(key, loss);
    return;
  }
  passing_ = Spelled(key, loss) && Rename(key);
  if (passing_) next_.BeginKey(renamed_, loss);
}

void HiveNamesStage::DeleteKey(const RegKey& key, LineLoss loss) {
  passing_ = false;
  if (!facts_.renames) {
    next_.DeleteKey(key, loss);
  } else if (loss == LineLoss::Kept && Rename(key)) {
    next_.DeleteKey(renamed_, loss);
  }
}

}  // namespace kalvoren
