// The value reads of an accessor, built on one primitive that behaves like
// RegQueryValueExA: the Win32 accessor calls the function, the in-memory one
// reproduces it. Both registries therefore fail the reads in the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

 protected:
  // Queries the value `name` of the open key. A null `buffer` asks for type
  // and size only. Otherwise data of at most `capacity` bytes is copied into
  // it; larger data gives MoreData and copies nothing.
  [[nodiscard]] virtual QueryResult QueryValue(std::string_view name, unsigned char* buffer,
                                               std::uint32_t capacity) = 0;
};

}  // namespace kalvoren
