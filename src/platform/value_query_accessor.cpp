#include "platform/value_query_accessor.h"

#include <algorithm>

#include "base/little_endian.h"

namespace kalvoren {
namespace {

[[noreturn]] void Fail(std::string_view format_head, std::string_view name) {
  std::string message(format_head);
  message += " for '";
  message += name;
  message += '\'';
  throw RegistryError(message);
}

[[noreturn]] void FailedToGetData(std::string_view name) {
  Fail("Failed to get data", name);
}
[[noreturn]] void InvalidDataType(std::string_view name) {
  Fail("Invalid data type", name);
}

}  // namespace

std::optional<DataInfo> ValueQueryAccessor::GetDataInfo(std::string_view name) {
  const QueryResult info = QueryValue(name, nullptr, 0);
  if (info.status != QueryStatus::Ok) return std::nullopt;
  return DataInfo{KindOf(info.type), info.size, info.type};
}

std::string ValueQueryAccessor::ReadString(std::string_view name) {
  const QueryResult info = QueryValue(name, nullptr, 0);
  if (info.status != QueryStatus::Ok || info.size == 0) return std::string();
  std::string text(info.size, '\0');
  // A value that grew since the size query gives MoreData: a failed read.
  const QueryResult read =
      QueryValue(name, reinterpret_cast<unsigned char*>(text.data()), info.size);
  if (read.status != QueryStatus::Ok) FailedToGetData(name);
  if (read.type != static_cast<std::uint32_t>(ValueType::String) &&
      read.type != static_cast<std::uint32_t>(ValueType::ExpandString)) {
    InvalidDataType(name);
  }
  text.resize(std::min<std::size_t>(read.size, text.size()));
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

std::int32_t ValueQueryAccessor::ReadInteger(std::string_view name) {
  // Missing high bytes of a shorter value stay zero.
  unsigned char bytes[4] = {0, 0, 0, 0};
  const QueryResult read = QueryValue(name, bytes, sizeof bytes);
  if (read.status != QueryStatus::Ok) FailedToGetData(name);
  if (read.type != static_cast<std::uint32_t>(ValueType::Dword)) InvalidDataType(name);
  return static_cast<std::int32_t>(LittleEndian32(bytes));
}

std::size_t ValueQueryAccessor::ReadBinary(std::string_view name, unsigned char* buffer,
                                           std::size_t size) {
  const QueryResult info = QueryValue(name, nullptr, 0);
  if (info.status != QueryStatus::Ok) return 0;
  const ValueKind kind = KindOf(info.type);
  const bool text_or_number =
      kind == ValueKind::String || kind == ValueKind::ExpandString || kind == ValueKind::Integer;
  if (text_or_number || info.size > size) {
    InvalidDataType(name);
  }
  // A data pointer is always passed, so that data which appeared since the
  // query is reported as MoreData instead of being taken as a size query.
  unsigned char unused = 0;
  const QueryResult read = QueryValue(name, buffer != nullptr ? buffer : &unused, info.size);
  if (read.status != QueryStatus::Ok) FailedToGetData(name);
  return std::min<std::size_t>(read.size, info.size);
}

std::optional<std::uint32_t> ValueQueryAccessor::ReadStoredData(
    std::string_view name, std::vector<unsigned char>& stored) {
  return QueryStoredValue(name, stored);
}

std::size_t ValueQueryAccessor::VisitValues(const ValueVisitor& visit) {
  std::string name;
  std::vector<unsigned char> data;
  std::vector<unsigned char> stored;
  std::uint32_t index = 0;
  for (;; ++index) {
    std::uint32_t type = 0;
    const ListStatus status = ListValue(index, name, type, data, stored);
    if (status == ListStatus::End) break;
    if (status == ListStatus::PassedOver) continue;
    // The code page turns a character it lacks into "?", and a lookup by
    // that name finds whatever value bears it, or none: such a name is read
    // by name, so that the value is the one a lookup gives.
    if (name.find('?') != std::string::npos) {
      (void)VisitValueByName(*this, name, data, stored, visit);
      continue;
    }
    const ValueKind kind = KindOf(type);
    const auto size = static_cast<std::uint32_t>(data.size());
    std::span<const unsigned char> bytes(data);
    std::span<const unsigned char> whole(data);
    if (IsStoredAsText(type)) whole = std::span<const unsigned char>(stored);
    switch (kind) {
      case ValueKind::String:
      case ValueKind::ExpandString: {
        const auto nul = std::find(data.begin(), data.end(), static_cast<unsigned char>(0));
        bytes = bytes.first(static_cast<std::size_t>(nul - data.begin()));
        break;
      }
      case ValueKind::Integer:
        // The number is the four low bytes, missing high bytes zero; the
        // data as stored keeps its length.
        if (data.size() < 4) data.resize(4, 0);
        bytes = std::span<const unsigned char>(data).first(4);
        whole = std::span<const unsigned char>(data).first(size);
        break;
      default: break;
    }
    visit(ValueData{name, DataInfo{kind, size, type}, bytes, whole});
  }
  return index;
}

}  // namespace kalvoren
