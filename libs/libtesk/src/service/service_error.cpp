/*
 * Registers the failure codes with Qt's type system and QML, and gives each code its log text.
 */
#include "service/service_error.h"

#include "types/qml_module.h"

#include <QMetaType>
#include <QtQml>

void ServiceError::registerType()
{
    // Qt turns a name that is already known into an alias of our type.
    qRegisterMetaType<ServiceError::Code>("ServiceError::Code");
    // The enumerators reach QML through this type, so it must be registered before a QML file that
    // uses them loads.
    qmlRegisterType<ServiceError>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "ServiceError");
}

std::ostream& operator<<(std::ostream& os, ServiceError::Code code)
{
    switch (code) {
    case ServiceError::NoError:
        return os << "no error";
    case ServiceError::VersionOutdated:
        return os << "version outdated";
    case ServiceError::AuthenticationFailed:
        return os << "authentication failed";
    case ServiceError::InvalidRoom:
        return os << "invalid room";
    case ServiceError::InternalError:
        return os << "internal platform error";
    case ServiceError::InternalClientError:
        return os << "internal client error";
    // Leaves the switch so that UnknownError and values outside the enumeration share one text.
    case ServiceError::UnknownError:
        break;
    }
    return os << "unknown error";
}
