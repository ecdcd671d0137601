/*
 * Builds registry export text from a seeded random stream and turns it into file bytes in one of
 * two encodings. The key methods draw names and data from random_, the line helpers append UTF-16
 * text to block_, Flush encodes that block onto encoded_, and Finish hands the bytes to stdio and
 * counts them. The draws share one generator state, so adding, removing or reordering one changes
 * what the same seed writes from there on. A caller must end with Finish, because close to a
 * mebibyte can still be waiting in encoded_.
 */
#include "reg_export_writer.h"

#include "platform/text.h"

namespace kalvoren_bench {
namespace {

// Names are made up. A few hold characters outside ASCII, one of them a
// character that the ANSI code page lacks: the ANSI file gets "?" for it, as
// the registry editor writes it.
const std::u16string_view kVendors[] = {
    u"Brightwater",       u"Nordlicht",        u"\u00C9lan Software",
    u"Caf\u00E9 Systems", u"M\u00FCrren Labs", u"Fjordsoft",
    u"Quillon",           u"Saffron & Co",     u"Ironbark",
    u"Lumen Works",       u"\u03A9mega Tools", u"Tessellate"};
const std::u16string_view kProducts[] = {u"Notepad Pro",  u"PixelForge", u"DataVault",
                                         u"Zeitgeist",    u"Tidy Mail",  u"Resum\u00E9 Builder",
                                         u"Archivist",    u"Soundboard", u"Ledger 2000",
                                         u"Backup Agent", u"Viewer",     u"Studio"};
const std::u16string_view kWords[] = {u"Options",      u"Cache",    u"Plugins",  u"Toolbars",
                                      u"History",      u"Profiles", u"Layout",   u"Fonts",
                                      u"Recent Files", u"Updates",  u"Network",  u"Printing",
                                      u"Stra\u00DFe",  u"Locale",   u"Defaults", u"Security"};
const std::u16string_view kExtensions[] = {u"doc2", u"pxf", u"dvt", u"zgt", u"tml",
                                           u"rsb",  u"arc", u"sbd", u"ldg", u"bka"};
const std::u16string_view kServiceGroups[] = {u"netsvcs", u"LocalService", u"NetworkService",
                                              u"imgsvc"};
const std::u16string_view kDependencies[] = {u"RpcSs", u"Tcpip", u"Dhcp", u"EventLog",
                                             u"LanmanWorkstation"};
const std::u16string_view kThreadingModels[] = {u"Apartment", u"Both", u"Free"};

constexpr char16_t kHexDigits[] = u"0123456789abcdef";
constexpr char16_t kUpperHexDigits[] = u"0123456789ABCDEF";

// The registry editor breaks a line of hexadecimal data once it reaches this
// column, ends it with a backslash and indents the next line by two blanks.
constexpr std::size_t kHexWrapColumn = 76;
// Flush compares against this only after it has encoded a block, so encoded_ may grow past it by
// the size of that block.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

// Makes a name fit for a file, class or service name. Only ASCII capitals are lowered, and each
// blank or ampersand becomes one underscore, so the length stays the same: "Ledger 2000" gives
// "ledger_2000".
std::u16string Lower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c == u' ' || c == u'&') c = u'_';
  }
  return lower;
}

}  // namespace

