#include "platform/registry.h"

namespace kalvoren {

ValueKind KindOf(std::uint32_t stored_type) {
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

}  // namespace kalvoren
