// A capture stage that includes a room above it.
#pragma once

#include "regfile/pieces/piece.h"
