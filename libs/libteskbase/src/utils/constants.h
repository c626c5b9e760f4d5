#pragma once

#include <QRect>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// Constants shared across the client, created before main in this order
// (a text before anything built from it) and never changed afterwards,
// except the request counter, which only counts up.
namespace constants {

extern const QString tokenKey; // "token"
extern const QString tokenHexKey; // "tokenhex"
extern const QString roomKey; // "roomId"; the service client tries "roomid" first
extern const QString serviceDomain;
extern const QString serviceWildcard; // "*." + serviceDomain, the TLS peer name
extern const QString nullId;
extern const QRect defaultCaptureRegion;
extern const std::vector<int> forcedKeyFrameDelaysMs;
extern const std::pair<int, int> encoderTimeBase; // numerator, denominator
extern const QString linkPattern;
extern const QRegularExpression linkRegex;
extern const char* const launchIdAlphabet; // no '8': it reads like 'B' in some fonts
extern std::atomic<std::uint32_t> requestCounter;

} // namespace constants
