#include "platform/registry.h"

#include <algorithm>
#include <new>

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

std::string KeyOpenError(std::string_view key_name, const KeyOpenFailure& failure,
                         TextEncoding text) {
  std::string message = "Registry error: can't open ";
  message += key_name;
  if (!failure.reason.empty()) {
    message += ": ";
    message += failure.reason;
  }
  if (failure.outside_code_page && text == TextEncoding::Ansi) {
    message +=
        "; its name holds characters that the ANSI code page cannot spell, which the ANSI "
        "registry functions cannot open: convert with -utf8 to read it";
  }
  return message;
}

bool VisitValueByName(RegistryAccessor& accessor, std::string_view name,
                      std::vector<unsigned char>& buffer, const ValueVisitor& visit) {
  const std::optional<DataInfo> info = accessor.GetDataInfo(name);
  if (!info) return false;
  switch (info->kind) {
    case ValueKind::String:
    case ValueKind::ExpandString: {
      const std::string text = accessor.ReadString(name);
      buffer.assign(text.begin(), text.end());
      break;
    }
    case ValueKind::Integer: {
      const auto number = static_cast<std::uint32_t>(accessor.ReadInteger(name));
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
        return false;
      }
      const std::size_t read = accessor.ReadBinary(name, buffer.data(), info->size);
      buffer.resize(std::min(read, buffer.size()));
      break;
    }
  }
  visit(ValueData{name, *info, buffer});
  return true;
}

std::size_t RegistryAccessor::VisitValues(const ValueVisitor& visit) {
  std::vector<unsigned char> buffer;
  const std::vector<std::string> names = GetValueNames();
  for (const std::string& name : names) (void)VisitValueByName(*this, name, buffer, visit);
  return names.size();
}

}  // namespace kalvoren
