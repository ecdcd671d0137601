/*
 * Exercises the conversion of REG files to NSIS script commands and checks the script, the status
 * and the messages that come out. Most tests build a file as a string, wrap it as ANSI, UTF-16LE
 * or UTF-8 bytes and pass it to Convert, which runs ConvertRegInput over a MemoryFile with fresh
 * captured streams. Expected scripts are written without the banners, which Framed puts around
 * them, so an expected "" means that not even a banner was written. The tests are mostly tables of
 * cases, and SCOPED_TRACE names the failing row. Tests that need a source name, a thrown error or
 * a real path call ConvertRegInput or ConvertRegFile themselves.
 */
#include "regfile/reg_file_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "base/conversion_error.h"
#include "script/script_lines.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;
using testing::Crlf;
using testing::Framed;
using testing::TempDir;

// The largest size serves both limits of MemoryFile: as a piece size it drops out of the minimum
// in Read, and as a failure point it lies beyond what a string in memory can reach.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// A file held in memory that hands out at most `piece` bytes per read and
// fails once `fail_at` bytes were read.
class MemoryFile : public InputFile {
 public:
  // The bytes are taken by value and moved in, so the file owns its content and a caller may pass
  // a temporary.
  MemoryFile(std::string bytes, std::size_t piece, std::size_t fail_at = kNever)
      : bytes_(std::move(bytes)), piece_(piece), fail_at_(fail_at) {}
  // Returns 0 once all bytes are handed out, which is how the end of the file shows; asking again
  // after that gives 0 again unless the failure point has been reached.
  std::size_t Read(char* buffer, std::size_t size) override {
    // The limit is tested before a read, not within it, so a read that crosses it still succeeds
    // in full and the next one throws. With pieces of 16 and a limit of 20, reads that ask for at
    // least 16 bytes give bytes 0 to 15 and 16 to 31, and the third call fails.
    if (at_ >= fail_at_) throw ConversionError("Error reading reg file");
    // at_ grows by no more than what is left, so it stays at or below the size and the subtraction
    // cannot wrap around.
    const std::size_t count = std::min({size, piece_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t fail_at_;
  // Both the read position and the total handed out so far, which is what fail_at_ is compared
  // with.
  std::size_t at_ = 0;
};

// What one conversion left behind. The status starts at -1, which no test expects, so a status
// that was never set cannot pass for a success.
struct Result {
  int status = -1;
  std::string script;
  std::string messages;
};

// Converts the bytes as one file and collects all that came out. No source name is passed, so a
// refusal speaks of "it" instead of a quoted file name. An exception from the conversion passes
// through to the test, and the output written up to then is lost with it; a test that wants that
// output must hold the streams itself.
Result Convert(const std::string& bytes, std::size_t piece = kNever,
               TextEncoding text = TextEncoding::Ansi) {
  // New streams for each call keep the output of one conversion out of the next, which the loops
  // over encodings and piece sizes rely on.
  CapturedStreams streams;
  RunContext run{streams.messages, {}};
  // Sets the text encoding of the run, which is separate from the encoding of the input file: that
  // one is found from the bytes.
  run.text.text = text;
  MemoryFile file(bytes, piece);
  Result result;
  result.status = static_cast<int>(ConvertRegInput(run, streams.script, file));
  result.script = streams.Script();
  result.messages = streams.Messages();
  return result;
}

// The text as a UTF-16LE file with its byte order mark; "\x80" to "\xff"
// stand for U+0080 to U+00FF.
std::string Utf16File(std::string_view text) {
  // The mark U+FEFF with its low byte first. Tests that want the units without a mark cut these
  // two bytes off with substr(2).
  std::string bytes = "\xFF\xFE";
  // Each byte becomes the low half of a unit with a zero high half, so "A" gives 41 00 and "\xE9"
  // gives E9 00, which is U+00E9. A zero byte in the text becomes the unit 00 00, so an embedded
  // NUL survives the change of encoding.
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// Takes whole UTF-16 units, for characters above U+00FF that Utf16File cannot express. A surrogate
// pair is written as its two units in order: U+1F600 is D83D DE00 and becomes the bytes 3D D8 00
// DE.
std::string Utf16Units(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The text, UTF-8 already, as a UTF-8 file with its byte order mark.
std::string Utf8File(std::string_view text) {
  // The copy into a std::string is needed because a string literal and a string_view have no
  // common + here.
  return "\xEF\xBB\xBF" + std::string(text);
}

// The same script from the text as an ANSI file and as a UTF-16 file.
void ExpectInBothModes(const std::string& text, const std::string& script) {
  // Compares the scripts alone. Status and messages are not looked at, so texts without a header
  // can be used here although they give a warning.
  EXPECT_EQ(Convert(text).script, script) << "ANSI";
  EXPECT_EQ(Convert(Utf16File(text)).script, script) << "UTF-16";
}

// Header line and the blank line after it. With this header, typed text such as hex(2) is read as
// UTF-16LE; the tests that start with REGEDIT4 give it one byte per character instead.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// The rows with zero bytes show why a wrong guess of the encoding is noticed. UTF-16 text without
// its mark starts 57 00, so read as ANSI it ends after "W"; that leaves neither header nor key,
// and the file is refused with status 9. With FE FF in front, the three bytes FE FF 57 are left
// and the result is the same. "EF BB" alone spoils just the header line, so the key is still
// converted and a warning is enough.
TEST(RegFileConverterTest, FirstBytesChooseTheMode) {
  const std::string ansi = std::string(kHeader) + "[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"$x\"\r\n";
  const std::string converted = Framed("WriteRegStr HKEY_CURRENT_USER \"K\" \"a\" \"$$x\"\n");
  // A file read the wrong way holds no key then, and is no REG file.
  const std::string refused =
      "Error:\r\n\tThe file does not begin with a registry editor header and holds no key: it "
      "is no REG file; nothing was converted or written\r\n";
  // The end of both encoding warnings, which come before the refusal in the messages: the user
  // learns of the likely cause first.
  const std::string advice = "; save it as UTF-16LE with a byte order mark or as ANSI\r\n";
  const struct {
    const char* what;
    std::string bytes;
    int status;
    std::string script;
    std::string messages;
  } cases[] = {
      {"FF FE is UTF-16", Utf16File(ansi), 0, converted, ""},
      {"anything else is ANSI", ansi, 0, converted, ""},
      {"EF BB BF is UTF-8", "\xEF\xBB\xBF" + ansi, 0, converted, ""},
      {"EF BB alone is ANSI", "\xEF\xBB" + ansi, 0, converted,
       "Warning:\r\n\tThe file does not begin with a registry editor header\r\n"},
      {"FE FF is ANSI, ending at the first zero byte", "\xFE\xFF" + Utf16File(ansi).substr(2), 9,
       "", "Warning:\r\n\tThe file is UTF-16BE, which is read as ANSI" + advice + refused},
      {"UTF-16 without its mark is ANSI, ending at the first zero byte", Utf16File(ansi).substr(2),
       9, "",
       "Warning:\r\n\tThe file looks like UTF-16 without a byte order mark, which is read as ANSI" +
           advice + refused},
      {"a lone FF", "\xFF", 9, "", refused},
      {"an empty file", "", 9, "", refused},
      {"only the mark", "\xFF\xFE", 9, "", refused},
      {"only the UTF-8 mark", "\xEF\xBB\xBF", 9, "", refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result result = Convert(c.bytes);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.script, c.script);
    EXPECT_EQ(result.messages, c.messages);
  }
}

// The first line is compared as the registry editor compares it: blanks
// before it pass, case and anything after it count. Only a warning comes of
// it; the conversion is the same.
TEST(RegFileConverterTest, AFileWithoutARegistryEditorHeaderIsNamed) {
  // Holds a key, so a missing header leads to a warning here and not to a refusal.
  const std::string body = "[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n";
  const std::string converted = Framed("WriteRegStr HKEY_CURRENT_USER \"K\" \"a\" \"1\"\n");
  const std::string missing =
      "Warning:\r\n\tThe file does not begin with a registry editor header\r\n";
  // Each first line gets "\r\n" and the body after it. The row "REGEDIT4\n" thus gives the header,
  // ended by the LF, and then an empty line; the row "" gives a file whose first line is empty,
  // not an empty file.
  const struct {
    std::string first_line;
    std::string messages;
  } cases[] = {
      {"REGEDIT4", ""},
      {"Windows Registry Editor Version 5.00", ""},
      {" \tREGEDIT4", ""},
      {"REGEDIT4\n", ""},  // a bare LF ends the line too
      {"regedit4", missing},
      {"REGEDIT4 ", missing},
      {"REGEDIT", missing},
      {"REGEDIT 4", missing},
      {"Windows Registry Editor Version 5.0", missing},
      {"", missing},
      {"; a comment", missing},
  };
  for (const auto& c : cases) {
    // The quotes make leading and trailing blanks visible in a failure report, as some rows differ
    // by nothing else.
    SCOPED_TRACE("\"" + c.first_line + "\"");
    const std::string text = c.first_line + "\r\n" + body;
    // The header must be judged after decoding, so the UTF-16 form has to give the same warning,
    // or none, as the ANSI form.
    for (const std::string& bytes : {text, Utf16File(text)}) {
      const Result result = Convert(bytes);
      EXPECT_EQ(result.script, converted);
      EXPECT_EQ(result.messages, c.messages);
    }
  }
}

// A file with neither a header nor a key is no REG file: a script given as
// the source by mistake, a text file, binary data, an empty file. Nothing is
// written, not even the banners, so that its output keeps its old bytes; the
// error names the file. A header alone is a REG file without keys, and so
// is a key line alone.
TEST(RegFileConverterTest, AFileWithNeitherHeaderNorKeyIsRefusedWithoutAWrite) {
  const std::string refused =
      "Error:\r\n\tThe file does not begin with a registry editor header and holds no key: "
      "\"app.nsh\" is no REG file; nothing was converted or written\r\n";
  // A refused key such as [HKCU\K] still counts as a key line: the file is accepted and gives the
  // bare banners, while the same line behind a semicolon does not count and the file is refused.
  const struct {
    const char* what;
    // The binary row passes its length, 12, because construction from a plain literal would stop
    // at the first zero byte. Its literal is split after "\x7F" since a hex escape takes all hex
    // digits that follow and would swallow the "E" of "ELF".
    std::string bytes;
    int status;
    std::string script;
  } cases[] = {
      {"a script", Framed("WriteRegStr HKCU \"K\" \"a\" \"b\"\n"), 9, ""},
      {"values without a key and a commented key", "\"a\"=\"b\"\r\n; [HKCU\\K]\r\n", 9, ""},
      {"binary data",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0\0\0",
                   12),
       9, ""},
      {"an empty file", "", 9, ""},
      {"a header alone", "REGEDIT4\r\n", 0, Framed("")},
      {"a key line alone", "[HKEY_CURRENT_USER\\K]\r\n", 0,
       Framed(testing::NewKey("HKEY_CURRENT_USER", "K"))},
      {"a refused key line alone", "[HKCU\\K]\r\n", 0, Framed("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& bytes : {c.bytes, Utf16File(c.bytes)}) {
      CapturedStreams streams;
      RunContext run{streams.messages, {}};
      MemoryFile file(bytes, kNever);
      // Called directly because Convert has no parameter for the source name, which the refusal
      // has to quote.
      EXPECT_EQ(static_cast<int>(ConvertRegInput(run, streams.script, file, "app.nsh")), c.status);
      EXPECT_EQ(streams.Script(), c.script);
      // Messages are compared for refused files alone; an accepted row may warn, as the key line
      // without a header does.
      if (c.status == 9) {
        EXPECT_EQ(streams.Messages(), refused);
      }
    }
  }
}

// The same file in both encodings gives the same script, whatever size the
// pieces that the file is read in.
TEST(RegFileConverterTest, BothModesAgreeInPiecesOfAnySize) {
  // One text with each common kind of line. The hex list continues on a second line, so 01,02,03
  // and 04,05 join to 0102030405. The bytes 25,00,41,00,00,00 are UTF-16LE for "%A" and a
  // terminator, which is not written. The value below the deleted key must leave no trace.
  const std::string text = std::string(kHeader) +
                           "; exported\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Demo]\r\n"
                           "@=\"Default $x\"\r\n"
                           "\"Path\"=\"C:\\\\Tools\\\\\"\r\n"
                           "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
                           "\"Count\"=dword:0000001f\r\n"
                           "\"Data\"=hex:01,02,03,\\\r\n"
                           "  04,05\r\n"
                           "\"Exp\"=hex(2):25,00,41,00,00,00\r\n"
                           "\"Gone\"=-\r\n"
                           "\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Demo\\Empty]\r\n"
                           "\r\n"
                           "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
                           "\"ignored\"=\"x\"\r\n";
  const std::string expected = Framed(
      "WriteRegStr HKEY_CURRENT_USER \"Software\\Demo\" \"\" \"Default $$x\"\n"
      "WriteRegStr HKEY_CURRENT_USER \"Software\\Demo\" \"Path\" \"C:\\Tools\\\"\n"
      "WriteRegStr HKEY_CURRENT_USER \"Software\\Demo\" \"Quote\" \"say $\\\"hi$\\\"\"\n"
      "WriteRegDWORD HKEY_CURRENT_USER \"Software\\Demo\" \"Count\" 0x1f\n"
      "WriteRegBin HKEY_CURRENT_USER \"Software\\Demo\" \"Data\" 0102030405\n"
      "WriteRegExpandStr HKEY_CURRENT_USER \"Software\\Demo\" \"Exp\" \"%A\"\n"
      "DeleteRegValue HKEY_CURRENT_USER \"Software\\Demo\" \"Gone\"\n" +
      testing::NewKey("HKEY_CURRENT_USER", "Software\\Demo\\Empty") +
      "DeleteRegKey HKEY_CURRENT_USER \"Software\\Old\"\n");
  // The text is plain ASCII, so all three encodings hold the same characters and must give one and
  // the same script.
  for (const std::string& bytes : {text, Utf16File(text), Utf8File(text)}) {
    SCOPED_TRACE(bytes.size());
    // Going through all sizes puts a read boundary inside the mark, between CR and LF, in the
    // middle of a UTF-16 unit and after the backslash of the continued list. State that is not
    // carried from one read to the next shows up at some size.
    for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
      SCOPED_TRACE(piece);
      const Result result = Convert(bytes, piece);
      // ASSERT leaves the test at the first wrong size; with EXPECT one fault would be reported
      // again for a great many sizes.
      ASSERT_EQ(result.status, 0);
      ASSERT_EQ(result.script, expected);
    }
  }
}

// Every line is read alone, in every encoding: a quote never carries over
// into the next line, and only a hex list continues after a backslash.
TEST(RegFileConverterTest, EveryLineIsReadAloneInEveryMode) {
  // Broken strings cost their own lines and nothing more. "C:\\App\" ends in an escaped quote, so
  // the string never closes and the line is malformed, yet "Next" and the key after it are read as
  // usual. A broken hex list costs one line more: the key line after it is taken as its
  // continuation, so Sub is never opened and "a" lands in K.
  const struct {
    const char* what;
    std::string text;
    std::string lines;
    // Lines without "=" are reported before malformed ones, whatever their order in the file: in
    // the row with the string over two lines, the second half is named first.
    std::string messages;
  } cases[] = {
      {"blanks after a trailing backslash continue a hex list",
       "[HKEY_CURRENT_USER\\K]\r\n\"D\"=hex:01,\\  \r\n  02\r\n\"E\"=hex:03\r\n",
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"D\" 0102\n"
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"E\" 03\n",
       ""},
      {"a string over two lines", "[HKEY_CURRENT_USER\\K]\r\n\"Lines\"=\"one\r\ntwo\"\r\n",
       testing::NewKey("HKEY_CURRENT_USER", "K"),
       "Warning:\r\n\t1 line without \"=\" was skipped: \"two\"\"\r\n"
       "Warning:\r\n\t1 malformed value line was skipped: \"\"Lines\"=\"one\"\r\n"},
      {"a quoted name over two lines", "[HKEY_CURRENT_USER\\K]\r\n\"a\r\n=b\"=\"c\"\r\n",
       testing::NewKey("HKEY_CURRENT_USER", "K"),
       "Warning:\r\n\t1 line without \"=\" was skipped: \"\"a\"\r\n"
       "Warning:\r\n\t1 malformed value line was skipped: \"=b\"=\"c\"\"\r\n"},
      {"a string whose closing quote a backslash escapes",
       "[HKEY_CURRENT_USER\\K]\r\n\"Dir\"=\"C:\\\\App\\\"\r\n\"Next\"=\"1\"\r\n"
       "[HKEY_CURRENT_USER\\K\\Sub]\r\n\"Lang\"=\"en\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"Next\" \"1\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"K\\Sub\" \"Lang\" \"en\"\n",
       "Warning:\r\n\t1 malformed value line was skipped: \"\"Dir\"=\"C:\\\\App\\\"\"\r\n"},
      {"a key line after a broken hex list is part of it",
       "[HKEY_CURRENT_USER\\K]\r\n\"h\"=hex:01,\\\r\n[HKEY_CURRENT_USER\\K\\Sub]\r\n\"a\"="
       "\"b\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"a\" \"b\"\n",
       "Warning:\r\n\t1 hex value was skipped with the line that broke its continuation: "
       "\"\"h\"=hex:01,\\\"\r\n"},
      {"line ends doubled by a second conversion",
       "[HKEY_CURRENT_USER\\K]\r\n\"P\"=hex(2):41,00,42,00,\\\r\r\n  43,00,00,00\r\r\n",
       "WriteRegExpandStr HKEY_CURRENT_USER \"K\" \"P\" \"ABC\"\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = std::string(kHeader) + c.text;
    for (const std::string& bytes : {text, Utf16File(text), Utf8File(text)}) {
      // The first three bytes tell the encodings apart in a failure report: the ANSI form shows
      // "Win", the others start with their marks.
      SCOPED_TRACE(bytes.substr(0, 3));
      const Result result = Convert(bytes);
      EXPECT_EQ(result.script, Framed(c.lines));
      EXPECT_EQ(result.messages, c.messages);
    }
  }
}

// The slips users make when they write REG files by hand, each read as the
// registry editor reads it, in every encoding and in both run texts (the
// round trips import the same rows with the editor).
TEST(RegFileConverterTest, HandWrittenSlipsAreReadAsTheEditorReadsThem) {
  // The quote after the root key is left open on purpose: a row closes it at once for the key
  // itself or appends "\\Settings" first for the subkey.
  const std::string probe = "HKEY_CURRENT_USER \"Software\\Probe";
  const struct {
    const char* what;
    // A backslash at the end of a line matters for hex lists alone. After a word or a DWORD the
    // line is skipped and the next one is still read; after hex:01,02, the line "w"="y" is used up
    // as the continuation, both are dropped and the key is left empty. A blank before the closing
    // bracket stays part of the key name.
    std::string lines;  // after the key line
    std::string script;
  } cases[] = {
      {"one backslash before the closing quote",
       "\"InstallDir\"=\"C:\\\\Program Files\\\\App\\\"\r\n\"Version\"=\"1.0\"\r\n\r\n"
       "[HKEY_CURRENT_USER\\Software\\Probe\\Settings]\r\n\"Lang\"=\"en\"\r\n",
       "WriteRegStr " + probe + "\" \"Version\" \"1.0\"\n" + "WriteRegStr " + probe +
           "\\Settings\" \"Lang\" \"en\"\n"},
      {"a string without its closing quote", "\"a\"=\"abc\r\n\"b\"=\"def\"\r\n",
       "WriteRegStr " + probe + "\" \"b\" \"def\"\n"},
      {"a comment after a string", "\"v\"=\"x\" ; comment\r\n\"w\"=\"y\"\r\n",
       "WriteRegStr " + probe + "\" \"v\" \"x\"\nWriteRegStr " + probe + "\" \"w\" \"y\"\n"},
      {"a backslash after a word", "junk\\\r\n\"v\"=\"x\"\r\n\"w\"=\"y\"\r\n",
       "WriteRegStr " + probe + "\" \"v\" \"x\"\nWriteRegStr " + probe + "\" \"w\" \"y\"\n"},
      {"a backslash after a DWORD", "\"v\"=dword:00000001\\\r\n\"w\"=\"y\"\r\n\"z\"=\"z\"\r\n",
       "WriteRegStr " + probe + "\" \"w\" \"y\"\nWriteRegStr " + probe + "\" \"z\" \"z\"\n"},
      {"a backslash ending a hex list", "\"h\"=hex:01,02,\\\r\n\"w\"=\"y\"\r\n",
       testing::NewKey("HKEY_CURRENT_USER", "Software\\Probe")},
      {"line ends doubled", "\"P\"=hex(2):41,42,\\\r\r\n  43,00\r\r\n",
       "WriteRegExpandStr " + probe + "\" \"P\" \"ABC\"\n"},
      {"a blank before the bracket", "[HKEY_CURRENT_USER\\Software\\Probe\\t1 ]\r\n",
       testing::NewKey("HKEY_CURRENT_USER", "Software\\Probe") +
           testing::NewKey("HKEY_CURRENT_USER", "Software\\Probe\\t1 ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Under REGEDIT4, typed text has one byte per character, so 41,42 and 43,00 from the two lines
    // join to "ABC".
    const std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Probe]\r\n" + c.lines;
    for (const std::string& bytes : {text, Utf16File(text), Utf8File(text)}) {
      // The rows are ASCII, so the encoding of the output must make no difference to the script.
      for (const TextEncoding run_text : {TextEncoding::Ansi, TextEncoding::Utf8}) {
        SCOPED_TRACE(bytes.substr(0, 3) + (run_text == TextEncoding::Utf8 ? " -utf8" : ""));
        EXPECT_EQ(Convert(bytes, kNever, run_text).script, Framed(c.script));
      }
    }
  }
}

// Files that give the same script whether they are read as ANSI or as
// UTF-16.
TEST(RegFileConverterTest, BothModesGiveTheSameScript) {
  using namespace std::string_literals;
  // Keys are neither merged nor sorted: the second [K] without values gives its own empty key
  // although the first one had a value, and "k" keeps its case. A line such as "[x=$0" has no
  // closing bracket and does not end the current key, so "q" after it still goes to K.
  const struct {
    const char* what;
    // In a quoted name, \" is a quote and does not end it: "a\"=$" is the name a"=$, written as
    // a$\"=$$. The row with a NUL needs the "s" suffix, which keeps the length of the literal;
    // without it the string would end at the NUL and the lines after it would not be in the input
    // at all.
    std::string text;
    std::string lines;
  } cases[] = {
      {"repeated keys keep their own lines",
       "[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n[HKEY_CURRENT_USER\\k]\r\n\"b\"=\"2\"\r\n[HKEY_"
       "CURRENT_USER\\K]\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"a\" \"1\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"k\" \"b\" \"2\"\n" +
           testing::NewKey("HKEY_CURRENT_USER", "K")},
      {"key lines with quotes and dollar signs",
       "[HKEY_CURRENT_USER\\a\"b]\r\n\"x\"=\"y\"\r\n[HKEY_CURRENT_USER\\$0]\r\n\"z\"=\"$0\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"a$\\\"b\" \"x\" \"y\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"$$0\" \"z\" \"$$0\"\n"},
      {"quoted names may hold equals signs",
       "[HKEY_CURRENT_USER\\K]\r\n"
       R"("Equals=In=Name"="x=y")"
       "\r\n"
       R"("=C:"="C:\\Tools")"
       "\r\n"
       R"( "a\"=$" = "b" )"
       "\r\n"
       R"("a\\")"
       "\t"
       R"(="c")"
       "\r\n",
       R"(WriteRegStr HKEY_CURRENT_USER "K" "Equals=In=Name" "x=y")"
       "\n"
       R"(WriteRegStr HKEY_CURRENT_USER "K" "=C:" "C:\Tools")"
       "\n"
       R"(WriteRegStr HKEY_CURRENT_USER "K" "a$\"=$$" "b")"
       "\n"
       R"(WriteRegStr HKEY_CURRENT_USER "K" "a\" "c")"
       "\n"},
      {"dollar signs reach the script doubled; a comment after a value is none of it",
       "[HKEY_CURRENT_USER\\K]\r\nx=$0\r\n\"a\"=\"b\" ; $0\r\n[x=$0\r\n\"q\"=\"\\$0\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"a\" \"b\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"q\" \"$$0\"\n"},
      {"a header without sections gives the banners alone", "REGEDIT4\r\n", ""},
      {"root keys alone are no sections",
       "[HKEY_CURRENT_USER]\r\n\"a\"=\"b\"\r\n[-HKEY_CURRENT_USER]\r\n", ""},
      {"values before any section and a commented key are no sections",
       "REGEDIT4\r\n\"a\"=\"b\"\r\n; [HKEY_CURRENT_USER\\K]\r\n", ""},
      {"a NUL character ends the text",
       "[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\0\r\n\"b\"=\"2\"\r\n[HKEY_CURRENT_USER\\L]\r\n"s,
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"a\" \"1\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectInBothModes(c.text, Framed(c.lines));
  }
}

// No buffer limits: every key and every line of a large UTF-16 export.
TEST(RegFileConverterTest, Utf16FilesHaveNoSizeLimits) {
  // Input and expected script grow side by side in the same order, since the converter keeps the
  // order of the file.
  std::string text(kHeader);
  std::string expected;
  for (int key = 0; key < 3000; ++key) {
    // The prefix "HKEY_LOCAL_MACHINE\" is 19 characters long, so substr(19) below leaves the path
    // that the command takes after its root key, such as "Software\Vendor\Product 7".
    const std::string name = "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Product " + std::to_string(key);
    text += "[" + name + "]\r\n\"v\"=dword:00000001\r\n";
    expected += "WriteRegDWORD HKEY_LOCAL_MACHINE \"" + name.substr(19) + "\" \"v\" 0x1\n";
  }
  text += "[HKEY_CURRENT_USER\\Big]\r\n";
  // After many keys with one value, one key with many values, so that neither count is bounded.
  for (int line = 0; line < 2000; ++line) {
    text += "\"value " + std::to_string(line) + "\"=\"" + std::string(40, 'x') + "\"\r\n";
    expected += "WriteRegStr HKEY_CURRENT_USER \"Big\" \"value " + std::to_string(line) + "\" \"" +
                std::string(40, 'x') + "\"\n";
  }
  // Guards the test itself: if the loops were made shorter, the text might become too small to
  // show anything about size. The count is in characters; the UTF-16 file has twice as many bytes
  // plus its mark.
  ASSERT_GT(text.size(), 16384u + 32767u);
  const Result result = Convert(Utf16File(text));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.script, Framed(expected));
}

// The counts are put in as given, so the caller writes singular and plural, as in "1 key and 1
// value".
std::string LossWarning(std::string_view counts) {
  return "Warning:\r\n\tCharacters outside the ANSI code page were written as ? in " +
         std::string(counts) + "; -utf8 keeps them\r\n";
}

// The warning counts each key whose path and each value whose name or data
// lost a character, wherever in the file it stands and however the reads
// split it; lines that install nothing count for nothing.
TEST(RegFileConverterTest, CharactersOutsideTheCodePageAreCountedByKeyAndValue) {
  const struct {
    const char* what;
    // Some rows end lines with a lone LF or a lone CR, so the counts also depend on each of these
    // ending a line.
    std::u16string text;
    std::string lines;
    std::string messages;
  } cases[] = {
      {"a key and a value",
       u"[HKEY_CURRENT_USER\\\U0001F600\U0001F601\U0001F602]\r\n\"\u0100\"=\"\u20ac \u0101\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"???\" \"?\" \"\x80 ?\"\n",
       LossWarning("1 key and 1 value")},
      {"two keys that become one path",
       u"[HKEY_CURRENT_USER\\\u0426\u0432\u0435\u0442]\r\n\"a\"=\"1\"\r\n"
       u"[HKEY_CURRENT_USER\\\u042f\u0437\u044b\u043a]\n\"b\"=\"2\"\n",
       "WriteRegStr HKEY_CURRENT_USER \"????\" \"a\" \"1\"\nWriteRegStr HKEY_CURRENT_USER \"????\" "
       "\"b\" \"2\"\n",
       LossWarning("2 keys")},
      {"names and data, one value each",
       u"[HKEY_CURRENT_USER\\K]\r\n\"\u03b1\"=\"x\"\r\n\"ok\"=\"kept\"\r\n@=\"\u4e2d\"\r\"b\"="
       u"\"\u00e9?\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"?\" \"x\"\nWriteRegStr HKEY_CURRENT_USER \"K\" "
       "\"ok\" \"kept\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"?\"\nWriteRegStr HKEY_CURRENT_USER \"K\" \"b\" "
       "\"\xe9?\"\n",
       LossWarning("2 values")},
      {"typed text the code page lacks",
       u"[HKEY_CURRENT_USER\\K]\r\n\"e\"=hex(2):01,04,00,00\r\n\"f\"=hex(2):41,00,00,00\r\n",
       "WriteRegExpandStr HKEY_CURRENT_USER \"K\" \"e\" \"?\"\nWriteRegExpandStr HKEY_CURRENT_USER "
       "\"K\" \"f\" \"A\"\n",
       LossWarning("1 value")},
      {"a lost name and lost typed text are one value",
       u"[HKEY_CURRENT_USER\\K]\r\n\"\u0100\"=hex(2):01,04,00,00\r\n",
       "WriteRegExpandStr HKEY_CURRENT_USER \"K\" \"?\" \"?\"\n", LossWarning("1 value")},
      {"comments, stray lines and the header count for nothing",
       u"; \u0100\r\n[HKEY_CURRENT_USER\\K]\r\n; \u0101\r\n\u0102\r\n\"a\"=\"b\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"a\" \"b\"\n",
       "Warning:\r\n\t1 line without \"=\" was skipped: \"?\"\r\n"},
      {"a value skipped for its continuation line counts for nothing",
       u"[HKEY_CURRENT_USER\\K]\r\n\"a\"=hex:01,\\\r\n  02 \u0100\r\n\"b\"=\"c\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"b\" \"c\"\n",
       "Warning:\r\n\t1 malformed value line was skipped: \"\"a\"=hex:01,\\\"\r\n"},
      {"a lost line joined to the next is one value with it",
       u"[HKEY_CURRENT_USER\\K]\r\n\"\u0100\"=hex:01,\\\r\n  02\r\n\"b\"=\"c\"\r\n\"d\"=\"e\"\r\n",
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"?\" 0102\nWriteRegStr HKEY_CURRENT_USER \"K\" \"b\" "
       "\"c\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"d\" \"e\"\n",
       LossWarning("1 value")},
      {"characters the code page has", u"[HKEY_CURRENT_USER\\caf\u00e9]\r\n",
       testing::NewKey("HKEY_CURRENT_USER", "caf\xe9"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Odd sizes cut through the two bytes of a unit, and through surrogate pairs; size 1 also
    // splits the mark. A character split that way must still be counted once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, kNever}) {
      SCOPED_TRACE(piece);
      // The header line keeps the warning about a missing header out of the expected messages.
      const Result result =
          Convert(Utf16Units(u"Windows Registry Editor Version 5.00\r\n" + c.text), piece);
      EXPECT_EQ(result.script, Framed(c.lines));
      EXPECT_EQ(result.messages, c.messages);
    }
  }
}

// A line of a key without "=" names no value: it writes nothing, where it
// once overwrote the default value with an empty string.
TEST(RegFileConverterTest, LinesWithoutEqualsSignsWriteNothingAndWarnAtTheEnd) {
  // Ten characters longer than the 60 that the warning shows before "...".
  const std::string long_line(70, 'x');
  // The count runs over the whole file and the text shown is the first such line: "xyz" and "[x"
  // under K and "# end" under L give "3 lines". Skipped lines do not make a key count as filled,
  // so K is still created as an empty key.
  const struct {
    const char* what;
    std::string text;
    std::string lines;
    std::string messages;
  } cases[] = {
      {"a comment after the default value",
       "[HKEY_CURRENT_USER\\K]\r\n@=\"important\"\r\n# comment\r\n\"after\"=\"kept\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"important\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"after\" \"kept\"\n",
       "Warning:\r\n\t1 line without \"=\" was skipped: \"# comment\"\r\n"},
      {"a key left without entry lines is an empty key",
       "[HKEY_CURRENT_USER\\K]\r\nxyz\r\n  [x  \r\n[HKEY_CURRENT_USER\\L]\r\n\"a\"=\"b\"\r\n# "
       "end\r\n",
       testing::NewKey("HKEY_CURRENT_USER", "K") + "WriteRegStr HKEY_CURRENT_USER \"L\" \"a\" "
                                                   "\"b\"\n",
       "Warning:\r\n\t3 lines without \"=\" were skipped, the first: \"xyz\"\r\n"},
      {"a line with an = but no quoted name is malformed",
       "[HKEY_CURRENT_USER\\K]\r\n#\"hash\"=\"x\"\r\n", testing::NewKey("HKEY_CURRENT_USER", "K"),
       "Warning:\r\n\t1 malformed value line was skipped: \"#\"hash\"=\"x\"\"\r\n"},
      {"lines before the first key are not counted",
       "REGEDIT4\r\n\r\nstray\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"b\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"a\" \"b\"\n", ""},
      {"a long line is shown cut", "[HKEY_CURRENT_USER\\K]\r\n" + long_line + "\r\n",
       testing::NewKey("HKEY_CURRENT_USER", "K"),
       "Warning:\r\n\t1 line without \"=\" was skipped: \"" + long_line.substr(0, 60) +
           "...\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A row that starts with the header needs lines of its own between header and first key and is
    // used as it stands; the others get a header here, so that no warning about a missing one is
    // added.
    const std::string text = c.text.starts_with("REGEDIT4") ? c.text : "REGEDIT4\r\n" + c.text;
    for (const std::string& bytes : {text, Utf16File(text), Utf8File(text)}) {
      SCOPED_TRACE(bytes.substr(0, 3));
      const Result result = Convert(bytes);
      // Skipped lines give a warning, not a failure.
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.script, Framed(c.lines));
      EXPECT_EQ(result.messages, c.messages);
    }
  }
}

// Two exports joined into one file: the second file's byte order mark and
// header line fall inside the first file's last key, which keeps its values.
// The mark is a character of that line, which the code page lacks.
TEST(RegFileConverterTest, JoinedExportsConvertAsOne) {
  // Holds "A" as its last key, so the second header line is read as a line of that key; having no
  // "=", it is skipped with a warning.
  const std::string first = std::string(kHeader) + "[HKEY_CURRENT_USER\\A]\r\n@=\"first\"\r\n\r\n";
  const std::string second =
      std::string(kHeader) + "[HKEY_CURRENT_USER\\B]\r\n@=\"second\"\r\n\r\n";
  const std::string script = Framed(
      "WriteRegStr HKEY_CURRENT_USER \"A\" \"\" \"first\"\n"
      "WriteRegStr HKEY_CURRENT_USER \"B\" \"\" \"second\"\n");
  // mark is what the inner byte order mark looks like in the warning: "?" for the two encodings
  // that have one, nothing for ANSI. The lost character stands in a skipped line, so no warning
  // about the code page comes with it.
  const auto warning = [](std::string_view mark) {
    return "Warning:\r\n\t1 line without \"=\" was skipped: \"" + std::string(mark) +
           "Windows Registry Editor Version 5.00\"\r\n";
  };
  const struct {
    std::string bytes;
    std::string messages;
  } cases[] = {
      {Utf16File(first) + Utf16File(second), warning("?")},
      {Utf8File(first) + Utf8File(second), warning("?")},
      {first + second, warning("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 3));
    const Result result = Convert(c.bytes);
    EXPECT_EQ(result.script, script);
    EXPECT_EQ(result.messages, c.messages);
  }
}

// Invalid bytes are replaced and counted like characters that the code page lacks. In "caf\xE9
// \xE2\x82", E9 opens a sequence that the blank breaks off and gives one "?"; E2 82 is the start
// of a sequence cut short by the quote, and the two bytes together give one "?". The quote itself
// is kept, or the string would not close.
TEST(RegFileConverterTest, Utf8FilesAreConvertedToTheCodePage) {
  const struct {
    const char* what;
    std::string text;
    std::string lines;
    std::string messages;
  } cases[] = {
      {"accented Latin and the euro sign",
       "[HKEY_CURRENT_USER\\Caf\xC3\xA9]\r\n\"Na\xC3\xAFve\"=\"cr\xC3\xA8me \xE2\x82\xAC\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"Caf\xe9\" \"Na\xefve\" \"cr\xe8me \x80\"\n", ""},
      {"characters the code page lacks",
       "[HKEY_CURRENT_USER\\K]\r\n@=\"\xC4\x81 \xF0\x9F\x98\x80\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"? ?\"\n", LossWarning("1 value")},
      {"bytes that are not UTF-8", "[HKEY_CURRENT_USER\\K]\r\n@=\"caf\xE9 \xE2\x82\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"caf? ?\"\n", LossWarning("1 value")},
      {"dollar signs are doubled once", "[HKEY_CURRENT_USER\\K]\r\n@=\"$x\"\r\n\"$y\"=\"$0\"\r\n",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"$$x\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"$$y\" \"$$0\"\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read in pieces that split the sequences, too.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, kNever}) {
      SCOPED_TRACE(piece);
      // The header follows the mark directly, so it is recognised only if the mark is taken off
      // before the first line is compared.
      const Result result = Convert(Utf8File("REGEDIT4\r\n" + std::string(c.text)), piece);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.script, Framed(c.lines));
      EXPECT_EQ(result.messages, c.messages);
    }
  }
}

// makensis would read a literal dollar and a backslash before the closing
// quote as an escaped quote, and refuse the script: the backslash goes
// through "$0", set around the command.
TEST(RegFileConverterTest, TextEndingInADollarAndABackslashGoesThroughAScratchVariable) {
  // The key path is not unescaped like a quoted string, but its doubled backslash is written as
  // one and the one at its end is dropped, which leaves K$\M$. The last value ends in a backslash
  // without a dollar before it and must be written plainly.
  const std::string text =
      "[HKEY_CURRENT_USER\\K$\\\\M$\\]\r\n"
      R"("n$\\"="v$\\")"
      "\r\n"
      R"("q"="a$\\'b")"
      "\r\n"
      "[HKEY_CURRENT_USER\\L]\r\n"
      R"("kept"="a\\")"
      "\r\n";
  // In "n$$$0" the first two dollars are a literal dollar and "$0" is the backslash stored by
  // StrCpy. The Push must come before the StrCpy and the Pop after the command, so that $0 has its
  // old content again; each command brings its own set. The backslash before the single quote in
  // "q" is treated the same way.
  ExpectInBothModes(text, Framed("Push $0\n"
                                 "StrCpy $0 \"\\\"\n"
                                 R"(WriteRegStr HKEY_CURRENT_USER "K$$\M$$" "n$$$0" "v$$$0")"
                                 "\n"
                                 "Pop $0\n"
                                 "Push $0\n"
                                 "StrCpy $0 \"\\\"\n"
                                 R"(WriteRegStr HKEY_CURRENT_USER "K$$\M$$" "q" "a$$$0'b")"
                                 "\n"
                                 "Pop $0\n"
                                 R"(WriteRegStr HKEY_CURRENT_USER "L" "kept" "a\")"
                                 "\n"));
}

// A missing file and a directory given as the file. Unlike ConvertRegInput, which lets a read
// error through as an exception, ConvertRegFile turns the failed opening into status 1 and a
// message, and the script stays empty.
TEST(RegFileConverterTest, AFileThatCannotBeReadGivesStatusOne) {
  TempDir dir;
  for (const std::string& path : {(dir.path() / "missing.reg").string(), dir.path().string()}) {
    SCOPED_TRACE(path);
    CapturedStreams streams;
    RunContext run{streams.messages, {}};
    EXPECT_EQ(static_cast<int>(ConvertRegFile(run, streams.script, testing::SystemFiles(), path)),
              1);
    EXPECT_EQ(streams.Script(), "");
    // The file as named, and the system's reason.
    const std::string head = "Error:\r\n\tError opening reg file \"" + path + "\": ";
    EXPECT_TRUE(streams.Messages().starts_with(head)) << streams.Messages();
    // The 2 stands for the closing CR LF, so a greater size means that some reason was given; its
    // wording is left open because it comes from the system.
    EXPECT_GT(streams.Messages().size(), head.size() + 2) << streams.Messages();
  }
}

// The two banners are taken from the functions that write them: the stream keeps all that was
// written, so the text after the first part is the end banner alone.
TEST(RegFileConverterTest, AReadFailureAfterTheBeginBannerEndsWithTheEndBanner) {
  CapturedStreams banners;
  BeginBanner(banners.script);
  const std::string begin = banners.Script();
  EndBanner(banners.script);
  const std::string end = banners.Script().substr(begin.size());

  const std::string text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n\"b\"=\"2\"\r\n";
  for (const std::string& bytes : {text, Utf16File(text)}) {
    CapturedStreams streams;
    RunContext run{streams.messages, {}};
    // Fails on the third read of 16 bytes. The ANSI form has delivered the header and the key line
    // by then; the UTF-16 form its mark and 15 characters, which is the header and "[HKEY". The
    // header alone must therefore be enough for the begin banner to be written.
    MemoryFile file(bytes, 16, 20);
    // The error must reach the caller, and the empty messages checked below show that reporting it
    // is left to that caller. The end banner has to be written all the same while the exception
    // passes through.
    EXPECT_THROW((void)ConvertRegInput(run, streams.script, file), ConversionError);
    const std::string script = streams.Script();
    EXPECT_TRUE(script.starts_with(begin)) << script;
    EXPECT_TRUE(script.ends_with(end)) << script;
    EXPECT_EQ(streams.Messages(), "");
  }
}

// The one test here that converts a file from disk with success. It also shows that a DWORD may
// have fewer than eight digits: dword:2 gives 0x2.
TEST(RegFileConverterTest, ReadsFilesByPath) {
  TempDir dir;
  const std::string path =
      dir.Write("a.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=dword:2\r\n");
  CapturedStreams streams;
  RunContext run{streams.messages, {}};
  EXPECT_EQ(static_cast<int>(ConvertRegFile(run, streams.script, testing::SystemFiles(), path)), 0);
  EXPECT_EQ(streams.Script(), Framed("WriteRegDWORD HKEY_CURRENT_USER \"K\" \"a\" 0x2\n"));
}

}  // namespace
}  // namespace kalvoren
