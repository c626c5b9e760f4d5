/*
 * Supplies the build's identity: the names are constants here, while version, build number,
 * environment and git text come from macros in the generated header. The lock name and the channel
 * name are put together from these on each call, so both follow the environment.
 */
#include "utils/build_info.h"

#include "build_info_values.h"

namespace utils {

namespace {
// Fixed for every build that shares settings and the running-lock name.
const char* const kAppName = "ostrel";
const char* const kOrganizationName = "Quorvin Meeting Systems GmbH";
const char* const kOrganizationDomain = "quorvin.example";
const char* const kMutexId = "5f2c8e1a9b3d4f60a7c1e2d3b4a59687";
} // namespace

std::string appName()
{
    return kAppName;
}
std::string version()
{
    return OSTREL_BI_VERSION;
}
int buildNumber()
{
    return OSTREL_BI_BUILD_NUMBER;
}
std::string environment()
{
    return OSTREL_BI_ENVIRONMENT;
}
std::string gitDescribe()
{
    return OSTREL_BI_GIT_DESCRIBE;
}
std::string organizationName()
{
    return kOrganizationName;
}
std::string organizationDomain()
{
    return kOrganizationDomain;
}
std::string appMutexName()
{
    // Ending in the environment gives builds of different environments different lock names.
    return std::string("ostrel_app_") + kMutexId + "_mutex_" + environment();
}
std::string osName()
{
    return "linux";
}

QString appNameWithChannel(const std::string& name, const std::string& env)
{
    QString result = QString::fromStdString(name);
    // The match is exact, letter case included: "staging" gives "ostrel-staging", and "Production"
    // gives "ostrel-Production".
    if (env != "production")
        result += QLatin1Char('-') + QString::fromStdString(env);
    return result;
}

QString appNameWithChannel()
{
    return appNameWithChannel(appName(), environment());
}

} // namespace utils
