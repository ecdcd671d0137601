#include "script/script_lines.h"

#include <cstring>
#include <string>
#include <vector>

#include "script/line_wrap.h"

#ifndef KALVOREN_HOME_PAGE
#define KALVOREN_HOME_PAGE "https://kalvoren.invalid/"
#endif

namespace kalvoren {
namespace {

constexpr std::string_view kCredit = "the Kalvoren contributors";
constexpr std::string_view kHomePage = KALVOREN_HOME_PAGE;

// Around a command that uses "$0" for a backslash (see LineBuilder::Quoted): the
// variable is saved, set, and restored after the command.
constexpr std::string_view kScratchBegin = "Push $0\nStrCpy $0 \"\\\"\n";
constexpr std::string_view kScratchEnd = "Pop $0\n";

// A banner line: the label and text, blanks up to column 79, "#" in column 80.
std::string BoxLine(std::string_view label, std::string_view text) {
  std::string line(label);
  line += text;
  if (line.size() < 79) line.append(79 - line.size(), ' ');
  line += "#\n";
  return line;
}

// Every form is assembled in one buffer and handed to the stream in one
// write, which keeps the stream's line-end scan to one pass per line. The
// buffer is the same for every line (a run has one thread and builds one line
// at a time), so a line costs no allocation once the longest has been seen.
class LineBuilder {
 public:
  explicit LineBuilder(std::string_view command) : line_(SharedBuffer()) { line_.assign(command); }
  LineBuilder& Add(std::string_view piece) {
    line_ += piece;
    return *this;
  }
  LineBuilder& Key(std::string_view root, std::string_view key) {
    line_ += ' ';
    line_ += root;
    line_ += ' ';
    return Quoted(key);
  }
  LineBuilder& Value(QName name) {
    line_ += ' ';
    return Token(name.text);
  }
  LineBuilder& Value(Name name) {
    line_ += ' ';
    return Quoted(name.text);
  }
  LineBuilder& QuotedValue(std::string_view qvalue) {
    line_ += ' ';
    return Token(qvalue);
  }
  // A token built in the line; a quoted one gets the treatment of Quoted.
  LineBuilder& QuotedValue(LineToken& qvalue) {
    line_ += ' ';
    const std::size_t start = line_.size();
    qvalue.AppendTo(line_);
    if (line_.size() - start >= 2 && line_[start] == '"' && line_.back() == '"') {
      PlaceStranded(start + 1, line_.size() - 1);
    }
    return *this;
  }
  LineBuilder& Add(LineToken& token) {
    token.AppendTo(line_);
    return *this;
  }
  LineBuilder& Hex(std::uint32_t number) {
    char digits[8];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[number & 0xF];
      number >>= 4;
    } while (number != 0);
    line_ += " 0x";
    while (count > 0) line_ += digits[--count];
    return *this;
  }
  // Appends each byte as two lower-case digits.
  LineBuilder& Bytes(std::span<const unsigned char> bytes) {
    for (unsigned char byte : bytes) {
      line_ += "0123456789abcdef"[byte >> 4];
      line_ += "0123456789abcdef"[byte & 0xF];
    }
    return *this;
  }
  // A line longer than makensis reads goes to the stream in wrapped pieces,
  // straight from the line, without a wrapped copy of it.
  void WriteTo(ScriptStream& out) {
    if (scratch_) out.Write(kScratchBegin);
    if (line_.size() > kLongestScriptLine) {
      if (!WriteWrapped(line_, kLongestScriptLine,
                        [&out](std::string_view piece) { out.Write(piece); })) {
        out.NoteUnbreakableLine();
      }
      out.Write("\n");
    } else {
      line_ += '\n';
      out.Write(line_);
    }
    if (scratch_) out.Write(kScratchEnd);
  }

 private:
  // A token that arrives with its quotes; anything else is placed as it is.
  LineBuilder& Token(std::string_view token) {
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') return Add(token);
    return Quoted(token.substr(1, token.size() - 2));
  }

  LineBuilder& Quoted(std::string_view text) {
    line_ += '"';
    const std::size_t start = line_.size();
    line_ += text;
    PlaceStranded(start, line_.size());
    line_ += '"';
    return *this;
  }

