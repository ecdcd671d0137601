// The walk goes depth first, one accessor per level, each key's line and
// values written before its subkeys. Text is gathered as UTF-16LE bytes in
// a buffer that goes to the sink whenever it has grown past a block, so a
// hive of any size takes the memory of one block and the walk's path.
#include "registry/registry_snapshot.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/ascii_case.h"
#include "platform/utf8_decoder.h"
#include "script/root_names.h"

namespace kalvoren {
namespace {

constexpr std::size_t kBlock = 1 << 16;
constexpr std::string_view kHexDigits = "0123456789abcdef";

class SnapshotWriter {
 public:
  SnapshotWriter(Registry& registry, std::uint32_t rights, TextEncoding names, ByteSink& sink,
                 SnapshotCounts& counts)
      : registry_(registry), rights_(rights), names_(names), sink_(sink), counts_(counts) {}

  bool Header() {
    buffer_.assign("\xFF\xFE");  // the byte order mark of UTF-16LE
    Ascii("Windows Registry Editor Version 5.00\r\n");
    return Drain(false);
  }

  bool Key(const WatchedKey& watched) {
    return Walk(watched.root, watched.path, Level::Watched) && Drain(true);
  }

 private:
  enum class Level { Watched, Below };

  // The key `path` with its values and subkeys. A watched key that is not
  // there yet is nothing to write; a key below it that cannot be opened
  // is noted.
  bool Walk(RootKey root, const std::string& path, Level level) {
    const std::unique_ptr<RegistryAccessor> accessor = registry_.CreateAccessor(rights_);
    if (accessor == nullptr) return Note(RootLongName(root), path, "");
    accessor->SetRoot(root);
    if (!accessor->OpenKey(path)) {
      return level == Level::Watched ? true : Note(RootLongName(root), path, "");
    }
    ++counts_.keys;
    Ascii("\r\n[");
    Ascii(RootLongName(root));
    if (!path.empty()) {
      Ascii("\\");
      Text(path);
    }
    Ascii("]\r\n");
    try {
      (void)accessor->VisitValues([this, &root, &path](const ValueData& value) {
        if (Spelled(value.name)) {
          Value(value);
        } else {
          (void)Note(counts_.unspellable, RootLongName(root), path,
                     "value " + std::string(value.name));
        }
      });
    } catch (const RegistryError&) {
      // The values before the failed one are written; the key stays.
      (void)Note(RootLongName(root), path, "values");
    }
    if (!Drain(false)) return false;
    std::vector<std::string> names = accessor->GetKeyNames();
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return CompareAsciiIgnoringCase(a, b) < 0;
    });
    for (const std::string& name : names) {
      std::string below = path;
      if (!Spelled(name)) {
        if (!below.empty()) below += '\\';
        below += name;
        (void)Note(counts_.unspellable, RootLongName(root), below, "");
        continue;
      }
      if (!below.empty()) below += '\\';
      below += name;
      if (!Walk(root, below, Level::Below)) return false;
    }
    return true;
  }

  void Value(const ValueData& value) {
    ++counts_.values;
    if (value.name.empty()) {
      Ascii("@=");
    } else {
      Ascii("\"");
      Escaped(value.name);
      Ascii("\"=");
    }
    const std::span<const unsigned char> stored = value.stored;
    if (value.info.type == static_cast<std::uint32_t>(ValueType::String) && IsPlainText(stored)) {
      Ascii("\"");
      for (std::size_t i = 0; i + 2 < stored.size(); i += 2) {
        const char c = static_cast<char>(stored[i]);
        if (c == '\\' || c == '"') Ascii("\\");
        Ascii(std::string_view(&c, 1));
      }
      Ascii("\"\r\n");
      return;
    }
    if (value.info.type == static_cast<std::uint32_t>(ValueType::Dword) && stored.size() == 4) {
      Ascii("dword:");
      for (std::size_t i = 4; i-- > 0;) Hex(stored[i]);
      Ascii("\r\n");
      return;
    }
    if (value.info.type == static_cast<std::uint32_t>(ValueType::Binary)) {
      Ascii("hex:");
    } else {
      Ascii("hex(");
      Ascii(TypeDigits(value.info.type));
      Ascii("):");
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (i != 0) Ascii(",");
      Hex(stored[i]);
      // A list of any length is one line; the sink takes it a block at a time.
      if (buffer_.size() >= kBlock) (void)Drain(false);
    }
    Ascii("\r\n");
  }

