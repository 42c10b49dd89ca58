// The gdi part of the API (being written).
#pragma once

#include "win16/types.h"
