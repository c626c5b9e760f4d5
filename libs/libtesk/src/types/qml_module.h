#pragma once

// The QML module that every native type of the client is registered in, and
// the texts a QML author reads when creating a type that only native code may
// create. One place for each, so that no registration can drift from them.
namespace qml_module {

constexpr const char* uri = "zediva";
constexpr int versionMajor = 1;
constexpr int versionMinor = 0;

} // namespace qml_module

namespace qml_reason {

constexpr const char* providedByCppSide = "Provided by the C++ side";
constexpr const char* providedByCpp = "Provided by C++";
constexpr const char* createdByCppOnly = "This class is created by c++ only";
constexpr const char* cppOnly = "c++ only";
constexpr const char* doNotInstantiate = "Do not instantiate this in QML";
constexpr const char* onlyEnum = "only exposes an enum";

} // namespace qml_reason
