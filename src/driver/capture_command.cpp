#include "driver/capture_command.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/interrupts.h"
#include "platform/text.h"
#include "registry/registry_snapshot.h"
#include "script/root_names.h"

namespace kalvoren {
namespace {

constexpr std::string_view kUsage = "kalvoren -capture [options] -- COMMAND [ARG...]";
// Of the keys that could not be read, the warning names this many.
constexpr std::size_t kNamedUnreadable = 10;

// The messages of the check before COMMAND runs, kept as their bytes: shown
// only when the check ends the run, since the conversion afterwards gives
// the same warnings again.
class KeptBytes final : public ByteSink {
 public:
  explicit KeptBytes(std::string& bytes) : bytes_(bytes) {}
  bool Write(std::string_view bytes) override {
    bytes_ += bytes;
    return true;
  }
  bool Flush() override { return true; }

 private:
  std::string& bytes_;
};

// The command line of a capture, by the positions of its arguments.
struct CaptureLine {
  std::vector<std::size_t> options;  // handed to the conversion, in order
  std::vector<std::size_t> watched;  // the arguments of -watch
  std::size_t command = 0;           // COMMAND's first word
};

std::optional<CaptureLine> ReadCaptureLine(const std::vector<std::string>& arguments,
                                           MessageStream& messages) {
  CaptureLine line;
  std::size_t i = 1;
  for (; i < arguments.size() && arguments[i] != "--"; ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-watch") {
      if (i + 1 == arguments.size()) {
        messages.Error("Key to watch expected after -watch");
        return std::nullopt;
      }
      line.watched.push_back(++i);
    } else if (argument == "-diff") {
      messages.Error("-capture takes its own BEFORE state: -diff is not for it");
      return std::nullopt;
    } else if (argument == "-O") {
      messages.Error("-capture has no REG file to name its script after: use -o");
      return std::nullopt;
    } else {
      line.options.push_back(i);
    }
  }
  if (i + 1 >= arguments.size()) {
    messages.Error("COMMAND expected after \"--\": " + std::string(kUsage));
    return std::nullopt;
  }
  line.command = i + 1;
  return line;
}

// The folder of the snapshots (its path ending in a separator) and the files
// in it, removed when the object goes, and by an interrupt before that.
class SnapshotFolder {
 public:
  SnapshotFolder(FileSystem& files, std::string folder)
      : files_(files),
        folder_(std::move(folder)),
        before_(folder_ + "before.reg"),
        after_(folder_ + "after.reg"),
        folder_guard_(folder_),
        before_guard_(before_),
        after_guard_(after_) {}
  ~SnapshotFolder() {
    files_.RemoveQuietly(before_);
    files_.RemoveQuietly(after_);
    files_.RemoveQuietly(folder_);
  }
  SnapshotFolder(const SnapshotFolder&) = delete;
  SnapshotFolder& operator=(const SnapshotFolder&) = delete;

  [[nodiscard]] const std::string& Before() const { return before_; }
  [[nodiscard]] const std::string& After() const { return after_; }

 private:
  FileSystem& files_;
  std::string folder_;
  std::string before_;
  std::string after_;
  RemovedOnInterrupt folder_guard_;
  RemovedOnInterrupt before_guard_;
  RemovedOnInterrupt after_guard_;
};

// Writes a snapshot of `keys` to `path`; false, with the error given, when
// it could not be written.
// The warning of the snapshot that left out keys and values the script's
// text cannot spell, given once, as both snapshots leave out the same.
bool TakeSnapshot(Host& host, MessageStream& messages, const std::vector<WatchedKey>& keys,
                  std::uint32_t rights, TextEncoding names, const std::string& path,
                  bool tell_unspellable) {
  Registry* registry = host.RegistryNow(TextEncoding::Utf8);
  for (const std::string& warning : host.TakeWarnings()) messages.Warning(warning);
  if (registry == nullptr) {
    messages.Error("This machine has no registry to take a snapshot of");
    return false;
  }
  Opened<OutputFile> opened = host.Files().CreateOutputFile(path);
  if (opened.file == nullptr) {
    messages.Error("Can't write the snapshot " + path + ": " + opened.reason);
    return false;
  }
  SnapshotCounts counts;
  const bool written =
      WriteRegistrySnapshot(*registry, keys, rights, names, opened.file->Sink(), counts);
  if (!written || CommitOutputs({opened.file.get()}) != -1) {
    messages.Error("Can't write the snapshot " + path + ": " + opened.file->Failure());
    return false;
  }
  if (!counts.unreadable.empty()) {
    std::string warning = "The snapshot lacks " + std::to_string(counts.unreadable.size()) +
                          " keys or values that could not be read:";
    for (std::size_t i = 0; i < counts.unreadable.size() && i < kNamedUnreadable; ++i) {
      warning += "\n\t" + counts.unreadable[i];
    }
    messages.Warning(warning);
  }
  if (tell_unspellable && !counts.unspellable.empty()) {
    std::string warning = "Keys and values left out of the capture (" +
                          std::to_string(counts.unspellable.size()) +
                          "): the ANSI code page cannot spell their names, which an ANSI "
                          "installer could only write with ?; -utf8 keeps them:";
    for (std::size_t i = 0; i < counts.unspellable.size() && i < kNamedUnreadable; ++i) {
      // Named in the run's text, as every message is.
      warning += "\n\t";
      (void)AppendUtf16AsText(names, Utf8ToUtf16(counts.unspellable[i]), warning);
    }
    messages.Warning(warning);
  }
  return true;
}

// The conversion's arguments: the source, -diff with the first snapshot,
// and the options given, in each of the three forms.
RunArguments DiffArguments(const RunArguments& arguments, const CaptureLine& line,
                           const std::string& source, const std::string& before) {
  RunArguments diff;
  const auto fill = [&](std::vector<std::string>& out, const std::vector<std::string>& in) {
    out = {source, "-diff", before};
    for (const std::size_t i : line.options) out.push_back(in[i]);
  };
  fill(diff.narrow, arguments.narrow);
  fill(diff.ansi, arguments.ansi);
  fill(diff.utf8, arguments.utf8);
  // The snapshots are the capture's own; the options come as they came.
  diff.from_file = {false, false, false};
  for (const std::size_t i : line.options) diff.from_file.push_back(arguments.from_file[i]);
  return diff;
}

}  // namespace

