#include "driver/driver.h"

#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/conversion_error.h"
#include "base/version.h"
#include "base/worker_pool.h"
#include "driver/argument_files.h"
#include "driver/capture_run.h"
#include "driver/run_outputs.h"
#include "driver/special_folders.h"
#include "platform/text.h"
#include "regfile/reg_file_converter.h"
#include "registry/registry_converter.h"
#include "script/install_backup.h"
#include "script/registry_view.h"
#include "script/root_names.h"
#include "script/run_context.h"
#include "script/text_rules.h"

namespace kalvoren {

const std::string_view kIdentityText =
    "Kalvoren version " KALVOREN_VERSION
    " by the Kalvoren contributors\n"
    "Converts registry informarion into NSIS-script commands\n\n";

const std::string_view kVersionText = "kalvoren " KALVOREN_VERSION "\n";

const std::string_view kUsageText =
    "Usage:\n"
    "\tKalvoren (reg-file | reg-key) [-r] [(-o nsis-file | -O)]\n\n"
    "Parameters:\n"
    "\treg-file     -- take values from the specified REG-file\n"
    "\treg-key      -- take values from the specified registry key\n"
    "\t-r           -- iterate through registry subkeys recurrently (if\n"
    "\t                source is registry key)\n"
    "\t-o nsis-file -- send output to the specified file\n"
    "\t-O           -- send output to the file with the same name as\n"
    "\t                inputed REG-file but with the .nsh file extention\n"
    "\t-s           -- disable special folder substitution\n"
    "\t-un nsis-file -- also write the uninstall commands to the specified file\n"
    "\t-64          -- the source is a 64-bit registry: write every key into\n"
    "\t                the registry view it came from\n"

