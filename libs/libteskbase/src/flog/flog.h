#pragma once

// Everything a component needs to log: the logger, its macros and fields.
#include "flog/logger.h"
