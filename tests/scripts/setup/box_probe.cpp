// Describes the message box that is open with a given title, as a person sees
// it: prints "title: ", "text: " and "buttons: " lines (the visible buttons in
// order, "&" marks kept) and exits 0; exits 1 when no such box is open.
// A box is found by its dialog class and title; it is read through window
// messages, so it may belong to any process of the same Wine session.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string WindowText(HWND window) {
  char text[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  return std::string(text, static_cast<std::size_t>(copied));
}

struct BoxControls {
  std::string text;
  std::string buttons;
};

BOOL CALLBACK ReadControl(HWND control, LPARAM context) {
  auto& box = *reinterpret_cast<BoxControls*>(context);
  char class_name[64] = {};
  GetClassNameA(control, class_name, sizeof class_name);
  if (!IsWindowVisible(control)) return TRUE;
  const std::string text = WindowText(control);
  if (lstrcmpiA(class_name, "Button") == 0) {
    if (!box.buttons.empty()) box.buttons += ' ';
    box.buttons += text;
  } else if (lstrcmpiA(class_name, "Static") == 0 && !text.empty()) {
    box.text = text;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: box_probe title\n", stderr);
    return 2;
  }
  HWND box_window = FindWindowA("#32770", argv[1]);
  if (box_window == nullptr || !IsWindowVisible(box_window)) return 1;
  BoxControls box;
  EnumChildWindows(box_window, ReadControl, reinterpret_cast<LPARAM>(&box));
  std::printf("title: %s\ntext: %s\nbuttons: %s\n", WindowText(box_window).c_str(),
              box.text.c_str(), box.buttons.c_str());
  return 0;
}
