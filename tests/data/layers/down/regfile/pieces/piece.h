// A piece that includes rooms below it.
#pragma once

#include "capture/stage.h"
#include "regfile/commands/converter.h"
#include "regfile/pieces/other.h"