    "\t-utf8        -- write the script in UTF-8 with a byte order mark,\n"
    "\t                keeping every character (for Unicode installers)\n"
    "\t-shctx       -- write the keys of HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE\n"
    "\t                and HKEY_CLASSES_ROOT with the root SHCTX, so that the\n"
    "\t                installer's SetShellVarContext chooses per-user or\n"
    "\t                all-users\n"
    "\t-w           -- also write each warning into the script as a !warning\n"
    "\t                line, which makensis counts as a warning of its own\n"
    "\t@file        -- take arguments from this UTF-8 file, one per line\n"
    "\t                (argument files hold at most 1 MiB in all)\n"
    "\t--version    -- show the version and exit\n"
    "\t-noplugin    -- write every value with NSIS's own commands, without the\n"
    "\t                System plug-in; values they cannot hold get a warning\n"
    "\t-diff before-file -- write only what turns the REG file before-file\n"
    "\t                into the source; -un then writes what puts it back\n"
    "\t-x key       -- leave out the key and the keys below it (key\\* only\n"
    "\t                the keys below it); may be given more than once\n"
    "\t-keep-noise  -- with -diff, keep the keys that change on every run\n"
    "\t                of Windows\n"
    "\t-map path=text -- write the folder path as the NSIS text (such as\n"
    "\t                $INSTDIR); may be given more than once\n"
    "\t-j threads   -- convert a large REG file on this many threads (1: one;\n"
    "\t                by default as many as the machine has cores, at most 8;\n"
    "\t                never more than 32)\n"
    "\t-backup name -- with -un: the installer keeps what it changes under\n"
    "\t                this name, and the uninstall file puts it back";

namespace {

enum class SourceKind { RegFile, RegistryKey };
enum class WarningsIntoScript { No, Yes };

struct RunSettings {
  SourceKind kind = SourceKind::RegFile;
  std::string file_name;  // the REG file as typed, which it is opened and named by
  std::string file_path;  // its full path
  std::string root_text;
  std::string key_path;
  RootKey root = RootKey::ClassesRoot;
  std::string output_path;
  RecurseSubkeys recurse = RecurseSubkeys::No;
  std::optional<std::string> uninstall_path;
  RegistryView view = RegistryView::Default;
  ShellContext context = ShellContext::Off;
  WarningsIntoScript warnings = WarningsIntoScript::No;
  PluginUse plugin = PluginUse::Used;
  // Options -diff, -x, -keep-noise and -map: the positions of their
  // arguments, read in the run's text once every option is known.
  std::optional<std::size_t> before_argument;
  std::vector<std::size_t> excluded_arguments;
  std::vector<std::size_t> map_arguments;
  bool keep_noise = false;
  std::size_t threads = DefaultThreads();
  std::optional<std::string> backup_name;  // option -backup
};

// The argument of an option that takes one; an error when it is missing.
std::optional<std::size_t> OptionArgument(const std::vector<std::string>& arguments, std::size_t& i,
                                          MessageStream& messages, std::string_view expected) {
  if (i + 1 == arguments.size()) {
    messages.Error(expected);
    return std::nullopt;
  }
  return ++i;
}

// A lone help switch asks for the usage text, unless a file has its name.
bool IsHelpRequest(const std::vector<std::string>& arguments, FileSystem& files) {
  if (arguments.size() != 1) return false;
  const std::string& only = arguments[0];
  const bool help = only == "-h" || only == "--help" || only == "/?" || only == "-?";
  return help && !files.IsExistingFile(only);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

// The error for a source that is neither a file nor a key path: what the
// name is, and the likely slip behind it.
std::string IncorrectInputName(const std::string& source, FileSystem& files) {
  std::string message = "Incorrect input name " + Quoted(source);
  if (files.IsDirectory(source)) {
    message += ": it is a folder, not a REG file or registry key";
  } else {
    message += ": no file or registry key of that name exists";
  }
  if (source.starts_with('-')) message += "; the source comes first, before the options";
  return message;
}

// Whether a missing source's error is followed by the usage text: for a
// source typed by a person; one from an argument file was written by a
// tool, which shows the error alone.
enum class UsageAfterError { Yes, No };

// The part of `source` before its first backslash when that part says the
// source is a path, which no registry key is: a drive letter, or nothing
// (a path from the drive's top, or a network path).
std::optional<std::string> PathOnlyClause(std::string_view before_backslash) {
  if (before_backslash.empty()) return "a path that begins with a backslash names no registry key";
  const auto letter = static_cast<unsigned char>(before_backslash[0]);
  const bool drive = before_backslash.size() == 2 && before_backslash[1] == ':' &&
                     ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'));
  if (drive) return Quoted(before_backslash) + " is a drive, which names no registry key";
  return std::nullopt;
}

// Classifies the source; returns an exit code when the run ends here.
std::optional<int> ClassifySource(const std::string& source, RunSettings& settings,
                                  MessageStream& messages, FileSystem& files,
                                  UsageAfterError usage) {
  if (files.IsExistingFile(source)) {
    settings.kind = SourceKind::RegFile;
    settings.file_name = source;
    settings.file_path = files.FullPathName(source);
    return std::nullopt;
  }
  const std::size_t slash = source.find('\\');
  if (slash == std::string::npos) {
    messages.Error(IncorrectInputName(source, files));
    if (usage == UsageAfterError::Yes) messages.Write(kUsageText);
    return kExitIncorrectInputName;
  }
  settings.root_text = source.substr(0, slash);
  settings.key_path = source.substr(slash + 1);
  const std::optional<RootKey> root = FindRootKey(settings.root_text);
  if (!root) {
    const std::optional<std::string> path_only = PathOnlyClause(settings.root_text);
    messages.Error("Can't find input file or registry key " + Quoted(source) +
                   ": no file of that name exists, and " +
                   (path_only ? *path_only
                              : Quoted(settings.root_text) +
                                    " is no root key (HKCR, HKCU, HKLM, HKU, HKCC, HKDD, HKPD or "
                                    "their long names, in capitals)"));
    if (usage == UsageAfterError::Yes) messages.Write(kUsageText);
    return kExitNoSuchSource;
  }
  settings.kind = SourceKind::RegistryKey;
  settings.root = *root;
  return std::nullopt;
}

// The argument of -j: a whole number from 1 up, in decimal digits; more
// than kMostThreads is taken as kMostThreads.
std::optional<std::size_t> ThreadCount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + static_cast<std::size_t>(c - '0');
    if (count > kMostThreads) count = kMostThreads + 1;  // no overflow, whatever the length
  }
  if (count == 0) return std::nullopt;
  return count > kMostThreads ? kMostThreads : count;
}

// Reads the options after the source; returns an exit code when the run ends.
std::optional<int> ReadOptions(const std::vector<std::string>& arguments, MessageStream& messages,
                               RunSettings& settings, TextRules& rules) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-r") {
      settings.recurse = RecurseSubkeys::Yes;
      if (settings.kind == SourceKind::RegFile) {
        messages.Warning("Use option -r only when registry is used as data source");
      }
    } else if (argument == "-o") {
      if (!settings.output_path.empty()) {
        // The argument after this "-o" is examined in its own turn.
        messages.Warning("Output is specified twice");
      } else if (i + 1 == arguments.size()) {
        messages.Error("Output file expected");
        return kExitOutputFileExpected;
      } else {
        settings.output_path = arguments[++i];
      }
    } else if (argument == "-O") {
      if (settings.kind == SourceKind::RegistryKey) {
        messages.Error("Use option -O only for .reg-files");
        return kExitOptionOForKey;
      }
      if (!settings.output_path.empty()) {
        messages.Warning("Output is specified twice");
      } else {
        settings.output_path = NshPathFor(settings.file_path);
      }
    } else if (argument == "-s") {
      rules.SuppressFolders = true;
    } else if (argument == "-un") {
      if (settings.uninstall_path) {
        messages.Warning("Uninstall file is specified twice");
      } else if (i + 1 == arguments.size()) {
        messages.Error("Uninstall file expected");
        return kExitOutputFileExpected;
      } else {
        settings.uninstall_path = arguments[++i];
      }
    } else if (argument == "-64") {
      settings.view = RegistryView::Native64;
    } else if (argument == "-shctx") {
      settings.context = ShellContext::On;
    } else if (argument == "-utf8") {
      rules.text = TextEncoding::Utf8;
    } else if (argument == "-noplugin") {
      settings.plugin = PluginUse::Off;
    } else if (argument == "-w") {
      settings.warnings = WarningsIntoScript::Yes;
    } else if (argument == "-diff") {
      if (settings.before_argument) {
        messages.Warning("BEFORE file of -diff is specified twice");
        continue;
      }
      settings.before_argument = OptionArgument(arguments, i, messages, "BEFORE file expected");
      if (!settings.before_argument) return kExitOutputFileExpected;
    } else if (argument == "-x") {
      const std::optional<std::size_t> key =
          OptionArgument(arguments, i, messages, "Key to leave out expected");
      if (!key) return kExitOutputFileExpected;
      settings.excluded_arguments.push_back(*key);
    } else if (argument == "-j") {
      const std::optional<std::size_t> count =
          OptionArgument(arguments, i, messages, "Number of threads expected");
      if (!count) return kExitOutputFileExpected;
      const std::optional<std::size_t> threads = ThreadCount(arguments[*count]);
      if (!threads) {
        messages.Error("Number of threads expected, a whole number from 1 up: " +
                       Quoted(arguments[*count]));
        return kExitOutputFileExpected;
      }
      settings.threads = *threads;
    } else if (argument == "-backup") {
      const std::optional<std::size_t> name =
          OptionArgument(arguments, i, messages, "Backup name expected");
      if (!name) return kExitOutputFileExpected;
      if (settings.backup_name) {
        messages.Warning("Backup name is specified twice: the first counts");
      } else {
        settings.backup_name = arguments[*name];
      }
    } else if (argument == "-keep-noise") {
      settings.keep_noise = true;
    } else if (argument == "-map") {
      const std::optional<std::size_t> map =
          OptionArgument(arguments, i, messages, "Folder map PATH=TEXT expected");
      if (!map) return kExitOutputFileExpected;
      settings.map_arguments.push_back(*map);
    } else {
      // Named, so that a mistyped option is not mistaken for one that took
      // effect; the run goes on, as scripts may pass extra words.
      messages.Warning("Unknown option " + argument + " ignored");
    }
  }
  return std::nullopt;
}

