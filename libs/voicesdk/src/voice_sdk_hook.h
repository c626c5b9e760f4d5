#pragma once

// Test hook of the voice SDK stand-in: lets a test make the library's start
// fail. The environment variable OSTREL_VOICESDK_INIT_ERROR (a decimal error
// code) does the same for a test that runs the whole client as a process.

namespace voicesdk {

// 0 lets ts3client_initClientLib succeed; any other value is returned by it.
void setInitError(unsigned int code);

// Whether the library is initialised and how many connection handlers exist.
bool isInitialized();
int handlerCount();

} // namespace voicesdk