  // UTF-16LE text of printable ASCII characters ending in its one NUL: the
  // form an export writes between quotes.
  static bool IsPlainText(std::span<const unsigned char> stored) {
    if (stored.size() < 2 || stored.size() % 2 != 0) return false;
    if (stored[stored.size() - 2] != 0 || stored[stored.size() - 1] != 0) return false;
    for (std::size_t i = 0; i + 2 < stored.size(); i += 2) {
      if (stored[i + 1] != 0 || stored[i] < 0x20 || stored[i] > 0x7E) return false;
    }
    return true;
  }

  static std::string TypeDigits(std::uint32_t type) {
    std::string digits;
    do {
      digits.insert(digits.begin(), kHexDigits[type % 16]);
      type /= 16;
    } while (type != 0);
    return digits;
  }

  void Hex(unsigned char byte) {
    const char digits[2] = {kHexDigits[byte >> 4], kHexDigits[byte & 15]};
    Ascii(std::string_view(digits, 2));
  }

  void Ascii(std::string_view text) {
    for (const char c : text) {
      buffer_ += c;
      buffer_ += '\0';
    }
  }

  // UTF-8 text as UTF-16LE.
  void Text(std::string_view utf8) {
    units_.clear();
    Utf8Decoder decoder;
    decoder.Feed(utf8, units_);
    decoder.Finish(units_);
    for (const char16_t unit : units_) {
      buffer_ += static_cast<char>(unit & 0xFF);
      buffer_ += static_cast<char>(unit >> 8);
    }
  }

  // A value's name between quotes: a backslash and a quote escaped.
  void Escaped(std::string_view utf8) {
    std::size_t begin = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
      if (utf8[at] != '\\' && utf8[at] != '"') continue;
      Text(utf8.substr(begin, at - begin));
      Ascii("\\");
      begin = at;
    }
    Text(utf8.substr(begin));
  }

  bool Note(std::string_view root, std::string_view path, std::string_view what) {
    return Note(counts_.unreadable, root, path, what);
  }
  static bool Note(std::vector<std::string>& list, std::string_view root, std::string_view path,
                   std::string_view what) {
    std::string name(root);
    if (!path.empty()) {
      name += '\\';
      name += path;
    }
    if (!what.empty()) {
      name += " (";
      name += what;
      name += ')';
    }
    list.push_back(std::move(name));
    return true;
  }

  // Whether the script's text spells the UTF-8 name without a loss.
  bool Spelled(std::string_view utf8) {
    if (names_ == TextEncoding::Utf8) return true;
    units_.clear();
    Utf8Decoder decoder;
    decoder.Feed(utf8, units_);
    decoder.Finish(units_);
    spelled_.clear();
    return !AppendUtf16AsText(names_, units_, spelled_);
  }

  // Hands the buffer to the sink once it holds a block, or always when
  // `all` is true; false once the sink failed.
  bool Drain(bool all) {
    if (failed_) return false;
    if (buffer_.empty() || (!all && buffer_.size() < kBlock)) return true;
    failed_ = !sink_.Write(buffer_);
    buffer_.clear();
    return !failed_;
  }

  Registry& registry_;
  std::uint32_t rights_;
  TextEncoding names_;
  ByteSink& sink_;
  SnapshotCounts& counts_;
  std::string buffer_;
  std::u16string units_;
  std::string spelled_;
  bool failed_ = false;
};

}  // namespace

bool WriteRegistrySnapshot(Registry& registry, std::span<const WatchedKey> keys,
                           std::uint32_t rights, TextEncoding names, ByteSink& sink,
                           SnapshotCounts& counts) {
  SnapshotWriter writer(registry, rights, names, sink, counts);
  if (!writer.Header()) return false;
  for (const WatchedKey& key : keys) {
    if (!writer.Key(key)) return false;
  }
  return sink.Flush();
}

}  // namespace kalvoren
