// Asks the registry which value names it holds equal, one UTF-16 unit at a
// time, for scripts/case-table/make-case-table. It writes one value per unit
// c (1 to FFFF) into a scratch key, named by c alone with c as its data, in
// increasing c: a name the registry holds equal to an earlier one overwrites
// that value's data. Reading each name back then gives the last unit of its
// class, so two units are one name exactly when they read the same data.
// Prints one line per unit: "c found upcase", in hexadecimal, where upcase
// is the system's RtlUpcaseUnicodeChar of c, for the cross-check.
#include <windows.h>

#include <cstdio>

namespace {

using Upcase = WCHAR(WINAPI*)(WCHAR);

constexpr const wchar_t* kScratch = L"Software\\KalvorenCaseProbe";

}  // namespace

int main() {
  const auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  if (upcase == nullptr) {
    std::fprintf(stderr, "RtlUpcaseUnicodeChar is missing\n");
    return 1;
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    std::fprintf(stderr, "cannot create the scratch key\n");
    return 1;
  }
  for (DWORD c = 1; c <= 0xFFFF; ++c) {
    const wchar_t name[2] = {static_cast<wchar_t>(c), 0};
    if (RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c), sizeof c) !=
        ERROR_SUCCESS) {
      std::fprintf(stderr, "cannot write the value %04lX\n", c);
      return 1;
    }
  }
  for (DWORD c = 1; c <= 0xFFFF; ++c) {
    const wchar_t name[2] = {static_cast<wchar_t>(c), 0};
    DWORD found = 0;
    DWORD size = sizeof found;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&found), &size) !=
        ERROR_SUCCESS) {
      std::fprintf(stderr, "cannot read the value %04lX\n", c);
      return 1;
    }
    std::printf("%04lX %04lX %04X\n", c, found,
                static_cast<unsigned>(upcase(static_cast<WCHAR>(c))));
  }
  RegCloseKey(key);
  RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  return 0;
}
