/*
 * Builds the warning for a refused key line: each reason's text ends in the opening bracket, and
 * the name and closing bracket follow for all.
 */
#include "regfile/reading/reg_entry.h"

namespace kalvoren {

std::string KeyRefusalWarning(std::string_view line_name, KeyRefusal why) {
  std::string warning;
  switch (why) {
    case KeyRefusal::InvalidRoot: warning = "Key with an invalid root skipped: ["; break;
    case KeyRefusal::RootAlone: warning = "Key without a path below its root skipped: ["; break;
    case KeyRefusal::RootDeletion: warning = "Deletion of a whole root skipped: ["; break;
    case KeyRefusal::PathWithBackslash:
      warning = "Key whose path begins with a backslash skipped: [";
      break;
  }
  warning += line_name;
  warning += ']';
  // "HKCU\Soft" gets this hint, as its root matches none of the long names.
  if (why == KeyRefusal::InvalidRoot) {
    warning +=
        " (the registry editor takes the roots by their long names, such as "
        "HKEY_CURRENT_USER)";
  }
  return warning;
}

}  // namespace kalvoren
