#include "driver/driver.h"

#include <exception>
#include <new>
#include <optional>

#include "base/version.h"
#include "driver/root_keys.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "script/conversion_error.h"

namespace kalvoren {

const std::string_view kIdentityText =
    "Kalvoren version " KALVOREN_VERSION
    " by the Kalvoren contributors\n"
    "Converts registry informarion into NSIS-script commands\n\n";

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
    "\t-s           -- disable special folder substitution";

namespace {

enum class SourceKind { RegFile, RegistryKey };

struct RunSettings {
  SourceKind kind = SourceKind::RegFile;
  std::string file_path;
  std::string root_text;
  std::string key_path;
  RootKey root = RootKey::ClassesRoot;
  std::string output_path;
  RecurseSubkeys recurse = RecurseSubkeys::No;
};

void Error(MessageStream& messages, std::string_view text) {
  std::string message = "Error:\n\t";
  message += text;
  message += '\n';
  messages.Write(message);
}

void Warning(MessageStream& messages, std::string_view text) {
  std::string message = "Warning:\n\t";
  message += text;
  message += '\n';
  messages.Write(message);
}

// Classifies the source; returns an exit code when the run ends here.
std::optional<int> ClassifySource(const std::string& source, RunSettings& settings,
                                  MessageStream& messages) {
  if (IsExistingFile(source)) {
    settings.kind = SourceKind::RegFile;
    settings.file_path = FullPathName(source);
    return std::nullopt;
  }
  const std::size_t slash = source.find('\\');
  if (slash == std::string::npos) {
    Error(messages, "Incorrect input name");
    messages.Write(kUsageText);
    return kExitIncorrectInputName;
  }
  settings.root_text = source.substr(0, slash);
  settings.key_path = source.substr(slash + 1);
  const std::optional<RootKey> root = FindRootKey(settings.root_text);
  if (!root) {
    Error(messages, "Can't find input file or registry key");
    messages.Write(kUsageText);
    return kExitNoSuchSource;
  }
  settings.kind = SourceKind::RegistryKey;
  settings.root = *root;
  return std::nullopt;
}

// Reads the options after the source; returns an exit code when the run ends.
std::optional<int> ReadOptions(const std::vector<std::string>& arguments, RunContext& run,
                               RunSettings& settings) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-r") {
      settings.recurse = RecurseSubkeys::Yes;
      if (settings.kind == SourceKind::RegFile) {
        Warning(run.messages, "Use option -r only when registry is used as data source");
      }
    } else if (argument == "-o") {
      if (!settings.output_path.empty()) {
        // The argument after this "-o" is examined in its own turn.
        Warning(run.messages, "Output is specified twice");
      } else if (i + 1 == arguments.size()) {
        Error(run.messages, "Output file expected");
        return kExitOutputFileExpected;
      } else {
        settings.output_path = arguments[++i];
      }
    } else if (argument == "-O") {
      if (settings.kind == SourceKind::RegistryKey) {
        Error(run.messages, "Use option -O only for .reg-files");
        return kExitOptionOForKey;
      }
      if (!settings.output_path.empty()) {
        Warning(run.messages, "Output is specified twice");
      } else {
        settings.output_path = NshPathFor(settings.file_path);
      }
    } else if (argument == "-s") {
      run.text.SuppressFolders = true;
    }
  }
  return std::nullopt;
}

// Runs the converter; a failure that ends the conversion comes back as its
// message, after the converter has written the end banner.
std::optional<std::string> Convert(Converters& converters, RunContext& run, ScriptStream& out,
                                   const RunSettings& settings, int& status) {
  try {
    if (settings.kind == SourceKind::RegFile) {
      status = converters.ConvertRegFile(run, out, settings.file_path);
    } else {
      status = converters.ConvertRegistryKey(run, out, settings.recurse, settings.key_path,
                                             settings.root_text, settings.root);
    }
  } catch (const std::bad_alloc&) {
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

int RunDriver(const std::vector<std::string>& arguments, MessageStream& messages,
              const std::function<std::unique_ptr<ByteSink>()>& open_standard_output,
              Converters& converters) {
  RunContext run{messages, {}};
  RunSettings settings;

  messages.Write(kIdentityText);
  if (arguments.empty()) {
    messages.Write(kUsageText);
    return kExitSuccess;
  }
  if (auto code = ClassifySource(arguments[0], settings, messages)) return *code;
  if (auto code = ReadOptions(arguments, run, settings)) return *code;

  // Opening the output empties it, so an output that is the source itself
  // would destroy the source before it is read.
  if (settings.kind == SourceKind::RegFile && !settings.output_path.empty() &&
      IsSameFile(settings.output_path, settings.file_path)) {
    Error(messages, "Output file is the input file");
    return kExitOutputIsInput;
  }

  std::unique_ptr<ScriptStream> out;
  try {
    std::unique_ptr<ByteSink> sink;
    if (settings.output_path.empty()) {
      sink = open_standard_output();
    } else {
      sink = CreateOutputFile(settings.output_path);
      if (!sink) {
        Error(messages, "Can't create output file");
        return kExitOutputFailed;
      }
    }
    out = std::make_unique<ScriptStream>(std::move(sink));
  } catch (const std::bad_alloc&) {
    Error(messages, "Memory problem");
    return kExitNoMemoryForOutput;
  }

  converters.DiscoverSpecialFolders(run);
  int status = kExitSuccess;
  const std::optional<std::string> failure = Convert(converters, run, *out, settings, status);
  const bool written = out->Flush();
  out.reset();  // closes the output file

  if (failure) {
    Error(messages, *failure);
    return kExitConversionFailed;
  }
  if (!written) {
    Error(messages, "Can't write output");
    return kExitOutputFailed;
  }
  return status;
}

int KalvorenMain(int argc, char** argv) {
  MessageStream messages(OpenStandardError());
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<Converters> converters = MakeConverters(MakePlatformRegistry());
  return RunDriver(arguments, messages, OpenStandardOutput, *converters);
}

}  // namespace kalvoren
