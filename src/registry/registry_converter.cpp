#include "registry/registry_converter.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "capture/capture_diff.h"
#include "capture/key_filter.h"
#include "capture/stored_bytes.h"
#include "script/end_banner_guard.h"
#include "script/exact_forms.h"
#include "script/plugin_lines.h"
#include "script/registry_view.h"
#include "script/script_lines.h"
#include "script/string_routines.h"
#include "script/text_escape.h"
#include "script/text_rules.h"
#include "script/typed_data.h"
#include "script/value_form.h"
#include "script/value_notes.h"

namespace kalvoren {
namespace {

// The names of one key and the tokens every line of it shares.
struct KeyLines {
  const RunContext& run;
  ScriptStream& out;
  std::string_view root_text;
  std::string_view key;       // the key path as written into lines
  std::string_view key_path;  // as the registry spells it, for messages
};

std::string_view AsText(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A string or expandable string that ends in its one NUL: its command, or
// the plug-in's form when an installer's string is too short for it; with
// the plug-in off such a line is written after a guard that stops makensis.
void WriteText(const KeyLines& lines, const ValueData& value, Name line_name) {
  // Live data carries no syntax quotes, so quotes that enclose the data
  // itself are kept and escaped like any other.
  const std::string qvalue =
      QuotedString(EscapeRegistryText(AsText(value.data), lines.run.text), '"');
  const std::size_t characters =
      qvalue.size() > kLongestNsisString + 2 ? InstalledLength(qvalue, lines.run.text.text) : 0;
  if (characters > kLongestNsisString && lines.run.plugin == PluginUse::Used) {
    PluginTextLine(lines.out, lines.root_text, lines.key, line_name, value.info.type, qvalue,
                   lines.run.text.text);
    return;
  }
  if (value.info.kind == ValueKind::String) {
    StringLine(lines.out, lines.root_text, lines.key, line_name, qvalue);
  } else {
    ExpandStringLine(lines.out, lines.root_text, lines.key, line_name, qvalue);
  }
  if (characters > kLongestNsisString) {
    const std::string place = ValuePlace(lines.root_text, lines.key_path, value.name);
    CheckStringLength(lines.run.messages, place, characters);
    GuardStringLength(lines.out, place, characters);
  }
}

// The value in the form FormOfValue gives it, through the plug-in where no
// command writes it.
void WriteInItsForm(const KeyLines& lines, const ValueData& value, Name line_name,
                    std::string& scratch) {
  const std::string_view stored = AsText(value.stored);
  switch (FormOfValue(value.info.type, stored)) {
    case ValueForm::Dword:
      DwordLine(lines.out, lines.root_text, lines.key, line_name,
                LittleEndian32(value.data.data()));
      return;
    case ValueForm::Text:
      // In a code-page run, text with a byte the code page defines no
      // character for goes through the plug-in as stored: an ANSI installer
      // built by makensis on Linux writes "?" for the code point form of a
      // string line.
      if (lines.run.text.text == TextEncoding::Ansi && HoldsAnsiUndefinedByte(AsText(value.data)) &&
          !SubstitutionsChangeRegistryText(AsText(value.data), lines.run.text)) {
        break;
      }
      WriteText(lines, value, line_name);
      return;
    case ValueForm::MultiString: {
      bool lost = false;
      // False when the ANSI installer's form is over makensis's limit.
      if (!MultiStringForms(lines.out, lines.root_text, lines.key, line_name, stored, scratch,
                            lost)) {
        break;
      }
      CheckDataSize(lines.run.messages, ValuePlace(lines.root_text, lines.key_path, value.name),
                    stored.size());
      return;
    }
    case ValueForm::Bytes:
      if (value.info.kind == ValueKind::None) {
        NoneLine(lines.out, lines.root_text, lines.key, line_name, value.stored);
      } else {
        BinaryLine(lines.out, lines.root_text, lines.key, line_name, value.stored);
      }
      return;
    case ValueForm::Plugin: break;
  }
  (void)PluginStoredLine(lines.out, lines.root_text, lines.key, line_name, value.info.type, stored,
                         scratch);
}

// With the plug-in off (-noplugin): data over what makensis takes is
// written after a guard that must stop makensis before the line.
void GuardLargeData(const KeyLines& lines, const ValueData& value) {
  if (value.stored.size() <= kLargestNsisData) return;
  GuardDataSize(lines.out, ValuePlace(lines.root_text, lines.key_path, value.name),
                value.stored.size());
}

// With the plug-in off, a DWORD of another length than four bytes is
// written as the number of its low bytes, and one of more than four bytes
// ends the walk.
void WriteDwordWithCommands(const KeyLines& lines, const ValueData& value, Name line_name) {
  if (value.stored.size() > 4) {
    throw RegistryError("Failed to get data for '" + std::string(value.name) + "'");
  }
  DwordLine(lines.out, lines.root_text, lines.key, line_name, LittleEndian32(value.data.data()));
}

// With the plug-in off, a multi-string the command cannot write as it is
// stored is written as its bytes, as binary data, and noted.
void WriteMultiStringWithCommands(const KeyLines& lines, const ValueData& value, Name line_name,
                                  std::string& scratch) {
  const std::string_view stored = AsText(value.stored);
  GuardLargeData(lines, value);
  const std::string place = ValuePlace(lines.root_text, lines.key_path, value.name);
  if (IsCommandMultiString(stored)) {
    bool lost = false;
    if (stored.size() > kLargestNsisData || !MultiStringForms(lines.out, lines.root_text, lines.key,
                                                              line_name, stored, scratch, lost)) {
      MultiStringLine(lines.out, lines.root_text, lines.key, line_name, value.stored);
    }
    CheckDataSize(lines.run.messages, place, stored.size());
    return;
  }
  // The bytes as stored, as the wide functions return them.
  BinaryLine(lines.out, lines.root_text, lines.key, line_name, value.stored);
  lines.run.type_losses.Add(place, value.info.type);
  CheckDataSize(lines.run.messages, place, stored.size());
}

// With the plug-in off, data of a type no command writes goes as binary
// data, and is noted.
void WriteBytesWithCommands(const KeyLines& lines, const ValueData& value, Name line_name) {
  const std::string place = ValuePlace(lines.root_text, lines.key_path, value.name);
  GuardLargeData(lines, value);
  if (value.info.kind == ValueKind::None) {
    NoneLine(lines.out, lines.root_text, lines.key, line_name, value.stored);
  } else {
    BinaryLine(lines.out, lines.root_text, lines.key, line_name, value.stored);
    if (value.info.kind != ValueKind::Binary) lines.run.type_losses.Add(place, value.info.type);
  }
  if (value.stored.size() > kLargestNsisData) {
    CheckDataSize(lines.run.messages, place, value.stored.size());
  }
}

// The value with NSIS's commands alone (-noplugin), written by its kind.
void WriteWithCommands(const KeyLines& lines, const ValueData& value, Name line_name,
                       std::string& scratch) {
  switch (value.info.kind) {
    case ValueKind::String:
    case ValueKind::ExpandString: WriteText(lines, value, line_name); break;
    case ValueKind::Integer: WriteDwordWithCommands(lines, value, line_name); break;
    case ValueKind::MultiString:
      WriteMultiStringWithCommands(lines, value, line_name, scratch);
      break;
    default: WriteBytesWithCommands(lines, value, line_name); break;
  }
}

// Writes one line per value of the open key; returns the number of values
// the key listed, passed-over ones included.
std::size_t ConvertValues(const KeyLines& lines, RegistryAccessor& accessor) {
  std::string scratch;
  return accessor.VisitValues([&lines, &scratch](const ValueData& value) {
    // With -diff, a value the same as in the earlier state (compared by its
    // type and bytes as stored) writes nothing.
    CaptureDiff* const capture = lines.run.capture;
    if (capture != nullptr) {
      StoredDigestSink digest;
      digest.Bytes(AsText(value.stored));
      if (!capture->AfterValue(value.name, digest.Finish(value.info.type))) return;
    }
    const std::string escaped_name = EscapeRegistryName(value.name, lines.run.text);
    if (escaped_name.size() > kLongestValueName) {
      CheckValueNameLength(lines.run.messages,
                           ValuePlace(lines.root_text, lines.key_path, value.name), escaped_name,
                           lines.run.text.text);
    }
    const Name line_name{escaped_name};
    if (lines.run.plugin == PluginUse::Used) {
      WriteInItsForm(lines, value, line_name, scratch);
    } else {
      WriteWithCommands(lines, value, line_name, scratch);
    }
  });
}

// True when `text` holds characters beyond ASCII and is well-formed UTF-8.
bool IsUtf8BeyondAscii(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  return !ascii && Utf8ToUtf16(text).find(u'\uFFFD') == std::u16string::npos;
}

// The end of the script: with -diff, what the earlier state holds and the
// source lacks is deleted first.
void FinishCapture(const RunContext& run, ScriptStream& out, EndBannerGuard& closing) {
  if (run.capture != nullptr) run.capture->WriteDeletions(run, out);
  closing.Close();
}

// Converts one key, and with recursion the keys below it; `depth` is 0 for
// the key the run names. Only the top call writes the banners.
RegistryStatus ConvertKey(const RunContext& run, Registry& registry, int depth, ScriptStream& out,
                          RecurseSubkeys recurse, std::string_view key_path,
                          const ScriptKeyRoot& place, RootKey root) {
  // A key the filter names is left out with everything below it, unopened;
  // the top key so leaves an empty script.
  const bool excluded = run.filter != nullptr && run.filter->Excludes(root, key_path);
  if (excluded && depth != 0) return RegistryStatus::Converted;
  const std::string_view root_text = place.root;
  std::string key;
  AppendKeyBelow(place.key_prefix, EscapeKeyText(key_path, run.text.text), key);
  // The accessor closes its key when it goes out of scope, on every way out.
  const std::unique_ptr<RegistryAccessor> accessor =
      registry.CreateAccessor(KeyReadRights(run.view));
  const auto key_name = [&] { return std::string(root_text) + "\\" + std::string(key_path); };
  if (!accessor) {
    run.messages.Error("Error opening registry to read " + key_name());
    return RegistryStatus::NoAccessor;
  }
  accessor->SetRoot(root);
  if (!accessor->OpenKey(key_path)) {
    KeyOpenFailure failure = accessor->LastOpenFailure();
    // A key named in UTF-8 on a command line (a POSIX shell's), which a run
    // in the code page cannot spell.
    if (depth == 0 && run.text.text == TextEncoding::Ansi && IsUtf8BeyondAscii(key_path)) {
      failure.outside_code_page = true;
    }
    run.messages.Error(KeyOpenError(key_name(), failure, run.text.text));
    return RegistryStatus::KeyNotOpened;
  }
  // The key the run names is checked whole, each key below it by its own name.
  if (depth == 0) {
    KeyNameNotes().CheckKey(run.messages, root_text, key_path, run.text.text);
  } else {
    KeyNameNotes().CheckLastPart(run.messages, root_text, key_path, run.text.text);
  }

  std::optional<EndBannerGuard> closing;
  if (depth == 0) {
    BeginBanner(out);
    closing.emplace(out, [&run] { run.type_losses.WriteWarning(run.messages); });
  }
  if (excluded) {
    if (closing) FinishCapture(run, out, *closing);
    return RegistryStatus::Converted;
  }
  // Messages name the key where the lines put it.
  std::string placed_path;
  if (!place.key_prefix.empty()) AppendKeyBelow(place.key_prefix, key_path, placed_path);
  const KeyLines lines{run, out, root_text, key,
                       place.key_prefix.empty() ? key_path : std::string_view(placed_path)};
  // With -diff a key the earlier state had writes no line of its own.
  const bool new_key =
      run.capture == nullptr || run.capture->AfterKey(root, key_path) == CaptureDiff::KeyState::New;

  // A key whose only content is subkeys gets no line of its own when those
  // subkeys follow; any other key without values gets one EmptyKeyLine.
  // The listings themselves tell what the key holds.
  bool has_values = false;
  try {
    has_values = ConvertValues(lines, *accessor) != 0;
  } catch (const RegistryError& failure) {
    // The value's name alone does not tell which key failed.
    throw RegistryError(std::string(failure.what()) + " in " + key_name());
  }
  const bool subkeys_follow = recurse == RecurseSubkeys::Yes || depth != 0;
  std::vector<std::string> subkeys;
  if (subkeys_follow && !has_values) subkeys = accessor->GetKeyNames();
  if (!has_values && subkeys.empty() && new_key) EmptyKeyLine(out, root_text, key);

  if (recurse == RecurseSubkeys::Yes) {
    if (has_values) subkeys = accessor->GetKeyNames();
    std::string subkey_path(key_path);
    subkey_path += '\\';
    const std::size_t prefix = subkey_path.size();
    for (const std::string& name : subkeys) {
      subkey_path.resize(prefix);
      subkey_path += name;
      // A subkey that cannot be converted has reported itself; its siblings
      // are converted all the same.
      (void)ConvertKey(run, registry, depth + 1, out, recurse, subkey_path, place, root);
    }
  }
  if (closing) FinishCapture(run, out, *closing);
  return RegistryStatus::Converted;
}

}  // namespace

RegistryStatus ConvertRegistryKey(const RunContext& run, Registry& registry, ScriptStream& out,
                                  RecurseSubkeys recurse, std::string_view key_path,
                                  std::string_view root_text, RootKey root) {
  return ConvertKey(run, registry, 0, out, recurse, key_path, ScriptRoot(root_text, run.context),
                    root);
}

}  // namespace kalvoren
