/*
 * Reads registry values by name through an accessor and hands each to a visitor in two forms, the
 * bytes for conversion and the data as stored. The walk lists the names first, then queries each
 * one for its type and size, and the resulting kind picks the reads. Its two buffers are reused
 * from value to value, so a visitor must copy what it wants to keep.
 */
#include "platform/registry.h"

#include <algorithm>
#include <new>

#include "base/little_endian.h"

namespace kalvoren {

ValueKind KindOf(std::uint32_t stored_type) {
  // The enum has a fixed underlying type, so any code may be cast; one without a case here, such
  // as 11 (Qword), ends as Unknown.
  switch (static_cast<ValueType>(stored_type)) {
    case ValueType::String: return ValueKind::String;
    case ValueType::ExpandString: return ValueKind::ExpandString;
    case ValueType::Dword: return ValueKind::Integer;
    case ValueType::Binary: return ValueKind::Binary;
    case ValueType::MultiString: return ValueKind::MultiString;
    case ValueType::None: return ValueKind::None;
    default: return ValueKind::Unknown;
  }
}

std::string KeyOpenError(std::string_view key_name, const KeyOpenFailure& failure,
                         TextEncoding text) {
  std::string message = "Registry error: can't open ";
  message += key_name;
  if (!failure.reason.empty()) {
    message += ": ";
    message += failure.reason;
  }
  // The advice is for ANSI runs only, since a UTF-8 run already uses the mode it recommends.
  if (failure.outside_code_page && text == TextEncoding::Ansi) {
    message +=
        "; its name holds characters that the ANSI code page cannot spell, which the ANSI "
        "registry functions cannot open: convert with -utf8 to read it";
  }
  return message;
}

bool IsStoredAsText(std::uint32_t stored_type) {
  const auto type = static_cast<ValueType>(stored_type);
  return type == ValueType::String || type == ValueType::ExpandString ||
         type == ValueType::MultiString;
}

namespace {

// The data as stored, of the type the value was listed with; a value that
// has since changed its type is a failed read, as for the other reads.
bool ReadStored(RegistryAccessor& accessor, std::string_view name, std::uint32_t type,
                std::vector<unsigned char>& stored) {
  const std::optional<std::uint32_t> read = accessor.ReadStoredData(name, stored);
  if (!read) return false;
  // Unlike a value that cannot be read, which is passed over, this ends the whole walk.
  if (*read != type) throw RegistryError("Invalid data type for '" + std::string(name) + "'");
  return true;
}

}  // namespace

bool VisitValueByName(RegistryAccessor& accessor, std::string_view name,
                      std::vector<unsigned char>& buffer, std::vector<unsigned char>& stored,
                      const ValueVisitor& visit) {
  const std::optional<DataInfo> info = accessor.GetDataInfo(name);
  if (!info) return false;
  switch (info->kind) {
    case ValueKind::String:
    case ValueKind::ExpandString: {
      // ReadString gives empty text for a missing value too, so it is the ReadStored after it that
      // notices a value gone since the query.
      const std::string text = accessor.ReadString(name);
      buffer.assign(text.begin(), text.end());
      if (!ReadStored(accessor, name, info->type, stored)) return false;
      break;
    }
    case ValueKind::Integer: {
      // A DWORD of more than four bytes is read whole, its four low bytes
      // the number; a shorter one as the number read.
      if (!ReadStored(accessor, name, info->type, stored)) return false;
      std::uint32_t number = 0;
      if (stored.size() <= 4) {
        number = static_cast<std::uint32_t>(accessor.ReadInteger(name));
      } else {
        number = LittleEndian32(stored.data());
      }
      // Spelled out byte by byte, so the order does not depend on the machine: 0x12345678 becomes
      // 78 56 34 12.
      buffer.assign({static_cast<unsigned char>(number & 0xFF),
                     static_cast<unsigned char>(number >> 8 & 0xFF),
                     static_cast<unsigned char>(number >> 16 & 0xFF),
                     static_cast<unsigned char>(number >> 24 & 0xFF)});
      break;
    }
    default: {
      try {
        buffer.resize(info->size);
      } catch (const std::bad_alloc&) {
        // The size comes from the registry, so a value too large for memory costs only itself and
        // the walk goes on.
        return false;
      }
      const std::size_t read = accessor.ReadBinary(name, buffer.data(), info->size);
      // Drops the tail that was not filled: of 10 bytes announced and 6 read, 6 remain. The
      // minimum keeps a larger count from padding the data with zeros.
      buffer.resize(std::min(read, buffer.size()));
      // Of the kinds that get here only a multi-string is stored as text and needs a second read;
      // for the others the bytes just read are the stored ones.
      if (IsStoredAsText(info->type)) {
        if (!ReadStored(accessor, name, info->type, stored)) return false;
      } else {
        stored = buffer;
      }
      break;
    }
  }
  visit(ValueData{name, *info, buffer, stored});
  return true;
}

std::size_t RegistryAccessor::VisitValues(const ValueVisitor& visit) {
  std::vector<unsigned char> buffer;
  std::vector<unsigned char> stored;
  const std::vector<std::string> names = GetValueNames();
  // The result is dropped because passed-over values count as well: five names with one vanished
  // still return 5.
  for (const std::string& name : names) (void)VisitValueByName(*this, name, buffer, stored, visit);
  return names.size();
}

}  // namespace kalvoren
