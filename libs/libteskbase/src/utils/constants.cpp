#include "utils/constants.h"

namespace constants {

const QString tokenKey = QStringLiteral("token");
const QString tokenHexKey = QStringLiteral("tokenhex");
const QString roomKey = QStringLiteral("roomId");
const QString serviceDomain = QStringLiteral("quorvin.example");
const QString serviceWildcard = QStringLiteral("*.") + serviceDomain;
const QString nullId = QStringLiteral("00000000-0000-0000-0000-000000000000");
const QRect defaultCaptureRegion(100, 100, 600, 400);
const std::vector<int> forcedKeyFrameDelaysMs { 1200, 2400, 4000, 6000 };
const std::pair<int, int> encoderTimeBase { 1, 5 };
const QString linkPattern = QStringLiteral(
    R"((?:(?:[A-Za-z]{3,}:(?:\/\/)?)(?:[\-;:&=\+\$,\w]+@)?[A-Za-z0-9\.\-]+|(?:www\.|[\-;:&=\+\$,\w]+@)[A-Za-z0-9\.\-]+)(?::\d*)?(?:(?:\/[\+~%\/\.\w\-\*]*)?\??(?:[\-\+=&;%@\.\w\/]*)#?(?:[\.\!\/\\\w=]*))?)");
const QRegularExpression linkRegex(linkPattern);
const char* const launchIdAlphabet = "abcdefghijklmnopqrstuvwxyz012345679";
std::atomic<std::uint32_t> requestCounter { 0 };

} // namespace constants
