// The host of the machine the program runs on. On Windows it is the system
// itself. On POSIX the registry and the folders are those of the Wine prefix
// that the environment names (WINEPREFIX, else ~/.wine), which is the
// Windows machine a Linux user has at hand; without a prefix they describe a
// standard Windows installation, so a REG file exported on Windows gets its
// folders substituted here too.
#pragma once

#include <memory>

#include "driver/host.h"
#include "platform/environment.h"

namespace kalvoren {

[[nodiscard]] std::unique_ptr<Host> MakeSystemHost(std::unique_ptr<FileSystem> files,
                                                   const Environment& environment);

}  // namespace kalvoren
