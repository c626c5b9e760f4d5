#pragma once

#include <QObject>

#include <ostream>

// Our classification of meeting-service failures. The class exists to carry
// the enumeration into QML (ServiceError.VersionOutdated ...); the event
// stream reports a code with every success or failure of its connection.
class ServiceError : public QObject {
    Q_OBJECT

public:
    enum Code {
        NoError = 0,
        VersionOutdated = 1,
        AuthenticationFailed = 2,
        InvalidRoom = 3,
        InternalError = 4,
        InternalClientError = 5,
        UnknownError = 6,
    };
    Q_ENUM(Code)

    using QObject::QObject;

    // The codes after which trying again cannot help: the launch link is given up.
    static bool isFatal(Code code) { return static_cast<unsigned>(code) - 1u < 3u; }

    // The metatype "ServiceError::Code" and the creatable QML type "ServiceError"
    // of zediva 1.0. Once, on the main thread, from the QML type registration.
    static void registerType();
};

Q_DECLARE_METATYPE(ServiceError::Code)

// "no error", "version outdated", ... ; any other value "unknown error".
std::ostream& operator<<(std::ostream& os, ServiceError::Code code);
