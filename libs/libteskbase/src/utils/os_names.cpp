/*
 * Matches operating-system names by identical text or shared alias group: "win" equals "windows",
 * while an unknown name equals only itself.
 */
#include "utils/os_names.h"

namespace utils {

bool isWindowsOsName(const std::string& name)
{
    return name == "win" || name == "windows";
}

bool isMacOsName(const std::string& name)
{
    return name == "mac" || name == "osx";
}

bool sameOs(const std::string& a, const std::string& b)
{
    return a == b || (isWindowsOsName(a) && isWindowsOsName(b)) || (isMacOsName(a) && isMacOsName(b));
}

} // namespace utils
