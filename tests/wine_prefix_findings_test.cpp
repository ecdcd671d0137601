// The Wine prefixes whose registry files the fuzzer found faults with: the
// POSIX build reads such files as its live registry. Apart from the other
// findings, since a fault here may end the test program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../fuzz/fuzz_support.h"
#include "registry/registry_converter.h"
#include "registry/wine_prefix_registry.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using fuzz::CheckScript;

// Each Wine prefix whose registry files the fuzzer found a fault with, its
// HKEY_CURRENT_USER converted whole: the script keeps its shape. A read past
// the end of a buffer shows for certain only under the sanitizers of the fuzz
// build, whose run starts from these prefixes.
TEST(ScriptGrammarTest, WinePrefixFindingsConvertToWellFormedScripts) {
  const std::string begin = fuzz::Banner(BeginBanner), end = fuzz::Banner(EndBanner);
  const std::filesystem::path folder =
      std::filesystem::path(KALVOREN_TEST_DATA) / "wine_prefix_findings";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::unique_ptr<MemoryRegistry> registry =
        LoadWinePrefixRegistry(testing::SystemFiles(), entry.path().string(), TextEncoding::Ansi);
    testing::CapturedStreams streams;
    RunContext run{streams.messages, {}};
    ASSERT_EQ(
        static_cast<int>(ConvertRegistryKey(run, *registry, streams.script, RecurseSubkeys::Yes, "",
                                            "HKCU", RootKey::CurrentUser)),
        0);
    EXPECT_EQ(CheckScript(streams.Script(), begin, end), "") << streams.Script();
  }
}

}  // namespace
}  // namespace kalvoren
