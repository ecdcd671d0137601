#include "script/value_form.h"

#include "platform/registry.h"
#include "script/typed_data.h"
#include "script/value_notes.h"

namespace kalvoren {

ValueForm FormOfValue(std::uint32_t type, std::string_view stored) {
  switch (static_cast<ValueType>(type)) {
    case ValueType::Dword: return stored.size() == 4 ? ValueForm::Dword : ValueForm::Plugin;
    case ValueType::String:
    case ValueType::ExpandString:
      return IsTerminatedText(stored) ? ValueForm::Text : ValueForm::Plugin;
    case ValueType::MultiString:
      return IsCommandMultiString(stored) && stored.size() <= kLargestNsisData
                 ? ValueForm::MultiString
                 : ValueForm::Plugin;
    case ValueType::Binary:
    case ValueType::None: return FormOfBytes(stored.size());
    default: return ValueForm::Plugin;
  }
}

ValueForm FormOfBytes(std::size_t size) {
  return size <= kLargestNsisData ? ValueForm::Bytes : ValueForm::Plugin;
}

}  // namespace kalvoren
