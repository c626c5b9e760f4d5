#include "masked_arguments.h"

#include "utils/masking.h"

#include <algorithm>
#include <cstring>

MaskedArguments::MaskedArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        const QByteArray original(argv[i]);
        const QString text = QString::fromLocal8Bit(original);
        const QString masked = utils::maskTokens(text);
        if (masked == text)
            continue;
        originals_.emplace_back(argv[i], original);
        // The kernel shows the bytes where they are: the masked form goes into
        // the argument's own space, cut where it would not fit, zeros after it.
        const QByteArray bytes = masked.toLocal8Bit();
        const size_t length = size_t(original.size());
        std::memset(argv[i], 0, length);
        std::memcpy(argv[i], bytes.constData(), std::min(length, size_t(bytes.size())));
    }
}

QStringList MaskedArguments::arguments(int argc, char** argv) const
{
    QStringList list;
    for (int i = 0; i < argc; ++i) {
        if (!argv[i])
            continue;
        const auto original = std::find_if(originals_.begin(), originals_.end(),
            [&](const std::pair<const char*, QByteArray>& entry) { return entry.first == argv[i]; });
        list << QString::fromLocal8Bit(original != originals_.end() ? original->second : QByteArray(argv[i]));
    }
    return list;
}