// Writes the warnings the host met while reading the machine's registry
// files (a Wine prefix's).
void WriteHostWarnings(Host& host, MessageStream& messages) {
  for (const std::string& warning : host.TakeWarnings()) messages.Warning(warning);
}

// Runs the converter; a failure that ends the conversion comes back as its
// message, after the converter has written the end banner.
std::optional<std::string> Convert(Host& host, const RunContext& run, ScriptStream& out,
                                   const RunSettings& settings, int& status) {
  try {
    if (settings.kind == SourceKind::RegFile) {
      status = static_cast<int>(ConvertRegFile(run, out, host.Files(), settings.file_name));
    } else {
      Registry& registry = host.MachineRegistry(run.text.text);
      WriteHostWarnings(host, run.messages);
      status = static_cast<int>(ConvertRegistryKey(run, registry, out, settings.recurse,
                                                   settings.key_path, settings.root_text,
                                                   settings.root));
    }
  } catch (const InputError& failure) {
    return "Error reading reg file " + Quoted(failure.File()) + ": " + failure.Reason();
  } catch (const std::bad_alloc&) {
    return std::string("Memory problem");
  } catch (const std::length_error&) {
    // A string or buffer asked to grow beyond what the address space can
    // hold (a line of gigabytes in the 32-bit build): memory, not a fault.
    return std::string("Memory problem");
  } catch (const std::exception& failure) {
    return std::string(failure.what());
  }
  return std::nullopt;
}

}  // namespace

