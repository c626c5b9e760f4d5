#pragma once

// Registers every native type of the QML module zediva 1.0 and the value
// types that cross threads in queued signals. Called once on the main thread,
// before the main QML file is loaded.
void registerQmlTypes();
