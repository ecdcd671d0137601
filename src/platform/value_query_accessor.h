// The value reads of an accessor, built on three primitives: one that
// behaves like RegQueryValueExA, one that reads the stored data like
// RegQueryValueExW, and one that lists a value with its data like
// RegEnumValueA (and its stored data like RegEnumValueW). The Win32 accessor
// calls the functions, the in-memory one reproduces them; both registries
// therefore fail the reads in the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace kalvoren {

class ValueQueryAccessor : public RegistryAccessor {
 public:
  enum class QueryStatus { Ok, MoreData, Failed };
  struct QueryResult {
    QueryStatus status = QueryStatus::Failed;
    std::uint32_t type = 0;
    std::uint32_t size = 0;  // stored size; with MoreData the size needed
  };

  std::optional<DataInfo> GetDataInfo(std::string_view name) final;
  std::string ReadString(std::string_view name) final;
  std::int32_t ReadInteger(std::string_view name) final;
  std::size_t ReadBinary(std::string_view name, unsigned char* buffer, std::size_t size) final;
  std::optional<std::uint32_t> ReadStoredData(std::string_view name,
                                              std::vector<unsigned char>& stored) final;
  std::size_t VisitValues(const ValueVisitor& visit) final;

 protected:
  // Queries the value `name` of the open key. A null `buffer` asks for type
  // and size only. Otherwise data of at most `capacity` bytes is copied into
  // it; larger data gives MoreData and copies nothing.
  [[nodiscard]] virtual QueryResult QueryValue(std::string_view name, unsigned char* buffer,
                                               std::uint32_t capacity) = 0;

  // Reads the value `name` of the open key as the wide functions do: its
  // data whole into `stored`, a text type's in UTF-16LE; returns its type,
  // or nothing when the value cannot be read.
  [[nodiscard]] virtual std::optional<std::uint32_t> QueryStoredValue(
      std::string_view name, std::vector<unsigned char>& stored) = 0;

  enum class ListStatus { Listed, PassedOver, End };
  // Lists the value at `index` of the open key with its name, stored type
  // and data, the buffers grown as the value needs; for a text type (see
  // IsStoredAsText) also its UTF-16LE data into `stored`, which is left as
  // it is for any other type. PassedOver when that value cannot be had (a
  // name beyond any buffer, data beyond the memory); End after the last
  // value, and on a failure that every index would give.
  [[nodiscard]] virtual ListStatus ListValue(std::uint32_t index, std::string& name,
                                             std::uint32_t& type, std::vector<unsigned char>& data,
                                             std::vector<unsigned char>& stored) = 0;
};

}  // namespace kalvoren