  // The escaped text between quotes at [begin, end) of the line, made safe
  // in place. makensis reads "$\"" as a quote wherever it stands, the second
  // dollar of a literal "$$" included, and inside a string "$\'" and "$\`"
  // as well: so a literal dollar followed by a backslash that ends the text,
  // or that comes before either of those quotes, has no form of its own.
  // Such a backslash is written as "$0", which the lines around the command
  // set to a backslash (and restore). The line grows only when one is found.
  void PlaceStranded(std::size_t begin, std::size_t end) {
    const std::string_view text(line_.data() + begin, end - begin);
    std::vector<std::size_t> stranded;  // positions in `text`
    std::size_t at = 0;
    while ((at = text.find('$', at)) != std::string_view::npos) {
      if (at + 1 >= text.size() || text[at + 1] != '$') {
        ++at;  // an escape or a variable: none ends with such a backslash
        continue;
      }
      at += 2;
      if (at < text.size() && text[at] == '\\' &&
          (at + 1 == text.size() || text[at + 1] == '\'' || text[at + 1] == '`')) {
        stranded.push_back(at);
        ++at;
      }
    }
    if (stranded.empty()) return;
    scratch_ = true;
    // Each backslash becomes two characters: the text moves right, from its
    // end, piece by piece, so that no byte is overwritten before it moved.
    const std::size_t old_size = line_.size();
    line_.resize(old_size + stranded.size());
    char* const data = line_.data();
    std::size_t source_end = old_size;
    std::size_t target_end = line_.size();
    for (std::size_t i = stranded.size(); i-- > 0;) {
      const std::size_t backslash = begin + stranded[i];
      const std::size_t tail = source_end - (backslash + 1);
      target_end -= tail;
      std::memmove(data + target_end, data + backslash + 1, tail);
      target_end -= 2;
      data[target_end] = '$';
      data[target_end + 1] = '0';
      source_end = backslash;
    }
  }

  static std::string& SharedBuffer() {
    thread_local std::string buffer;
    return buffer;
  }

  std::string& line_;
  bool scratch_ = false;  // the line uses "$0" for a backslash
};

// Every form that writes a value or deletes something reports it to the
// stream's recorder with one of these calls, after its line.
void Recorded(ScriptStream& out, std::string_view root, std::string_view key, Name name) {
  if (LineRecorder* recorder = out.Recorder()) recorder->ValueWritten(root, key, name.text);
}
void Recorded(ScriptStream& out, std::string_view root, std::string_view key, QName name) {
  std::string_view bare = name.text;
  if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
    bare = bare.substr(1, bare.size() - 2);
  }
  Recorded(out, root, key, Name{bare});
}
void RecordedDeletion(ScriptStream& out) {
  if (LineRecorder* recorder = out.Recorder()) recorder->DeletionWritten();
}

template <typename NameT, typename ValueT>
void WriteString(ScriptStream& out, std::string_view command, std::string_view root,
                 std::string_view key, NameT name, ValueT&& qvalue) {
  LineBuilder(command).Key(root, key).Value(name).QuotedValue(qvalue).WriteTo(out);
  Recorded(out, root, key, name);
}

template <typename NameT>
void WriteMultiString(ScriptStream& out, std::string_view root, std::string_view key, NameT name,
                      std::span<const unsigned char> bytes) {
  LineBuilder("WriteRegMultiStr /REGEDIT5")
      .Key(root, key)
      .Value(name)
      .Add(" ")
      .Bytes(bytes)
      .WriteTo(out);
  Recorded(out, root, key, name);
}

}  // namespace

void BeginBanner(ScriptStream& out) {
  std::string banner;
  banner += "############################### kalvoren begin #################################\n";
  banner += "# This NSIS-script was generated by the Kalvoren utility                       #\n";
  banner += BoxLine("# Author  : ", kCredit);
  banner += BoxLine("# URL     : ", kHomePage);
  banner += "# Usage   : You can freely inserts this into your setup script as inline text  #\n";
  banner += "#           or include file with the help of !include directive.               #\n";
  banner += "#           Please don't remove this header.                                   #\n";
  banner.append(80, '#');
  banner += "\n\n";
  out.Write(banner);
  out.MarkScriptBegun();
  if (LineRecorder* recorder = out.Recorder()) recorder->ScriptBegun();
}

