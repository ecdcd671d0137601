// The live converter including a REG reading stage.
#pragma once

#include "regfile/reading/reader.h"
