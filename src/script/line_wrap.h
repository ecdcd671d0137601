// Keeping every physical line of the script short enough for makensis,
// which refuses a line longer than kLongestScriptLine characters. A longer
// command is cut into parts joined by NSIS's line continuation: a backslash
// at the end of a line, which makensis drops, then dropping the blanks that
// start the next line, before it reads the command. Cuts therefore fall only
// between two printable ASCII characters, the second of them no blank, and
// never inside a "$" sequence (an escape, "$$", a variable, "${...}") or
// right after a backslash or a "$", so the joined command is the same text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kalvoren {

// The longest line makensis reads, line end not counted.
inline constexpr std::size_t kLongestScriptLine = 16382;

// Appends `line` (one command without its line end) to `out`: unchanged when
// it has at most `longest` bytes, else in parts of at most `longest` bytes,
// each but the last ending with a backslash and a line feed. A stretch with
// no place to cut stays whole (a run of thousands of blanks or dollar signs,
// say); returns false when that left a part longer than `longest`.
[[nodiscard]] bool AppendWrapped(std::string_view line, std::size_t longest, std::string& out);

// The same text handed to `write` in order, part by part (a part, then
// the backslash and line feed after it, and so on), so that a long command
// reaches the stream without a second copy of it. Returns what
// AppendWrapped returns.
[[nodiscard]] bool WriteWrapped(std::string_view line, std::size_t longest,
                                const std::function<void(std::string_view)>& write);

}  // namespace kalvoren