void EndBanner(ScriptStream& out) {
  out.Write("\n###############################  kalvoren end  #################################\n");
}

void DeleteKeyLine(ScriptStream& out, std::string_view root, std::string_view key) {
  LineBuilder("DeleteRegKey").Key(root, key).WriteTo(out);
  RecordedDeletion(out);
}

void EmptyKeyLine(ScriptStream& out, std::string_view root, std::string_view key) {
  LineBuilder("WriteRegStr").Key(root, key).Add(" \"\" \"\"").WriteTo(out);
  Recorded(out, root, key, Name{""});
}

void DeleteValueLine(ScriptStream& out, std::string_view root, std::string_view key, QName name) {
  LineBuilder("DeleteRegValue").Key(root, key).Value(name).WriteTo(out);
  RecordedDeletion(out);
}

void UninstallValueLine(ScriptStream& out, std::string_view root, std::string_view key, Name name) {
  LineBuilder("DeleteRegValue").Key(root, key).Value(name).WriteTo(out);
}

void UninstallKeyLine(ScriptStream& out, std::string_view root, std::string_view key) {
  LineBuilder("DeleteRegKey").Add(" /ifempty").Key(root, key).WriteTo(out);
}

void StringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                std::string_view qvalue) {
  WriteString(out, "WriteRegStr", root, key, name, qvalue);
}

void StringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                std::string_view qvalue) {
  WriteString(out, "WriteRegStr", root, key, name, qvalue);
}

void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      std::string_view qvalue) {
  WriteString(out, "WriteRegExpandStr", root, key, name, qvalue);
}

void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                      std::string_view qvalue) {
  WriteString(out, "WriteRegExpandStr", root, key, name, qvalue);
}

void StringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                LineToken& qvalue) {
  WriteString(out, "WriteRegStr", root, key, name, qvalue);
}

void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      LineToken& qvalue) {
  WriteString(out, "WriteRegExpandStr", root, key, name, qvalue);
}

void DwordLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
               std::uint32_t number) {
  LineBuilder("WriteRegDWORD").Key(root, key).Value(name).Hex(number).WriteTo(out);
  Recorded(out, root, key, name);
}

void DwordLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
               std::uint32_t number) {
  LineBuilder("WriteRegDWORD").Key(root, key).Value(name).Hex(number).WriteTo(out);
  Recorded(out, root, key, name);
}

void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                std::string_view hextext) {
  LineBuilder line("WriteRegBin");
  line.Key(root, key).Value(name).Add(" ");
  line.Add(hextext.empty() ? std::string_view("\"\"") : hextext).WriteTo(out);
  Recorded(out, root, key, name);
}

void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                std::span<const unsigned char> bytes) {
  LineBuilder line("WriteRegBin");
  line.Key(root, key).Value(name).Add(" ");
  if (bytes.empty()) line.Add("\"\"");
  line.Bytes(bytes).WriteTo(out);
  Recorded(out, root, key, name);
}

void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                LineToken& hexdigits) {
  LineBuilder line("WriteRegBin");
  line.Key(root, key).Value(name).Add(" ").Add(hexdigits).WriteTo(out);
  Recorded(out, root, key, name);
}

void MultiStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                     std::span<const unsigned char> bytes) {
  WriteMultiString(out, root, key, name, bytes);
}

void MultiStringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                     std::span<const unsigned char> bytes) {
  WriteMultiString(out, root, key, name, bytes);
}

// makensis takes the command without data as a value of no data.
void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
              std::string_view hextext) {
  LineBuilder line("WriteRegNone");
  line.Key(root, key).Value(name);
  if (!hextext.empty()) line.Add(" ").Add(hextext);
  line.WriteTo(out);
  Recorded(out, root, key, name);
}

void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
              std::span<const unsigned char> bytes) {
  LineBuilder line("WriteRegNone");
  line.Key(root, key).Value(name);
  if (!bytes.empty()) line.Add(" ").Bytes(bytes);
  line.WriteTo(out);
  Recorded(out, root, key, name);
}

void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
              LineToken& hexdigits) {
  LineBuilder line("WriteRegNone");
  line.Key(root, key).Value(name).Add(" ").Add(hexdigits).WriteTo(out);
  Recorded(out, root, key, name);
}

}  // namespace kalvoren