int RunCapture(const RunArguments& arguments, Host& host, MessageStream& messages,
               const ConversionRun& convert) {
  const std::optional<CaptureLine> line = ReadCaptureLine(arguments.narrow, messages);
  if (!line) return kExitOutputFileExpected;

  // The keys are named in UTF-8, as the snapshot reads the registry.
  std::vector<WatchedKey> keys;
  for (const std::size_t i : line->watched) {
    const std::string& text = arguments.utf8[i];
    const std::size_t slash = text.find('\\');
    const std::optional<RootKey> root = RootKeyNamed(text.substr(0, slash));
    if (!root) {
      messages.Error("-watch " + arguments.narrow[i] +
                     ": no key with its root, such as HKLM\\Software\\Vendor or HKCU");
      return kExitOutputFileExpected;
    }
    std::string path = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    keys.push_back({*root, std::move(path)});
  }
  if (keys.empty()) {
    keys.push_back({RootKey::LocalMachine, "SOFTWARE"});
    keys.push_back({RootKey::CurrentUser, ""});
  }
  std::uint32_t rights = kKeyRead;
  TextEncoding names = TextEncoding::Ansi;
  for (const std::size_t i : line->options) {
    if (arguments.narrow[i] == "-64") rights |= kKeyWow64_64Key;
    if (arguments.narrow[i] == "-utf8") names = TextEncoding::Utf8;
  }

  const std::string missing_prefix = host.MissingWinePrefix();
  if (!missing_prefix.empty()) {
    messages.Error("No Wine prefix found at " + missing_prefix + "; set WINEPREFIX");
    return kExitNoSuchSource;
  }
  FileSystem& files = host.Files();
  std::string failure;
  const std::string folder_path = files.MakePrivateFolder(failure);
  if (folder_path.empty()) {
    messages.Error("Can't make a folder for the snapshots: " + failure);
    return kExitOutputFailed;
  }
  const SnapshotFolder folder(files, folder_path);

  if (!TakeSnapshot(host, messages, keys, rights, names, folder.Before(), false)) {
    return kExitOutputFailed;
  }
  // The options, the outputs' names and the maps are checked on the first
  // snapshot, before COMMAND changes anything.
  {
    std::string kept;
    MessageStream check(std::make_unique<KeptBytes>(kept));
    const int code = convert(DiffArguments(arguments, *line, folder.Before(), folder.Before()),
                             check, RunStage::CheckOnly);
    if (code != kExitSuccess) {
      (void)files.OpenStandardError()->Write(kept);
      return code;
    }
  }

  const auto command = static_cast<std::ptrdiff_t>(line->command);
  const std::vector<std::string> narrow(arguments.narrow.begin() + command, arguments.narrow.end());
  const std::vector<std::string> utf8(arguments.utf8.begin() + command, arguments.utf8.end());
  const CommandOutcome outcome = host.RunCommand(narrow, utf8);
  if (outcome.kind == CommandOutcome::Kind::NotStarted) {
    messages.Error("Can't start the command " + narrow.front() + ": " + outcome.failure);
    return kExitNoSuchSource;
  }
  if (outcome.exit_code != 0) {
    messages.Warning("The command " + narrow.front() + " ended with exit code " +
                     std::to_string(outcome.exit_code) + "; its changes are captured all the same");
  }

  if (!TakeSnapshot(host, messages, keys, rights, names, folder.After(), true)) {
    return kExitOutputFailed;
  }
  return convert(DiffArguments(arguments, *line, folder.After(), folder.Before()), messages,
                 RunStage::Whole);
}

}  // namespace kalvoren
