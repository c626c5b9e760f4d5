#pragma once

// The C interface of the voice SDK client library as the client uses it.
// Results are 0 for success or an error code; texts, pairs and lists handed
// out by the library are released with ts3client_freeMemory. Strings are UTF-8.
// Callbacks arrive on the library's own thread, never on the caller's and
// never while the library holds its lock, so a callback may call back in.

#include <cstddef>
#include <cstdint>

extern "C" {

enum VoiceSdkError : unsigned int {
    VOICESDK_ERROR_ok = 0,
    VOICESDK_ERROR_undefined = 1,
    // Success of a flush that found nothing to change.
    VOICESDK_ERROR_ok_no_update = 3,
    VOICESDK_ERROR_invalid_client = 512,
    VOICESDK_ERROR_not_connected = 1794,
    VOICESDK_ERROR_not_initialized = 4096,
    VOICESDK_ERROR_already_initialized = 4097,
    VOICESDK_ERROR_invalid_handler = 4098,
    VOICESDK_ERROR_invalid_argument = 4099,
    VOICESDK_ERROR_already_connected = 4100,
    VOICESDK_ERROR_server_unreachable = 4101,
    VOICESDK_ERROR_bad_password = 4102,
    VOICESDK_ERROR_connection_lost = 4103,
    VOICESDK_ERROR_unknown_mode = 4104,
    VOICESDK_ERROR_unknown_device = 4105,
    VOICESDK_ERROR_capture_not_open = 4106,
    VOICESDK_ERROR_unknown_preprocessor = 4107,
    VOICESDK_ERROR_injected = 4108,
};

enum VoiceSdkConnectStatus : int {
    VOICESDK_STATUS_disconnected = 0,
    VOICESDK_STATUS_connecting = 1,
    VOICESDK_STATUS_connected = 2,
    VOICESDK_STATUS_establishing = 3,
    VOICESDK_STATUS_established = 4,
};

enum VoiceSdkLogType : int { VOICESDK_LOGTYPE_userlogging = 4 };
enum VoiceSdkClientVariable : size_t { VOICESDK_CLIENT_nickname = 1 };
enum VoiceSdkSelfVariable : size_t { VOICESDK_SELF_input_deactivated = 10 };

// The callbacks the client hands to ts3client_initClientLib; any may be null.
struct ClientUIFunctions {
    void (*onConnectStatusChangeCallback)(uint64_t handler, int newStatus, unsigned int errorNumber);
    void (*onClientMoveEvent)(
        uint64_t handler, uint16_t clientID, uint64_t oldChannelID, uint64_t newChannelID, int visibility);
    void (*onClientMoveMovedEvent)(uint64_t handler, uint16_t clientID, uint64_t oldChannelID, uint64_t newChannelID,
        int visibility, uint16_t moverID);
    void (*onServerErrorEvent)(uint64_t handler, const char* errorMessage, unsigned int error, const char* returnCode,
        const char* extraMessage);
    void (*onTalkStatusChangeCallback)(uint64_t handler, int status, int isReceivedWhisper, uint16_t clientID);
    void (*onDeviceListCallback)(const char* modeID, int playOrCap);
    void (*onUserLoggingMessageCallback)(const char* logMessage, int logLevel, const char* logChannel, uint64_t logID,
        const char* logTime, const char* completeLogString);
    void (*onPasswordCallback)(uint64_t handler, const char* plaintext, char* encryptedText, int encryptedTextByteSize);
};

unsigned int ts3client_initClientLib(const ClientUIFunctions* functionPointers, const void* functionRarePointers,
    int usedLogTypes, const char* logFileFolder, const char* resourcesFolder);
unsigned int ts3client_destroyClientLib();
unsigned int ts3client_setLogVerbosity(int logVerbosity);
unsigned int ts3client_getErrorMessage(unsigned int errorCode, char** error);
unsigned int ts3client_freeMemory(void* pointer);

unsigned int ts3client_spawnNewServerConnectionHandler(int port, uint64_t* result);
unsigned int ts3client_destroyServerConnectionHandler(uint64_t handler);
unsigned int ts3client_createIdentity(char** result);
unsigned int ts3client_startConnection(uint64_t handler, const char* identity, const char* ip, unsigned int port,
    const char* nickname, const char** defaultChannelArray, const char* defaultChannelPassword,
    const char* serverPassword);
unsigned int ts3client_stopConnection(uint64_t handler, const char* quitMessage);
unsigned int ts3client_setLocalTestMode(uint64_t handler, int status);

unsigned int ts3client_getClientList(uint64_t handler, uint16_t** result);
unsigned int ts3client_getClientID(uint64_t handler, uint16_t* result);
unsigned int ts3client_getClientVariableAsString(uint64_t handler, uint16_t clientID, size_t flag, char** result);
unsigned int ts3client_requestMuteClients(uint64_t handler, const uint16_t* clientIDArray, const char* returnCode);
unsigned int ts3client_requestUnmuteClients(uint64_t handler, const uint16_t* clientIDArray, const char* returnCode);
unsigned int ts3client_setClientSelfVariableAsInt(uint64_t handler, size_t flag, int value);
unsigned int ts3client_flushClientSelfUpdates(uint64_t handler, const char* returnCode);

// A device is a pair of texts {name, id}; a list is a null-terminated array of pairs.
unsigned int ts3client_getDefaultCaptureMode(char** result);
unsigned int ts3client_getDefaultPlayBackMode(char** result);
unsigned int ts3client_getDefaultCaptureDevice(const char* modeID, char*** result);
unsigned int ts3client_getDefaultPlaybackDevice(const char* modeID, char*** result);
unsigned int ts3client_getCaptureDeviceList(const char* modeID, char**** result);
unsigned int ts3client_getPlaybackDeviceList(const char* modeID, char**** result);
unsigned int ts3client_openCaptureDevice(uint64_t handler, const char* modeID, const char* captureDevice);
unsigned int ts3client_openPlaybackDevice(uint64_t handler, const char* modeID, const char* playbackDevice);
unsigned int ts3client_closeCaptureDevice(uint64_t handler);
unsigned int ts3client_closePlaybackDevice(uint64_t handler);

unsigned int ts3client_setPreProcessorConfigValue(uint64_t handler, const char* ident, const char* value);
unsigned int ts3client_getPreProcessorInfoValueFloat(uint64_t handler, const char* ident, float* result);

} // extern "C"
