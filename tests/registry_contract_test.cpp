// One table of registry operations, run against the in-memory registry and,
// on Windows, against the system registry with the same keys created for
// real: whatever the in-memory registry answers, a real one answers too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/special_folders.h"
#include "platform/registry.h"
#include "registry/memory_registry.h"
#include "support/registry_fixture.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::AllRegistryFixtures;
using testing::RegistryFixture;

constexpr auto kSz = static_cast<std::uint32_t>(ValueType::String);
constexpr auto kBinary = static_cast<std::uint32_t>(ValueType::Binary);
constexpr auto kDword = static_cast<std::uint32_t>(ValueType::Dword);

// Keys below the fixture's base:
//   Values  every kind of value the readers meet
//   Keys    three subkeys, one with a quote in its name
//   Empty   neither values nor subkeys
//   Listing values that grow the buffers of a listing with data
// Names are created in alphabetical order: the in-memory registry lists
// names in the order they were created, and a registry that keeps its names
// sorted lists them the same way.
void Fill(RegistryFixture& f) {
  using namespace std::string_view_literals;
  f.SetString("Values", "", "default");
  f.SetValue("Values", "Binary", kBinary, "\x00\x0f\x10\x7f\x80\xff"sv);
  f.SetString("Values", "Dword$\"\t\n\r", "odd name");
  f.SetDword("Values", "DwordMax", 0xffffffff);
  f.SetValue("Values", "EmptyBinary", kBinary, "");
  f.SetValue("Values", "EmptyString", kSz, "");
  f.SetString("Values", "Expand", "%SystemRoot%\\x", ValueType::ExpandString);
  f.SetValue("Values", "LongDword", kDword, "\x01\x02\x03\x04\x05\x06\x07\x08"sv);
  f.SetValue("Values", "Multi", static_cast<std::uint32_t>(ValueType::MultiString), "a\0b\0\0"sv);
  f.SetValue("Values", "NulInside", kSz, "ab\0cd\0"sv);
  f.SetValue("Values", "ShortDword", kDword, "\x34\x12"sv);
  f.SetString("Values", "Text", "abc");
  f.SetValue("Values", "Unterminated", kSz, "xyz");
  f.CreateKey("Keys\\a");
  f.CreateKey("Keys\\b\"quote\\inner");
  f.CreateKey("Keys\\c");
  f.CreateKey("Empty");
  f.SetValue("Listing", "Large", kBinary, std::string(10000, '\x5a'));
  f.SetValue("Listing", "Multi", static_cast<std::uint32_t>(ValueType::MultiString), "a\0b\0\0"sv);
  f.SetValue("Listing", std::string(300, 'n'), kBinary, "\x01"sv);
  f.SetValue("Listing", "NulInside", kSz, "ab\0cd\0"sv);
  f.SetValue("Listing", "ShortDword", kDword, "\x34\x12"sv);
  f.SetValue("Listing", "Unterminated", kSz, "xyz");
  f.SetString("Listing", "Who?", "asked by name");
  f.SetString("Listing", "Z\xE9", "\xE9\x80");
}

using Operation = std::function<std::string(RegistryFixture&, RegistryAccessor&)>;

std::string Yes(bool answer) {
  return answer ? "true" : "false";
}

std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += "[" + name + "]";
  return joined;
}

std::string Hex(const unsigned char* bytes, std::size_t count) {
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) {
    digits += "0123456789abcdef"[bytes[i] >> 4];
    digits += "0123456789abcdef"[bytes[i] & 0xF];
  }
  return digits;
}

// Runs a read; a failure shows as its message.
template <typename Read>
std::string Reported(Read read) {
  try {
    return read();
  } catch (const RegistryError& failure) {
    return std::string("error: ") + failure.what();
  }
}

