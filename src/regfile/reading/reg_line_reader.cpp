/*
 * Turns lines into sink calls through two pieces of state: in_list_ is tested first, so a running
 * hex list gets the next line whatever it looks like, and otherwise scope_ decides whether value
 * lines and unreadable ones count. Names and data go to the sink as views; only a list that
 * continues copies what it needs into members. Finish must follow the last line, or an unfinished
 * list and the last EndKey never reach the sink.
 */
#include "regfile/reading/reg_line_reader.h"

#include "base/hex_digits.h"
#include "regfile/reading/editor_characters.h"
#include "regfile/reading/hex_list.h"
#include "regfile/reading/reg_line_syntax.h"

namespace kalvoren {
namespace {

// Of a list's first line, kept for the warning: enough for what it shows.
constexpr std::size_t kKeptOfFirstLine = 80;

// A name of a value line with its quotes around it, which stand right
// before and after it in the line; the default value's is empty.
std::string_view Quoted(std::string_view name) {
  // Widens the view by one byte on each side, so `name` must still lie in its line: 3 bytes become
  // 5. An empty name may have no quotes around it.
  return name.empty() ? name : std::string_view(name.data() - 1, name.size() + 2);
}

}  // namespace

void RegLineReader::Line(std::string_view line, LineLoss loss) {
  if (in_list_) {
    ListLine(line, loss);
    return;
  }
  const StartedLine started = StartOf(line);
  switch (started.start) {
    case LineStart::Blank: return;
    case LineStart::Key: KeyLine(line, started.rest, loss); return;
    case LineStart::Value:
      if (scope_ == Scope::InKey) ValueLine(line, started.rest, loss);
      return;
    case LineStart::Other:
      if (scope_ == Scope::InKey && started.rest.front() != ';') Skip(line);
      return;
  }
}

void RegLineReader::KeyLine(std::string_view line, std::string_view rest, LineLoss loss) {
  const std::optional<std::string_view> name = KeyLineName(rest, encoding_);
  if (!name) {
    if (scope_ == Scope::InKey) Skip(line);
    return;
  }
  // The open key ends before the new name is judged, so a deletion or refusal closes it too and
  // keys never nest in the sink.
  if (scope_ == Scope::InKey) sink_.EndKey();
  const KeyName read = ReadKeyName(*name, encoding_, scratch_);
  switch (read.kind) {
    case KeyName::Kind::Key:
      sink_.BeginKey(read.key, loss);
      scope_ = Scope::InKey;
      return;
    case KeyName::Kind::Deletion: sink_.DeleteKey(read.key, loss); break;
    case KeyName::Kind::Refused: sink_.RefuseKey(*name, read.refusal); break;
  }
  scope_ = Scope::NoKey;
}

void RegLineReader::ValueLine(std::string_view line, std::string_view rest, LineLoss loss) {
  const std::optional<kalvoren::ValueLine> value = ReadValueLine(rest, encoding_);
  if (!value) {
    Skip(line);
    return;
  }
  const std::optional<ValueData> data = ReadValueData(value->data, encoding_);
  if (!data) {
    Skip(line);
    return;
  }
  if (data->kind != RegValueKind::Hex) {
    sink_.Value(RegValue{value->name, Quoted(value->name), data->kind, data->text, data->number},
                loss);
    return;
  }
  // Cleared here and not in ListLine, where further items join those already read.
  items_.clear();
  switch (ReadHexLine(data->text, encoding_, items_)) {
    case HexLineEnd::Complete:
      sink_.Value(
          RegValue{value->name, Quoted(value->name), RegValueKind::Hex, items_, data->number},
          loss);
      return;
    case HexLineEnd::Invalid: Skip(line); return;
    case HexLineEnd::Continues:
      // The line's text goes with the next piece of the file: what the
      // value needs of it is kept.
      in_list_ = true;
      list_name_.assign(Quoted(value->name));
      list_type_ = data->number;
      list_loss_ = loss;
      list_first_line_.assign(line.substr(0, kKeptOfFirstLine));
      return;
  }
}

void RegLineReader::ListLine(std::string_view line, LineLoss loss) {
  const std::string_view rest = SkipLineBlanks(line);
  if (EndsData(rest)) return;  // a blank or comment line between the list's lines
  const bool digit = HexDigitValue(rest.front()) >= 0 ||
                     (static_cast<unsigned char>(rest.front()) >= 0x80 &&
                      IsEditorHexDigit(CharacterAt(rest, 0, encoding_).code_point));
  if (!digit) {
    // scope_ is left alone: a list starts only inside a key, and that key stays open for the value
    // lines after the break.
    in_list_ = false;
    skipped_.Note(SkipKind::BrokenList, list_first_line_);
    return;
  }
  // One lossy line marks the whole value; a later intact line does not undo it.
  if (loss == LineLoss::Lost) list_loss_ = LineLoss::Lost;
  switch (ReadHexLine(rest, encoding_, items_)) {
    case HexLineEnd::Continues: return;
    case HexLineEnd::Complete: EndList(); return;
    case HexLineEnd::Invalid:
      in_list_ = false;
      skipped_.Note(SkipKind::Malformed, list_first_line_);
      return;
  }
}

void RegLineReader::EndList() {
  in_list_ = false;
  const std::string_view quoted = list_name_;
  const std::string_view name = quoted.empty() ? quoted : quoted.substr(1, quoted.size() - 2);
  sink_.Value(RegValue{name, quoted, RegValueKind::Hex, items_, list_type_}, list_loss_);
}

void RegLineReader::Skip(std::string_view line) {
  // `"a"=xyz` is noted as Malformed, `abc` as NoEquals.
  skipped_.Note(line.find('=') == std::string_view::npos ? SkipKind::NoEquals : SkipKind::Malformed,
                line);
}

void RegLineReader::Finish() {
  // The list's value belongs to the open key, so it goes out before EndKey.
  if (in_list_) EndList();
  if (scope_ == Scope::InKey) sink_.EndKey();
  scope_ = Scope::BeforeKeys;
}

}  // namespace kalvoren
