#pragma once

// The small shared services of the base library, in one include.
#include "utils/build_info.h"
#include "utils/byte_order.h"
#include "utils/environment.h"
#include "utils/identifiers.h"
#include "utils/keys.h"
#include "utils/language.h"
#include "utils/masking.h"
#include "utils/os_names.h"
#include "utils/paths.h"
#include "utils/qt_printers.h"
#include "utils/time_text.h"
