#pragma once

#include <QString>

#include <string>

// Values fixed when the program was built; the generated header behind them is
// rewritten on every build (version, build number, environment, git).
namespace utils {

std::string appName();
std::string version();
int buildNumber(); // 0 marks a developer's own build
std::string environment();
std::string gitDescribe();
std::string organizationName();
std::string organizationDomain();
std::string appMutexName();
std::string osName(); // the update manifests know this build as "linux"

// appName, plus "-" and the environment unless it is exactly "production":
// the framework's application name, so it also names the data folder and the
// log files.
QString appNameWithChannel();
QString appNameWithChannel(const std::string& name, const std::string& environment);

} // namespace utils