// Opens `pattern` with "~" standing for the fixture's base.
Operation Open(std::string pattern) {
  return [pattern](RegistryFixture& f, RegistryAccessor& a) {
    std::string path = pattern;
    if (const std::size_t at = path.find('~'); at != std::string::npos) {
      path.replace(at, 1, f.Base());
    }
    return Yes(a.OpenKey(path));
  };
}
Operation Info() {
  return [](RegistryFixture&, RegistryAccessor& a) {
    const KeyInfo info = a.GetKeyInfo();
    return std::to_string(info.subkeys) + " subkeys, " + std::to_string(info.values) +
           " values, longest " + std::to_string(info.longest_subkey_name) + "/" +
           std::to_string(info.longest_value_name);
  };
}
Operation ValueNames() {
  return [](RegistryFixture&, RegistryAccessor& a) { return Join(a.GetValueNames()); };
}
Operation KeyNames() {
  return [](RegistryFixture&, RegistryAccessor& a) { return Join(a.GetKeyNames()); };
}
Operation DataOf(std::string name) {
  return [name](RegistryFixture&, RegistryAccessor& a) {
    const std::optional<DataInfo> info = a.GetDataInfo(name);
    if (!info) return std::string("none");
    static const char* const kKinds[] = {"string", "expand", "integer", "binary", "unknown"};
    return std::string(kKinds[static_cast<int>(info->kind)]) + " " + std::to_string(info->size);
  };
}
Operation StringOf(std::string name) {
  return [name](RegistryFixture&, RegistryAccessor& a) {
    return Reported([&] {
      std::string quoted(1, '"');
      quoted += a.ReadString(name);
      quoted += '"';
      return quoted;
    });
  };
}
Operation IntegerOf(std::string name) {
  return [name](RegistryFixture&, RegistryAccessor& a) {
    return Reported([&] { return std::to_string(a.ReadInteger(name)); });
  };
}
Operation BinaryOf(std::string name, std::size_t buffer_size) {
  return [name, buffer_size](RegistryFixture&, RegistryAccessor& a) {
    return Reported([&] {
      std::vector<unsigned char> buffer(buffer_size + 1);  // never a null pointer
      const std::size_t read = a.ReadBinary(name, buffer.data(), buffer_size);
      return Hex(buffer.data(), read) + " (" + std::to_string(read) + ")";
    });
  };
}

// The data as stored, with its type, or "none".
Operation StoredOf(std::string name) {
  return [name](RegistryFixture&, RegistryAccessor& a) {
    return Reported([&] {
      std::vector<unsigned char> stored;
      const std::optional<std::uint32_t> type = a.ReadStoredData(name, stored);
      if (!type) return std::string("none");
      return std::to_string(*type) + ": " + Hex(stored.data(), stored.size());
    });
  };
}

const char* const kKindNames[] = {"string", "expand", "integer", "binary",
                                  "multi",  "none",   "unknown"};

// Each visited value as "[name] type: data as stored", then the count.
Operation VisitStored() {
  return [](RegistryFixture&, RegistryAccessor& a) {
    std::string seen;
    const std::size_t listed = a.VisitValues([&seen](const ValueData& value) {
      seen += '[' + std::string(value.name.substr(0, 12)) + "] " + std::to_string(value.info.type) +
              ": " + Hex(value.stored.data(), std::min<std::size_t>(value.stored.size(), 16)) +
              '\n';
    });
    return seen + std::to_string(listed) + " listed";
  };
}

// Each visited value as "[name] kind data" (text quoted, other data in hex,
// cut after eight bytes), then the count listed, or the failure that ended
// the visit.
Operation Visit() {
  return [](RegistryFixture&, RegistryAccessor& a) {
    std::string seen;
    try {
      const std::size_t listed = a.VisitValues([&seen](const ValueData& value) {
        seen += '[';
        seen += value.name.substr(0, 12);
        seen += "] ";
        seen += kKindNames[static_cast<int>(value.info.kind)];
        seen += ' ';
        if (value.info.kind == ValueKind::String || value.info.kind == ValueKind::ExpandString) {
          seen += '"';
          seen.append(reinterpret_cast<const char*>(value.data.data()), value.data.size());
          seen += '"';
        } else {
          seen += Hex(value.data.data(), std::min<std::size_t>(value.data.size(), 8));
          if (value.data.size() > 8) {
            seen += "... ";
            seen += std::to_string(value.data.size());
          }
        }
        seen += '\n';
      });
      seen += std::to_string(listed);
      seen += " listed";
      return seen;
    } catch (const RegistryError& failure) {
      seen += "error: ";
      seen += failure.what();
      return seen;
    }
  };
}

