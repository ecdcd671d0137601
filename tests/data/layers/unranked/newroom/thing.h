// A file in a folder no rank names.
#pragma once

#include "base/digest.h"
