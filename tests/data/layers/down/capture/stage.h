// A capture stage.
#pragma once

#include "script/lines.h"