struct Case {
  const char* key;  // opened below the base first; null: the operation opens
  Operation operation;
  std::string expected;
};

const Case kCases[] = {
    // Opening: never creating, one leading backslash dropped, case ignored.
    {nullptr, Open("~\\Values"), "true"},
    {nullptr, Open("~\\VALUES"), "true"},
    {nullptr, Open("\\~\\Values"), "true"},
    {nullptr, Open("~\\Values\\"), "true"},
    {nullptr, Open("~\\Missing"), "false"},
    {nullptr, Open("~\\Missing\\Values"), "false"},
    {nullptr, Open("~\\Keys\\b\"quote\\inner"), "true"},
    {nullptr, Open(""), "true"},
    {nullptr, Open("\\"), "true"},
    // Empty parts inside or at the end pass; a second leading backslash not.
    {nullptr, Open("~\\\\Values"), "true"},
    {nullptr, Open("~\\Values\\\\"), "true"},
    {nullptr, Open("\\\\~\\Values"), "false"},

    // Counts and listings.
    {"Values", Info(), "0 subkeys, 13 values, longest 0/12"},
    {"Keys", Info(), "3 subkeys, 0 values, longest 7/0"},
    {"Empty", Info(), "0 subkeys, 0 values, longest 0/0"},
    {"Values", ValueNames(),
     "[][Binary][Dword$\"\t\n\r][DwordMax][EmptyBinary][EmptyString][Expand][LongDword][Multi]"
     "[NulInside][ShortDword][Text][Unterminated]"},
    {"Values", KeyNames(), ""},
    {"Keys", KeyNames(), "[a][b\"quote][c]"},
    {"Keys", ValueNames(), ""},
    {"Empty", ValueNames(), ""},

    // Kinds and stored sizes.
    {"Values", DataOf(""), "string 8"},
    {"Values", DataOf("text"), "string 4"},
    {"Values", DataOf("Dword$\"\t\n\r"), "string 9"},
    {"Values", DataOf("Expand"), "expand 15"},
    {"Values", DataOf("DwordMax"), "integer 4"},
    {"Values", DataOf("Binary"), "binary 6"},
    {"Values", DataOf("EmptyBinary"), "binary 0"},
    {"Values", DataOf("Multi"), "unknown 5"},
    {"Values", DataOf("Missing"), "none"},

    // Strings: up to the first NUL; missing or empty give empty text.
    {"Values", StringOf(""), "\"default\""},
    {"Values", StringOf("Text"), "\"abc\""},
    {"Values", StringOf("NulInside"), "\"ab\""},
    {"Values", StringOf("Unterminated"), "\"xyz\""},
    {"Values", StringOf("Expand"), "\"%SystemRoot%\\x\""},
    {"Values", StringOf("EmptyString"), "\"\""},
    {"Values", StringOf("Missing"), "\"\""},
    {"Values", StringOf("DwordMax"), "error: Invalid data type for 'DwordMax'"},
    {"Values", StringOf("Binary"), "error: Invalid data type for 'Binary'"},

    // Integers: four bytes at most, missing high bytes zero.
    {"Values", IntegerOf("DwordMax"), "-1"},
    {"Values", IntegerOf("ShortDword"), "4660"},
    {"Values", IntegerOf("LongDword"), "error: Failed to get data for 'LongDword'"},
    {"Values", IntegerOf("Missing"), "error: Failed to get data for 'Missing'"},
    {"Values", IntegerOf("Text"), "error: Invalid data type for 'Text'"},
    {"Values", IntegerOf("NulInside"), "error: Failed to get data for 'NulInside'"},

    // Binary: binary or unknown kinds that fit the buffer.
    {"Values", BinaryOf("Binary", 6), "000f107f80ff (6)"},
    {"Values", BinaryOf("Binary", 64), "000f107f80ff (6)"},
    {"Values", BinaryOf("Binary", 5), "error: Invalid data type for 'Binary'"},
    {"Values", BinaryOf("EmptyBinary", 0), " (0)"},
    {"Values", BinaryOf("Multi", 5), "6100620000 (5)"},
    {"Values", BinaryOf("Text", 64), "error: Invalid data type for 'Text'"},
    {"Values", BinaryOf("Missing", 64), " (0)"},

    // Data as stored: text in UTF-16LE, every type whole. The functions
    // count the NUL after text data that ends without one.
    {"Values", StoredOf("Text"),
     "1: 610062006300"
     "0000"},
    {"Values", StoredOf("Unterminated"),
     "1: 780079007a00"
     "0000"},
    {"Values", StoredOf("NulInside"), "1: 610062000000630064000000"},
    {"Values", StoredOf("EmptyString"), "1: "},
    {"Values", StoredOf("Multi"), "7: 61000000620000000000"},
    {"Values", StoredOf("LongDword"), "4: 0102030405060708"},
    {"Values", StoredOf("ShortDword"), "4: 3412"},
    {"Values", StoredOf("Binary"), "3: 000f107f80ff"},
    {"Values", StoredOf("Missing"), "none"},

    // Listing with data: the reads above for every value, in index order, a
    // DWORD of more than four bytes with its four low ones.
    {"Values", Visit(),
     "[] string \"default\"\n"
     "[Binary] binary 000f107f80ff\n"
     "[Dword$\"\t\n\r] string \"odd name\"\n"
     "[DwordMax] integer ffffffff\n"
     "[EmptyBinary] binary \n"
     "[EmptyString] string \"\"\n"
     "[Expand] expand \"%SystemRoot%\\x\"\n"
     "[LongDword] integer 01020304\n"
     "[Multi] multi 6100620000\n"
     "[NulInside] string \"ab\"\n"
     "[ShortDword] integer 34120000\n"
     "[Text] string \"abc\"\n"
     "[Unterminated] string \"xyz\"\n"
     "13 listed"},
    {"Listing", Visit(),
     "[Large] binary 5a5a5a5a5a5a5a5a... 10000\n"
     "[Multi] multi 6100620000\n"
     "[nnnnnnnnnnnn] binary 01\n"
     "[NulInside] string \"ab\"\n"
     "[ShortDword] integer 34120000\n"
     "[Unterminated] string \"xyz\"\n"
     "[Who?] string \"asked by name\"\n"
     "[Z\xE9] string \"\xE9\x80\"\n"
     "8 listed"},
    // The same listing's data as stored, names beyond ASCII and those read
    // by name included.
    {"Listing", VisitStored(),
     "[Large] 3: 5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a\n"
     "[Multi] 7: 61000000620000000000\n"
     "[nnnnnnnnnnnn] 3: 01\n"
     "[NulInside] 1: 610062000000630064000000\n"
     "[ShortDword] 4: 3412\n"
     "[Unterminated] 1: 780079007a000000\n"
     "[Who?] 1: 610073006b0065006400200062007900\n"
     "[Z\xE9] 1: e900ac200000\n"
     "8 listed"},
    {"Keys", Visit(), "0 listed"},
    {"Empty", Visit(), "0 listed"},
    {"Listing", ValueNames(),
     "[Large][Multi][" + std::string(300, 'n') +
         "][NulInside][ShortDword][Unterminated][Who?][Z\xE9]"},
};

