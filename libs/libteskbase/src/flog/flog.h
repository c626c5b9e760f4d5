#pragma once

// Everything a component needs to log: the logger, its macros and fields, and
// the printers of Qt values (QString, QUrl, QByteArray, Qt enums ...).
#include "flog/logger.h"
#include "utils/qt_printers.h"