std::string NshPathFor(std::string_view full_path) {
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < full_path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(full_path[i]);
    if (IsAnsiLeadByte(byte)) {
      ++i;  // a trail byte never counts as a separator
      continue;
    }
    if (byte == '.' || byte == '\\' || byte == '/' || byte == ':') last = i;
  }
  std::string result(full_path);
  if (last && full_path[*last] == '.') result.resize(*last);
  result += ".nsh";
  return result;
}

namespace {

int Run(const std::vector<std::string>& command_line, Host& host,
        const std::vector<std::string>& utf8_command_line, MessageStream& messages) {
  FileSystem& files = host.Files();
  RunSettings settings;
  TextRules rules;

  // Argument files are read first: whatever they hold counts as typed.
  RunArguments expanded;
  const std::optional<ArgumentFailure> unreadable =
      ExpandArgumentFiles(command_line, utf8_command_line, files, expanded);
  const std::vector<std::string>& arguments = expanded.narrow;
  // The version alone on standard output, so that a build can read it.
  if (!unreadable && arguments.size() == 1 && arguments[0] == "--version") {
    const std::unique_ptr<ByteSink> out = files.OpenStandardOutput();
    if (!out->Write(kVersionText) || !out->Flush()) {
      messages.Error("Can't write output");
      return kExitOutputFailed;
    }
    return kExitSuccess;
  }

  messages.Write(kIdentityText);
  if (unreadable) {
    messages.Error(unreadable->message);
    // A file that cannot be had is as a source that cannot; an argument
    // that is no text is refused as a bad argument of an option is.
    return unreadable->fault == ArgumentFault::File ? kExitIncorrectInputName
                                                    : kExitOutputFileExpected;
  }
  if (arguments.empty() || IsHelpRequest(arguments, files)) {
    messages.Write(kUsageText);
    return kExitSuccess;
  }
  // The command line's warnings reach the scripts too, with -w; they are
  // given before the scripts exist.
  messages.HoldWarnings();
  const UsageAfterError usage = expanded.from_file[0] ? UsageAfterError::No : UsageAfterError::Yes;
  if (auto code = ClassifySource(arguments[0], settings, messages, files, usage)) return *code;
  if (auto code = ReadOptions(arguments, messages, settings, rules)) return *code;
  if (settings.backup_name) {
    if (!settings.uninstall_path) {
      messages.Error("Use option -backup only with -un: the uninstall file puts the backup back");
      return kExitOutputFileExpected;
    }
    if (settings.plugin == PluginUse::Off) {
      messages.Error("Option -backup needs the System plug-in and cannot be used with -noplugin");
      return kExitOutputFileExpected;
    }
    if (!IsBackupName(*settings.backup_name)) {
      messages.Error("Backup name " + Quoted(*settings.backup_name) +
                     " may hold only letters, digits, blanks, \".\", \"-\" and \"_\"");
      return kExitOutputFileExpected;
    }
    // The uninstall file undoes the changes in the order the script made
    // them, which one stream gives.
    settings.threads = 1;
  }
  // A key is named in the run's text. The root is ASCII, so each form of
  // the argument splits at the same backslash.
  const std::string& source_text =
      rules.text == TextEncoding::Utf8 ? expanded.utf8[0] : expanded.ansi[0];
  if (settings.kind == SourceKind::RegistryKey) {
    settings.key_path = source_text.substr(source_text.find('\\') + 1);
  }

  // The arguments of -diff, -x and -map; a refused one ends the run before
  // any output is made.
  const auto in_run_text = [&](std::size_t i) -> const std::string& {
    return rules.text == TextEncoding::Utf8 ? expanded.utf8[i] : expanded.ansi[i];
  };
  CaptureOptions capture_options;
  if (settings.before_argument) {
    const std::string& before = arguments[*settings.before_argument];
    if (!files.IsExistingFile(before)) {
      messages.Error("BEFORE file of -diff not found: " + before);
      return kExitIncorrectInputName;
    }
    capture_options.before_path = before;  // opened and named as typed
  } else if (settings.keep_noise) {
    messages.Warning("Use option -keep-noise only with -diff");
  }
  for (const std::size_t i : settings.excluded_arguments) {
    capture_options.excluded.push_back(in_run_text(i));
  }
  for (const std::size_t i : settings.map_arguments) capture_options.maps.push_back(in_run_text(i));
  capture_options.keep_noise = settings.keep_noise;
  KeyFilter filter(rules.text);
  if (!TakeCaptureOptions(capture_options, messages, filter, rules)) return kExitOutputFileExpected;
  // A live source is compared with the keys of BEFORE that it walks.
  if (capture_options.before_path && settings.kind == SourceKind::RegistryKey) {
    filter.LimitTo(settings.root, settings.key_path, settings.recurse == RecurseSubkeys::Yes);
  }
  const std::optional<std::string>& before_path = capture_options.before_path;

  // Without a prefix the registry is a stand-in that only folder discovery
  // reads; a live key would merely be missing from it.
  if (settings.kind == SourceKind::RegistryKey) {
    const std::string missing_prefix = host.MissingWinePrefix();
    if (!missing_prefix.empty()) {
      messages.Error("No Wine prefix found at " + missing_prefix + "; set WINEPREFIX");
      return kExitNoSuchSource;
    }
  }

  // The output replaces its target only after the conversion, but the
  // check stays: a script that replaced its own source would lose it.
  if (settings.kind == SourceKind::RegFile && !settings.output_path.empty() &&
      files.IsSameFile(settings.output_path, settings.file_path)) {
    messages.Error("Output file is the input file: " + Quoted(settings.output_path));
    return kExitOutputIsInput;
  }

  // The uninstall file may name neither the source nor the script: an
  // existing file by its identity, a file still to be made by its full path.
  const auto same_target = [&files](const std::string& a, const std::string& b) {
    return files.IsSameFile(a, b) || files.FullPathName(a) == files.FullPathName(b);
  };
  if (settings.uninstall_path && ((settings.kind == SourceKind::RegFile &&
                                   same_target(*settings.uninstall_path, settings.file_path)) ||
                                  (!settings.output_path.empty() &&
                                   same_target(*settings.uninstall_path, settings.output_path)))) {
    messages.Error("Uninstall file is the input or output file: " +
                   Quoted(*settings.uninstall_path));
    return kExitOutputIsInput;
  }
  // Neither may replace BEFORE, which the uninstall file is made from.
  if (before_path &&
      ((!settings.output_path.empty() && same_target(settings.output_path, *before_path)) ||
       (settings.uninstall_path && same_target(*settings.uninstall_path, *before_path)))) {
    messages.Error("Output or uninstall file is the BEFORE file of -diff");
    return kExitOutputIsInput;
  }

  std::unique_ptr<RunOutputs> outputs;
  try {
    // The byte order mark tells makensis, and any editor, that the script
    // is UTF-8; it comes with the script's first bytes.
    outputs =
        RunOutputs::Open(files, messages, settings.output_path, settings.uninstall_path,
                         rules.text == TextEncoding::Utf8 ? "\xEF\xBB\xBF" : "", settings.view);
    if (!outputs) return kExitOutputFailed;
    // The top key of a live conversion is the conversion's own, even when
    // it gets no line because all it holds is subkeys.
    if (outputs->Uninstall() && !before_path && settings.kind == SourceKind::RegistryKey &&
        !settings.key_path.empty()) {
      const ScriptKeyRoot place = ScriptRoot(settings.root_text, settings.context);
      std::string key;
      AppendKeyBelow(place.key_prefix, EscapeKeyText(settings.key_path, rules.text), key);
      outputs->Uninstall()->Record().KeyWritten(place.root, key);
    }
    if (settings.backup_name) {
      outputs->KeepBackup(std::make_unique<InstallBackup>(*settings.backup_name, settings.view));
    }
    if (settings.warnings == WarningsIntoScript::Yes) {
      outputs->CopyWarnings(messages, rules.text, source_text);
    }
  } catch (const std::bad_alloc&) {
    messages.Error("Memory problem");
    return kExitNoMemoryForOutput;
  }
  messages.ReleaseHeldWarnings();

  DiscoverSpecialFolders(rules.folders, messages, host, settings.view, rules.text);
  WriteHostWarnings(host, messages);
  rules.Seal();  // the folder table is complete: the rules stay as they are for the run
  std::unique_ptr<CaptureDiff> capture;
  if (before_path) capture = std::make_unique<CaptureDiff>(rules.text);
  // A live source's lines name its root as typed; so do the diff's own.
  if (capture && settings.kind == SourceKind::RegistryKey) {
    capture->SpellRoot(settings.root, settings.root_text);
  }
  const RunContext run{messages,
                       rules,
                       settings.view,
                       settings.context,
                       settings.plugin,
                       {},
                       filter.Empty() ? nullptr : &filter,
                       capture.get(),
                       settings.threads};
  if (capture) {
    if (const std::optional<int> code = ReadBefore(run, *capture, files, *before_path)) {
      return *code;
    }
    // A diff's uninstall file puts BEFORE back rather than undoing the
    // script's lines: it is written from the diff and BEFORE.
    if (outputs->Uninstall() != nullptr) {
      outputs->WriteUninstallWith([&](ScriptStream& restoring) {
        WriteRestoringUninstall(run, restoring, *capture, files, *before_path);
      });
    }
  }
  int status = kExitSuccess;
  const std::optional<std::string> failure =
      Convert(host, run, outputs->Script(), settings, status);
  const std::vector<std::string> output_errors = outputs->Finish(messages);
  outputs.reset();

  if (failure) messages.Error(*failure);
  for (const std::string& error : output_errors) messages.Error(error);
  if (!output_errors.empty()) return kExitOutputFailed;
  return failure ? kExitConversionFailed : status;
}

}  // namespace

int RunDriver(const std::vector<std::string>& command_line, Host& host,
              const std::vector<std::string>& utf8_command_line) {
  MessageStream messages(host.Files().OpenStandardError());
  // Whatever escapes the run ends it with its code, after the unwinding has
  // removed the run's temporary files.
  try {
    return Run(command_line, host, utf8_command_line, messages);
  } catch (const std::bad_alloc&) {
    messages.Error("Memory problem");
  } catch (const std::length_error&) {
    messages.Error("Memory problem");
  } catch (const std::exception& failure) {
    messages.Error(failure.what());
    return kExitConversionFailed;
  }
  return kExitNoMemoryForOutput;
}

}  // namespace kalvoren
