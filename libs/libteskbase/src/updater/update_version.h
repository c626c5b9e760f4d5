#pragma once

#include <QString>
#include <QtGlobal>

#include <ostream>

// A build's version as the update manifests write it: "<major>.<build>".
// Only the build number orders versions; the major number is shown, never
// compared, because builds are numbered across major versions.
class UpdateVersion {
public:
    UpdateVersion() = default;
    UpdateVersion(quint16 major, quint16 build)
        : major_(major)
        , build_(build)
    {
    }

    // Split at "."; each of the first two parts as a signed 32-bit decimal
    // number (0 when it is none) of which the low 16 bits count.
    static UpdateVersion parse(const QString& text);

    quint16 major() const { return major_; }
    quint16 build() const { return build_; }
    QString text() const;

    bool operator!=(const UpdateVersion& other) const { return major_ != other.major_ || build_ != other.build_; }
    bool operator==(const UpdateVersion& other) const { return !(*this != other); }
    // Build numbers only: 2.600 >= 9.500, and 4.0 is not >= 3.1.
    bool operator>=(const UpdateVersion& other) const { return build_ >= other.build_; }

private:
    quint16 major_ = 0;
    quint16 build_ = 0;
};

std::ostream& operator<<(std::ostream& os, const UpdateVersion& version);
