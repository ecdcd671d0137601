// The value reads of an accessor, built on two primitives: one that behaves
// like RegQueryValueExA and one that lists a value with its data like
// RegEnumValueA. The Win32 accessor calls the functions, the in-memory one
// reproduces them; both registries therefore fail the reads in the same way.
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
  std::size_t VisitValues(const ValueVisitor& visit) final;

 protected:
  // Queries the value `name` of the open key. A null `buffer` asks for type
  // and size only. Otherwise data of at most `capacity` bytes is copied into
  // it; larger data gives MoreData and copies nothing.
  [[nodiscard]] virtual QueryResult QueryValue(std::string_view name, unsigned char* buffer,
                                               std::uint32_t capacity) = 0;

  enum class ListStatus { Listed, PassedOver, End };
  // Lists the value at `index` of the open key with its name, stored type
  // and data, the buffers grown as the value needs. PassedOver when that
  // value cannot be had (a name beyond any buffer, data beyond the memory);
  // End after the last value, and on a failure that every index would give.
  [[nodiscard]] virtual ListStatus ListValue(std::uint32_t index, std::string& name,
                                             std::uint32_t& type,
                                             std::vector<unsigned char>& data) = 0;
};

}  // namespace kalvoren
