#include "script/folder_maps.h"

#include <algorithm>

namespace kalvoren {
namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the "$" sequence at `at` of `text`, or 0 when it is none.
std::size_t DollarSequence(std::string_view text, std::size_t at, std::string& refusal) {
  if (at + 1 >= text.size()) {
    refusal = "it ends with a \"$\" that begins nothing; write $$ for a dollar sign";
    return 0;
  }
  const char next = text[at + 1];
  if (next == '$') return 2;
  if (next == '\\') {
    const char escaped = at + 2 < text.size() ? text[at + 2] : '\0';
    if (escaped == 'r' || escaped == 'n' || escaped == 't' || escaped == '"' || escaped == '\'' ||
        escaped == '`') {
      return 3;
    }
    refusal = "it holds \"$\\\" without r, n, t or a quote after it, which is no NSIS escape";
    return 0;
  }
  if (next == '{' || next == '(') {
    const char close = next == '{' ? '}' : ')';
    const std::size_t end = text.find(close, at + 2);
    if (end == std::string_view::npos || end == at + 2 ||
        text.substr(at + 2, end - at - 2).find_first_of(" $\t{(") != std::string_view::npos) {
      refusal = std::string("it holds \"$") + next + "\" without a name and its closing \"" +
                close + "\"";
      return 0;
    }
    return end + 1 - at;
  }
  if (IsNameCharacter(next)) {
    std::size_t end = at + 1;
    while (end < text.size() && IsNameCharacter(text[end])) ++end;
    return end - at;
  }
  refusal =
      "it holds a \"$\" that begins no variable, constant or escape; write $$ for a dollar sign";
  return 0;
}

}  // namespace

std::string RefusalOfMapText(std::string_view text) {
  // The usual cause: a shell expanded "$INSTDIR" in double quotes to nothing.
  if (text.empty()) {
    return "it is empty (a shell expands a $ name such as $INSTDIR in double quotes, to nothing "
           "when it has no such variable: quote the argument with single quotes, "
           "-map 'C:\\Program Files\\App=$INSTDIR')";
  }
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '"') return "it holds a double quote, which would end the string; write $\\\" for one";
    if (IsControl(c)) {
      return "it holds a line break or another control character, which would end or break "
             "the command; write $\\r, $\\n or $\\t";
    }
    if (c != '$') {
      ++at;
      continue;
    }
    std::string refusal;
    const std::size_t length = DollarSequence(text, at, refusal);
    if (length == 0) return refusal;
    if (length == 2 && text[at + 1] == '$' && at + 2 == text.size()) {
      return "it ends with $$ (a dollar sign), which the folder's backslash after it could make "
             "an escape of";
    }
    at += length;
  }
  if (text.back() == '\\') {
    return "it ends with a backslash, and the folder's own backslash (or the end of the "
           "string) follows it";
  }
  return {};
}

FolderMapReading ReadFolderMap(std::string_view argument, TextEncoding encoding) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) return {std::nullopt, "it has no \"=\" (PATH=TEXT)"};
  std::string_view path = argument.substr(0, equals);
  const std::string_view text = argument.substr(equals + 1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.find('\\') == std::string_view::npos) {
    return {std::nullopt,
            "its PATH is no folder path with a backslash, such as C:\\Program Files\\App"};
  }
  for (const char c : path) {
    if (c == '"' || IsControl(c)) {
      return {std::nullopt,
              "its PATH holds a double quote or a control character, which no "
              "folder path holds"};
    }
  }
  if (std::string refusal = RefusalOfMapText(text); !refusal.empty()) {
    return {std::nullopt, "its TEXT is refused: " + refusal};
  }
  // The path is found in escaped text, so it is escaped as that text is.
  TextRules plain;
  plain.SuppressFolders = true;
  plain.text = encoding;
  return {FolderMap{EscapeRegistryText(path, plain), std::string(text)}, {}};
}

void OrderFolderMaps(std::vector<FolderMap>& maps) {
  std::stable_sort(maps.begin(), maps.end(), [](const FolderMap& a, const FolderMap& b) {
    return a.path.size() > b.path.size();
  });
}

}  // namespace kalvoren
