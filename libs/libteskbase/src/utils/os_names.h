#pragma once

#include <string>

// Operating-system names as the update manifests spell them; all comparisons
// are case-sensitive because the manifests are.
namespace utils {

bool isWindowsOsName(const std::string& name); // "win", "windows"
bool isMacOsName(const std::string& name); // "mac", "osx"
bool sameOs(const std::string& a, const std::string& b);

} // namespace utils