// The state moves by a fixed odd step and wraps at 64 bits, so it passes through every value
// before it repeats, and a seed of 0 works like any other. The shifts and multiplications only mix
// a copy; changing a constant changes the output for every seed.
std::uint64_t Random::Next() {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

RegExportWriter::RegExportWriter(Encoding encoding, std::uint64_t seed, std::FILE* file,
                                 Profile profile)
    : encoding_(encoding), profile_(profile), random_(seed), file_(file) {
  if (encoding_ == Encoding::Utf16) {
    // The mark goes straight into encoded_ as bytes, ahead of the header text that Flush encodes
    // behind it.
    encoded_ = "\xFF\xFE";
    block_ = u"Windows Registry Editor Version 5.00\r\n\r\n";
  } else {
    block_ = u"REGEDIT4\r\n\r\n";
  }
  Flush();
}

void RegExportWriter::WriteKey() {
  // In the Mixed profile the test stops before Percent, so no number is drawn. In HexHeavy the
  // remaining 40 percent of the calls fall through to the same mix of keys as below.
  if (profile_ == Profile::HexHeavy && random_.Percent(60)) {
    BlobKey();
    Flush();
    return;
  }
  // The bounds are cumulative, so each share is the difference to the bound before: 25 percent
  // application keys, 15 shell commands, 10 services, 20 settings, 15 classes, 8 empty keys and 7
  // deletions. One call can write several sections.
  const std::uint32_t kind = random_.Below(100);
  if (kind < 25) {
    ApplicationKey();
  } else if (kind < 40) {
    ShellCommandKey();
  } else if (kind < 50) {
    ServiceKey();
  } else if (kind < 70) {
    SettingsKey();
  } else if (kind < 85) {
    ClassKey();
  } else if (kind < 93) {
    EmptyKey();
  } else {
    DeletedKey();
  }
  Flush();
}

// Writes only what is already encoded; text still in block_ needs Flush first. The bytes go to
// stdio, so an error may show up only when the caller closes the file. A second call with nothing
// pending writes nothing and repeats the earlier result.
bool RegExportWriter::Finish() {
  if (!encoded_.empty() &&
      std::fwrite(encoded_.data(), 1, encoded_.size(), file_) != encoded_.size()) {
    failed_ = true;
  }
  // Counted even when the write failed, so that a loop waiting for BytesWritten to reach a size
  // still ends.
  written_ += encoded_.size();
  encoded_.clear();
  return !failed_;
}

void RegExportWriter::Flush() {
  if (encoding_ == Encoding::Utf16) {
    for (const char16_t unit : block_) {
      // Low byte first, as UTF-16LE wants it: U+03A9 becomes A9 03.
      encoded_ += static_cast<char>(unit & 0xFF);
      encoded_ += static_cast<char>(unit >> 8);
    }
  } else {
    static_cast<void>(kalvoren::AppendUtf16AsAnsi(block_.data(), block_.size(), encoded_));
  }
  block_.clear();
  // The result can be dropped here because failed_ keeps it: once set it is not cleared, and the
  // caller's last Finish reports it.
  if (encoded_.size() >= kFlushBytes) static_cast<void>(Finish());
}

// --- Key kinds --------------------------------------------------------------

void RegExportWriter::ApplicationKey() {
  const std::u16string vendor = Vendor();
  const std::u16string product = Product();
  Section(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\" + vendor + u"\\" + product);
  StringValue(u"", product);
  std::u16string install = u"C:\\Program Files\\" + vendor + u"\\" + product;
  // A path that ends in a backslash puts an escaped backslash right before the closing quote of
  // the value.
  if (random_.Percent(30)) install += u"\\";
  StringValue(u"InstallDir", install);
  // The first digit runs from 1 to 9. The other two come from the first ten entries of kHexDigits,
  // so they are decimal: draws of 4, 0 and 7 give "5.0.7".
  StringValue(u"Version", std::u16string(1, static_cast<char16_t>(u'1' + random_.Below(9))) + u"." +
                              kHexDigits[random_.Below(10)] + u"." + kHexDigits[random_.Below(10)]);
  DwordValue(u"Installed", 1);
  DwordValue(u"Language", random_.Percent(70) ? 0x409 : 0x407);
  if (random_.Percent(40)) {
    StringValue(u"SharedDir", u"C:\\Program Files\\Common Files\\" + vendor + u"\\Shared");
  }
  if (random_.Percent(10)) {
    StringValue(u"LogPattern", u"%TEMP%\\" + Lower(product) + u"-$DATE$.log");
  }
  if (random_.Percent(50)) StringValue(u"Publisher", vendor + u" Ltd.");
  EndLine();
}

void RegExportWriter::ShellCommandKey() {
  const std::u16string product = Product();
  const std::u16string program = ProgramPath(Vendor(), product);
  const std::u16string klass = Lower(product) + u".Document";
  Section(u"HKEY_CLASSES_ROOT\\." + std::u16string(random_.Pick(kExtensions)));
  StringValue(u"", klass);
  StringValue(u"Content Type", u"application/x-" + Lower(product));
  EndLine();
  Section(u"HKEY_CLASSES_ROOT\\" + klass);
  StringValue(u"", product + u" Document");
  EndLine();
  Section(u"HKEY_CLASSES_ROOT\\" + klass + u"\\DefaultIcon");
  // The sum is taken from the left, so the digit is appended to a string. A literal added directly
  // to a char16_t would be pointer arithmetic instead.
  StringValue(u"", program + u"," + kHexDigits[random_.Below(4)]);
  EndLine();
  Section(u"HKEY_CLASSES_ROOT\\" + klass + u"\\shell\\open\\command");
  StringValue(u"", u"\"" + program + u"\" \"%1\"");
  EndLine();
}

void RegExportWriter::ServiceKey() {
  // Twelve products with sixteen digits give 192 names, such as "backup3svc", so a large file
  // holds the same service key more than once. The Product calls further down draw again and need
  // not match this name.
  const std::u16string name =
      Lower(Product()).substr(0, 6) + kHexDigits[random_.Below(16)] + u"svc";
  const std::u16string key = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name;
  Section(key);
  DwordValue(u"Type", random_.Percent(50) ? 0x10 : 0x20);
  DwordValue(u"Start", 2 + random_.Below(3));
  DwordValue(u"ErrorControl", 1);
  ExpandValue(u"ImagePath", u"%SystemRoot%\\System32\\svchost.exe -k " +
                                std::u16string(random_.Pick(kServiceGroups)));
  StringValue(u"DisplayName", Product() + u" Service");
  StringValue(u"Description", u"Keeps " + Product() + u" up to date.");
  // Each pick is independent, so a service may list the same dependency twice. The NUL is appended
  // as a character because a literal would end at it.
  std::u16string depends;
  for (std::uint32_t i = 0, n = 1 + random_.Below(3); i < n; ++i) {
    depends += random_.Pick(kDependencies);
    depends += u'\0';
  }
  MultiStringValue(u"DependOnService", depends);
  StringValue(u"ObjectName", u"LocalSystem");
  EndLine();
  Section(key + u"\\Parameters");
  if (random_.Percent(50)) {
    ExpandValue(u"ServiceDll", u"%SystemRoot%\\System32\\" + name + u".dll");
  } else {
    StringValue(u"ServiceDll", SystemPath(u".dll"));
  }
  EndLine();
}

void RegExportWriter::BlobKey() {
  const std::u16string vendor = Vendor();
  const std::u16string product = Product();
  Section(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\" + vendor + u"\\" + product + u"\\Cache\\" + Guid());
  StringValue(u"Path", ProgramPath(vendor, product));
  StringValue(u"Command",
              u"\"" + ProgramPath(vendor, product) + u"\\" + product + u".exe\" \"%1\"");
  StringValue(u"DisplayName", vendor + u" " + product);
  StringValue(u"InstallLocation", ProgramPath(vendor, product));
  StringValue(u"Helper", SystemPath(u".dll"));
  StringValue(u"Publisher", vendor);
  DwordValue(u"Version", random_.Below(100000));
  DwordValue(u"Flags", static_cast<std::uint32_t>(random_.Next()));
  // Between 40 and 239 bytes, enough for BinaryValue to wrap the line at least once.
  std::string blob(40 + random_.Below(200), '\0');
  for (char& byte : blob) byte = static_cast<char>(random_.Below(256));
  BinaryValue(u"Data", u"hex", blob);
  EndLine();
}

void RegExportWriter::WriteLongLineKey(LongLine kind, std::uint64_t bytes) {
  Section(u"HKEY_CURRENT_USER\\Software\\Kalvoren Bench\\Long");
  const std::uint64_t unit = encoding_ == Encoding::Utf16 ? 2 : 1;
  // `text` written again and again until the value holds `bytes` bytes.
  const auto repeat = [&](const std::u16string& text) {
    // Whole pieces are added, so the value may pass `bytes` by less than one piece. For 100 bytes,
    // the 77-character hex piece is added twice in ANSI and once in UTF-16, 154 bytes either way.
    // The count of one byte per ANSI character holds because the pieces are ASCII.
    for (std::uint64_t written = 0; written < bytes; written += text.size() * unit) {
      block_ += text;
      // Encoding in portions keeps block_ near 65536 units instead of holding the whole value. A
      // cut between pieces cannot split a surrogate pair, since they hold none.
      if (block_.size() > 1 << 16) Flush();
    }
  };
  if (kind == LongLine::String) {
    // A path list, as a long PATH-like value would hold: folders to
    // substitute, quotes and dollar signs to escape.
    Name(u"Long");
    block_ += u'"';
    Flush();
    const std::u16string piece =
        u"C:\\Program Files\\Vendor $1\\bin;\\\"quoted\\\";C:\\Windows\\x;";
    repeat(piece);
    block_ += u"\"\r\n";
  } else {
    Name(u"Blob");
    block_ += u"hex:";
    Flush();
    // Wrapped as the registry editor wraps: 25 bytes a line.
    const std::u16string line =
        u"00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,01,23,45,67,89,ab,cd,ef,\\\r\n  ";
    repeat(line);
    // Each piece ends in a comma and a continued line, so one more byte must close the value. With
    // a size of 0 the value is just this byte.
    block_ += u"fe\r\n";
  }
  StringValue(u"After", u"end");
  EndLine();
  Flush();
}

void RegExportWriter::SettingsKey() {
  const std::u16string key = u"HKEY_CURRENT_USER\\Software\\" + Vendor() + u"\\" + Product();
  Section(key + u"\\" + std::u16string(random_.Pick(kWords)));
  std::string placement(44, '\0');
  // 0x2c is 44, the length of the data itself. Bytes 1 to 7 stay zero, and from byte 8 on only the
  // even ones are random, which leaves a zero after each.
  placement[0] = 0x2c;
  for (std::size_t i = 8; i < placement.size(); i += 2) {
    placement[i] = static_cast<char>(random_.Below(256));
  }
  BinaryValue(u"WindowPlacement", u"hex", placement);
  if (random_.Percent(50)) {
    // Four times in five the size is 16 to 255 bytes; otherwise it can reach 4015, which gives a
    // value of many continuation lines.
    std::string state(16 + random_.Below(random_.Percent(20) ? 4000 : 240), '\0');
    for (char& byte : state) byte = static_cast<char>(random_.Percent(30) ? 0 : random_.Below(256));
    BinaryValue(u"State", u"hex", state);
  }
  DwordValue(u"ShowToolbar", random_.Below(2));
  DwordValue(u"Flags", static_cast<std::uint32_t>(random_.Next()));
  // With n at 0 the list stays empty, and MultiStringValue writes only the closing NUL.
  std::u16string recent;
  for (std::uint32_t i = 0, n = random_.Below(5); i < n; ++i) {
    recent += u"C:\\Users\\Public\\Documents\\" + std::u16string(random_.Pick(kWords)) + u"." +
              std::u16string(random_.Pick(kExtensions));
    recent += u'\0';
  }
  MultiStringValue(u"Recent", recent);
  StringValue(u"LastFolder", u"C:\\Windows\\Temp\\" + Product());
  EndLine();
}

void RegExportWriter::ClassKey() {
  const std::u16string key = u"HKEY_CLASSES_ROOT\\CLSID\\" + Guid();
  Section(key);
  StringValue(u"", Product() + u" " + std::u16string(random_.Pick(kWords)) + u" Class");
  EndLine();
  Section(key + u"\\InprocServer32");
  StringValue(u"", SystemPath(u".dll"));
  StringValue(u"ThreadingModel", random_.Pick(kThreadingModels));
  EndLine();
  Section(key + u"\\Implemented Categories\\" + Guid());
  EndLine();
}

void RegExportWriter::EmptyKey() {
  Section(u"HKEY_CURRENT_USER\\Software\\" + Vendor() + u"\\" + Product() + u"\\" +
          std::u16string(random_.Pick(kWords)));
  EndLine();
}

void RegExportWriter::DeletedKey() {
  // The "Old " prefix keeps these paths apart from those of SettingsKey and EmptyKey, so a
  // deletion does not name a key that this class writes elsewhere.
  Section(u"HKEY_CURRENT_USER\\Software\\" + Vendor() + u"\\" + Product() + u"\\Old " +
              std::u16string(random_.Pick(kWords)),
          SectionKind::Deletion);
  EndLine();
}

// --- Lines ------------------------------------------------------------------

void RegExportWriter::Section(std::u16string_view path, SectionKind kind) {
  block_ += kind == SectionKind::Deletion ? u"[-" : u"[";
  block_ += path;
  block_ += u"]";
  EndLine();
}

void RegExportWriter::Name(std::u16string_view name) {
  // An empty name stands for the key's default value, written as @ without quotes. Other names are
  // copied without escaping, so they must hold no quote or backslash.
  if (name.empty()) {
    block_ += u"@=";
    return;
  }
  block_ += u'"';
  block_ += name;
  block_ += u"\"=";
}

void RegExportWriter::StringValue(std::u16string_view name, std::u16string_view data) {
  Name(name);
  block_ += u'"';
  for (const char16_t c : data) {
    // Without the added backslash a quote in the data, or a backslash at its end, would break the
    // closing quote. The data C:\x is written as C:\\x.
    if (c == u'\\' || c == u'"') block_ += u'\\';
    block_ += c;
  }
  block_ += u'"';
  EndLine();
}

void RegExportWriter::DwordValue(std::u16string_view name, std::uint32_t value) {
  Name(name);
  block_ += u"dword:";
  // Takes four bits at a time from the top, so there are always eight digits: 0x409 becomes
  // 00000409.
  for (int shift = 28; shift >= 0; shift -= 4) block_ += kHexDigits[(value >> shift) & 0xF];
  EndLine();
}

void RegExportWriter::BinaryValue(std::u16string_view name, std::u16string_view type,
                                  const std::string& bytes) {
  // An index into block_, so nothing may call Flush before the column is taken from it below. The
  // name and type count towards the width of the first line.
  const std::size_t line_start = block_.size();
  Name(name);
  block_ += type;
  block_ += u':';
  std::size_t column = block_.size() - line_start;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    block_ += kHexDigits[byte >> 4];
    block_ += kHexDigits[byte & 0xF];
    column += 2;
    // Leaving before the comma keeps the last byte free of both a comma and a continuation mark.
    if (i + 1 == bytes.size()) break;
    block_ += u',';
    ++column;
    // A continued line starts at column 2 and grows by 3 a byte, so it breaks after 25 bytes, at
    // 77. After "Data"=hex: the start is 11, and the first line breaks after 22 bytes, also at 77.
    if (column >= kHexWrapColumn) {
      block_ += u"\\\r\n  ";
      column = 2;
    }
  }
  EndLine();
}

void RegExportWriter::ExpandValue(std::u16string_view name, std::u16string_view data) {
  // The hex data depends on the encoding: "AB" is 41,42,00 in an ANSI file and 41,00,42,00,00,00
  // in a UTF-16 one.
  BinaryValue(name, u"hex(2)", StoredString(data));
}

void RegExportWriter::MultiStringValue(std::u16string_view name, const std::u16string& strings) {
  // The strings each end with a NUL already; one more NUL ends the list.
  BinaryValue(name, u"hex(7)", StoredString(strings));
}

std::string RegExportWriter::StoredString(std::u16string_view text) const {
  std::string bytes;
  if (encoding_ == Encoding::Utf16) {
    for (const char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    bytes.append(2, '\0');
  } else {
    static_cast<void>(kalvoren::AppendUtf16AsAnsi(text.data(), text.size(), bytes));
    bytes += '\0';
  }
  return bytes;
}

// --- Names and paths --------------------------------------------------------

std::u16string RegExportWriter::Vendor() {
  return std::u16string(random_.Pick(kVendors));
}
std::u16string RegExportWriter::Product() {
  return std::u16string(random_.Pick(kProducts));
}

std::u16string RegExportWriter::Guid() {
  std::u16string guid = u"{";
  for (const int group : {8, 4, 4, 4, 12}) {
    // True for every group but the first, when only the brace is there. The result has 38
    // characters with both braces; all digits are random, with none reserved for a version.
    if (guid.size() > 1) guid += u'-';
    for (int i = 0; i < group; ++i) guid += kUpperHexDigits[random_.Below(16)];
  }
  guid += u'}';
  return guid;
}

std::u16string RegExportWriter::ProgramPath(std::u16string_view vendor,
                                            std::u16string_view product) {
  // Draws nothing, so equal arguments give the same path within a key. Fjordsoft and "Ledger 2000"
  // give C:\Program Files\Fjordsoft\Ledger 2000\ledger_2.exe.
  return u"C:\\Program Files\\" + std::u16string(vendor) + u"\\" + std::u16string(product) + u"\\" +
         Lower(product).substr(0, 8) + u".exe";
}

std::u16string RegExportWriter::SystemPath(std::u16string_view extension) {
  // At most seven characters of a product and one digit make the file name, such as
  // "soundboc.dll". The extension must bring its own dot.
  return u"C:\\Windows\\System32\\" + Lower(Product()).substr(0, 7) +
         kHexDigits[random_.Below(16)] + std::u16string(extension);
}

}  // namespace kalvoren_bench
