#pragma once

// The C interface of the voice SDK client library as the client uses it.
// Results are 0 for success or an error code; texts handed out by the
// library are released with ts3client_freeMemory.

#include <cstdint>

extern "C" {

enum VoiceSdkError : unsigned int {
    VOICESDK_ERROR_ok = 0,
    VOICESDK_ERROR_undefined = 1,
    VOICESDK_ERROR_not_initialized = 0x0901,
    VOICESDK_ERROR_invalid_handler = 0x0200,
};

struct ClientUIFunctions {
    void (*onConnectStatusChangeCallback)(uint64_t serverConnectionHandlerID, int newStatus, unsigned int errorNumber);
    void (*onTalkStatusChangeCallback)(
        uint64_t serverConnectionHandlerID, int status, int isReceivedWhisper, uint16_t clientID);
    void (*onUserLoggingMessageCallback)(const char* logmessage, int logLevel, const char* logChannel, uint64_t logID,
        const char* logTime, const char* completeLogString);
};

unsigned int ts3client_initClientLib(const ClientUIFunctions* functionPointers, const void* functionRarePointers,
    int usedLogTypes, const char* logFileFolder, const char* resourcesFolder);
unsigned int ts3client_destroyClientLib();
unsigned int ts3client_setLogVerbosity(int logVerbosity);
unsigned int ts3client_getErrorMessage(unsigned int errorCode, char** error);
unsigned int ts3client_freeMemory(void* pointer);
unsigned int ts3client_spawnNewServerConnectionHandler(int port, uint64_t* result);
unsigned int ts3client_destroyServerConnectionHandler(uint64_t serverConnectionHandlerID);

} // extern "C"