TEST(RegistryContractTest, EveryRegistryAnswersTheTableAlike) {
  for (const auto& fixture : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(fixture->Label()));
    Fill(*fixture);
    for (const Case& c : kCases) {
      auto accessor = fixture->registry().CreateAccessor(kKeyRead);
      ASSERT_NE(accessor, nullptr);
      accessor->SetRoot(RootKey::CurrentUser);
      std::string trace = c.key != nullptr ? c.key : "(opening)";
      SCOPED_TRACE(trace + " -> " + c.expected);
      if (c.key != nullptr) {
        ASSERT_TRUE(accessor->OpenKey(fixture->Path(c.key)));
      }
      EXPECT_EQ(c.operation(*fixture, *accessor), c.expected);
    }
  }
}

TEST(RegistryContractTest, AKeyOpensOnlyForTheRightsItsSecurityGrants) {
  for (const auto& fixture : AllRegistryFixtures()) {
    SCOPED_TRACE(std::string(fixture->Label()));
    fixture->SetString("Denied\\Inner", "x", "y");
    fixture->SetString("ReadOnly", "x", "y");
    ASSERT_TRUE(fixture->GrantOnly("Denied", 0));
    ASSERT_TRUE(fixture->GrantOnly("ReadOnly", kKeyRead));
    const struct {
      const char* key;
      std::uint32_t rights;
      bool opens;
    } cases[] = {
        {"Denied", kKeyRead, false},
        {"Denied\\Inner", kKeyRead, true},  // a key's own security decides
        {"ReadOnly", kKeyRead, true},
        {"ReadOnly", 0x2001F, false},  // read and write
        {"", kKeyRead, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.key);
      auto accessor = fixture->registry().CreateAccessor(c.rights);
      accessor->SetRoot(RootKey::CurrentUser);
      EXPECT_EQ(accessor->OpenKey(fixture->Path(c.key)), c.opens);
    }
  }
}

