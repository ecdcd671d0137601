// Which registry view a script's keys go to, and the root each line names.
// With the 64-bit view (option -64) every line of HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER (and SHCTX) runs in a frame
// (ViewFrame) that sets SetRegView 64 on 64-bit Windows only: there the
// keys reach the 64-bit view, on 32-bit Windows the only view there is; the
// root and path stay as the source has them, WOW6432Node included. With the
// shell context (option -shctx) the keys of HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE are written with the root SHCTX, those of
// HKEY_CLASSES_ROOT too, below "Software\Classes\". Every writer of key
// lines (script, uninstall file) takes its roots here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvoren {

enum class RegistryView {
  Default,  // the roots as the source names them
  Native64  // option -64: the source is a 64-bit registry
};

enum class ShellContext {
  Off,  // the roots as the source names them
  On    // option -shctx: the installer's shell context chooses the hive
};

// The source roots that the shell context merges into SHCTX.
enum class ContextHive { None, User, Machine, Classes };

// Where a line puts a key of a source root.
struct ScriptKeyRoot {
  std::string_view root;        // the root the line names
  std::string_view key_prefix;  // written before the key's path: "Software\Classes\" or empty
  ContextHive hive;             // the source root, when the shell context merges it
};

// The root a line names for a key whose root the source spells `root` (long
// or short name, any letter case); without the shell context, and for
// other roots, it comes back unchanged.
[[nodiscard]] ScriptKeyRoot ScriptRoot(std::string_view root,
                                       ShellContext context = ShellContext::Off);

// Appends the path of a key `path` below `key_prefix` (a ScriptKeyRoot's):
// the prefix and the path, or for an empty path the prefix without its
// closing backslash. The prefix needs no escape, so this serves the
// source's text and the escaped text alike.
void AppendKeyBelow(std::string_view key_prefix, std::string_view path, std::string& out);

// True for the roots (any spelling) whose lines the 64-bit view frames:
// HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and SHCTX.
[[nodiscard]] bool IsViewRoot(std::string_view script_root);

// The lines around the lines of the 64-bit view's roots. On 64-bit Windows
// those run under SetRegView 64, every other line under the installer's
// own view, which SetRegView lastused gives back; the script ends in it. On
// 32-bit Windows the frame changes nothing: SetRegView 64 would make every
// registry command fail there.
class ViewFrame {
 public:
  explicit ViewFrame(RegistryView view = RegistryView::Default) : view_(view) {}

  // The first line that named a root: where the stream stood before it,
  // and whether it ran in the frame. A piece of a script converted apart
  // was framed as if nothing came before it; these mend it for the frame
  // the script before it left (see Open).
  struct FirstLine {
    std::size_t position = 0;
    bool view64 = false;
  };

  // The lines to write before a line that names `root`, which the stream
  // writes at `position`; empty when none.
  [[nodiscard]] std::string_view Before(std::string_view root, std::size_t position = 0) {
    if (view_ == RegistryView::Default) return {};
    const bool view64 = IsViewRoot(root);
    if (!first_line_) first_line_ = FirstLine{position, view64};
    return Switch(view64);
  }
  // The lines to write before the script's end; empty when none.
  [[nodiscard]] std::string_view AtEnd() { return Switch(false); }
  // True when a line naming `root` runs inside the frame, under SetRegView
  // 64 on 64-bit Windows: a form that reaches the registry by other means
  // than NSIS's commands must choose the 64-bit view there itself.
  [[nodiscard]] bool Frames(std::string_view root) const {
    return view_ == RegistryView::Native64 && IsViewRoot(root);
  }

  // True while the frame's SetRegView 64 is in force; Resume sets it, for
  // a script whose lines up to here were written by another frame.
  [[nodiscard]] bool Open() const { return open_; }
  void Resume(bool open) { open_ = open; }
  [[nodiscard]] const std::optional<FirstLine>& First() const { return first_line_; }
  // The lines that switch the frame on (true) or off.
  [[nodiscard]] static std::string_view SwitchLines(bool view64);

 private:
  std::string_view Switch(bool view64);

  RegistryView view_;
  bool open_ = false;  // the frame's SetRegView 64 is in force
  std::optional<FirstLine> first_line_;
};

// The access rights for opening live keys: the 64-bit view adds the flag
// that makes a 32-bit program see the 64-bit registry.
[[nodiscard]] std::uint32_t KeyReadRights(RegistryView view);

// True when a segment of `key_path` is WOW6432Node (any letter case): the
// 32-bit view's keys as a 64-bit registry holds them.
[[nodiscard]] bool HasWow64Segment(std::string_view key_path);

}  // namespace kalvoren
