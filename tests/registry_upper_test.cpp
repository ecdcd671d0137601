// The registry's upper-case table: every unit's upper case lies in its own
// class, and (under Wine) the live registry holds two one-unit names equal
// exactly when the table gives them the same upper case, for all 65535 of
// them, so that the table stays true to the registry it was taken from.
#include "base/registry_upper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kalvoren {
namespace {

TEST(RegistryUpperTest, EveryUpperCaseIsItsOwnUpperCase) {
  for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const char16_t upper = RegistryUpper(static_cast<char16_t>(unit));
    ASSERT_EQ(RegistryUpper(upper), upper) << std::hex << unit;
  }
}

TEST(RegistryUpperTest, SurrogatesAndUnitsWithoutCaseAreTheirOwn) {
  const struct {
    char16_t unit;
    char16_t upper;
  } cases[] = {
      {u'a', u'A'},
      {u'Z', u'Z'},
      {u'\u00DF', u'\u00DF'},
      {u'\u0131', u'\u0131'},
      {u'\u0250', u'\u2C6F'},
      {u'\u03C2', u'\u03C2'},
      {u'\u10D0', u'\u1C90'},
      {u'\uAB70', u'\u13A0'},
      {char16_t{0xD800}, char16_t{0xD800}},
      {char16_t{0xDFFF}, char16_t{0xDFFF}},
      {u'\uFF41', u'\uFF21'},
      {u'0', u'0'},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(static_cast<unsigned>(row.unit));
    EXPECT_EQ(RegistryUpper(row.unit), row.upper);
  }
}

#ifdef _WIN32
// One value per unit, named by the unit and holding it as data, written in
// increasing order into one key: a name the registry holds equal to an
// earlier one overwrites that value, so each name reads back the last unit
// of its class. The table's classes must give the same last units.
TEST(RegistryUpperTest, TheTableIsTheLiveRegistrys) {
  const std::wstring path = L"Software\\kalvoren-upper-test-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount());
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (DWORD unit = 1; unit <= 0xFFFF; ++unit) {
    const wchar_t name[2] = {static_cast<wchar_t>(unit), 0};
    ASSERT_EQ(
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&unit), sizeof unit),
        ERROR_SUCCESS)
        << std::hex << unit;
  }
  std::vector<std::uint32_t> last_of_class(0x10000, 0);
  for (std::uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
    last_of_class[RegistryUpper(static_cast<char16_t>(unit))] = unit;
  }
  using Upcase = WCHAR(WINAPI*)(WCHAR);
  const auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  std::size_t differences = 0;
  for (DWORD unit = 1; unit <= 0xFFFF && differences < 20; ++unit) {
    const wchar_t name[2] = {static_cast<wchar_t>(unit), 0};
    DWORD found = 0;
    DWORD size = sizeof found;
    ASSERT_EQ(RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&found), &size),
              ERROR_SUCCESS)
        << std::hex << unit;
    const char16_t upper = RegistryUpper(static_cast<char16_t>(unit));
    if (found != last_of_class[upper] || upcase(static_cast<WCHAR>(unit)) != upper) {
      ADD_FAILURE() << std::hex << "unit " << unit << ": the registry found " << found
                    << ", the table expects " << last_of_class[upper]
                    << "; the system's upper case is "
                    << static_cast<unsigned>(upcase(static_cast<WCHAR>(unit))) << ", the table's "
                    << static_cast<unsigned>(upper);
      ++differences;
    }
  }
  RegCloseKey(key);
  RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}
#endif

}  // namespace
}  // namespace kalvoren
