// An entry converter.
#pragma once

#include "regfile/reading/entry.h"