TEST(MemoryRegistryTest, ListsNamesInTheOrderTheyWereCreated) {
  MemoryRegistry registry;
  for (const char* name : {"b", "a", "C"}) {
    registry.SetDword(RootKey::Users, "K", name, 1);
    registry.CreateKey(RootKey::Users, std::string("K\\") + name);
  }
  registry.SetDword(RootKey::Users, "k", "A", 2);  // same key, same value: replaced in place
  auto accessor = registry.CreateAccessor(kKeyRead);
  accessor->SetRoot(RootKey::Users);
  ASSERT_TRUE(accessor->OpenKey("K"));
  EXPECT_EQ(Join(accessor->GetValueNames()), "[b][a][C]");
  EXPECT_EQ(Join(accessor->GetKeyNames()), "[b][a][C]");
  EXPECT_EQ(accessor->ReadInteger("a"), 2);
}

TEST(MemoryRegistryTest, AKeyWithManyChildrenFindsEachWithoutRegardToCase) {
  MemoryRegistry registry;
  for (int i = 0; i < 40; ++i) registry.CreateKey(RootKey::Users, "K\\Child" + std::to_string(i));
  registry.SetDword(RootKey::Users, "K\\child7", "v", 7);  // the existing key, not a new one
  auto accessor = registry.CreateAccessor(kKeyRead);
  accessor->SetRoot(RootKey::Users);
  ASSERT_TRUE(accessor->OpenKey("K"));
  EXPECT_EQ(accessor->GetKeyNames().size(), 40u);
  const struct {
    const char* path;
    bool opens;
  } cases[] = {{"K\\CHILD7", true},
               {"k\\child39", true},
               {"K\\Child0", true},
               {"K\\Child40", false},
               {"K\\Chil", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(accessor->OpenKey(c.path), c.opens);
  }
  ASSERT_TRUE(accessor->OpenKey("K\\Child7"));
  EXPECT_EQ(accessor->ReadInteger("v"), 7);
}

TEST(MemoryRegistryTest, RefusedAccessorsAreNull) {
  MemoryRegistry registry;
  registry.RefuseAccessors(true);
  EXPECT_EQ(registry.CreateAccessor(kKeyRead), nullptr);
  registry.RefuseAccessors(false);
  EXPECT_NE(registry.CreateAccessor(kKeyRead), nullptr);
}

}  // namespace
}  // namespace kalvoren
