// The rule by which an output path that is a symbolic link is followed: the
// kernel's protected-symlinks rule, applied by the program itself, since it
// resolves the link and replaces the file it leads to by renaming, which the
// kernel's own guard never sees, and since the guard may be switched off. A
// link in a sticky, world-writable folder (such as /tmp) is followed only
// when the user owns it or the folder's owner does; anywhere else it is
// followed. So a link that another user planted in a shared folder cannot
// make a run replace a file of the user's.
#pragma once

#include <cstdint>

namespace kalvoren {

struct LinkPlace {
  std::uint32_t link_owner;    // the link's own owner (lstat)
  std::uint32_t folder_owner;  // the owner of the folder that holds it
  std::uint32_t folder_mode;   // that folder's mode bits (st_mode)
  std::uint32_t user;          // the user the run acts as (effective)
};

[[nodiscard]] constexpr bool MayFollowLink(const LinkPlace& place) {
  constexpr std::uint32_t kSticky = 01000;
  constexpr std::uint32_t kWorldWritable = 00002;
  const bool shared =
      (place.folder_mode & kSticky) != 0 && (place.folder_mode & kWorldWritable) != 0;
  return !shared || place.link_owner == place.user || place.link_owner == place.folder_owner;
}

}  // namespace kalvoren
