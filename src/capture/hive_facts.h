// Which keys a diff's earlier state (BEFORE) holds that another root shows
// too, so that a key one file holds under two names is compared and written
// once (hive_names.h in regfile/ uses them). Found by a first look at BEFORE,
// before it is indexed, and taken for both files: a pair of exports holds
// the same roots.
#pragma once

namespace kalvoren {

struct HiveFacts {
  // Whether keys are renamed at all: not for a live source, whose keys are
  // named under the root it walks, and BEFORE's keys with them.
  bool renames = true;
  // Keys of HKEY_CURRENT_USER: a user's hive under HKEY_USERS is the same.
  bool current_user = false;
  // Keys of HKEY_LOCAL_MACHINE\SOFTWARE\Classes or of a user's classes:
  // HKEY_CLASSES_ROOT is their merged view.
  bool classes = false;
  // Keys of the current hardware profile under HKEY_LOCAL_MACHINE\SYSTEM:
  // HKEY_CURRENT_CONFIG is that key.
  bool hardware_profile = false;
};

}  // namespace kalvoren
