#include "qml/qml_registration.h"

#include "capture/video_capture.h"
#include "capture/video_device_filter_proxy_model.h"
#include "capture/video_device_info.h"
#include "grid/auto_grid_size.h"
#include "grid/popout_window.h"
#include "grid/video_auto_grid.h"
#include "input/key_combination_listener.h"
#include "input/key_recorder.h"
#include "input/user_input_receiver.h"
#include "models/chat_proxy_model.h"
#include "models/media_stream.h"
#include "models/meeting_room.h"
#include "models/notification_context.h"
#include "models/notification_info.h"
#include "models/notification_manager.h"
#include "models/user.h"
#include "models/user_proxy_model.h"
#include "service/client_service.h"
#include "service/service_error.h"
#include "settings/dyn_settings.h"
#include "settings/setting.h"
#include "stream/marlix_stream.h"
#include "types/chat_msg_info.h"
#include "types/meta_types.h"
#include "types/qml_module.h"
#include "types/shutdown_reason.h"
#include "types/subroom_info.h"
#include "types/user_info.h"
#include "types/user_input_mouse_state.h"
#include "types/user_permission_type.h"
#include "types/user_state.h"
#include "types/video_codec.h"
#include "types/video_frame_data.h"
#include "updater/updater.h"
#include "video/video_decoder.h"
#include "video/video_encoder.h"
#include "video/video_picture.h"
#include "voice/audio_connection_manager.h"
#include "voice/audio_device_base_model.h"
#include "voice/audio_device_info.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"

#include <QQmlEngine>

namespace {

// The update engine lives in the base library, which has no QML.
void registerUpdater()
{
    qmlRegisterUncreatableType<Updater>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "UpdaterClass", QString::fromLatin1(qml_reason::providedByCpp));
    registerMetaTypeOnce<Updater::UpdateStatus>("UpdateStatus");
}

} // namespace

void registerQmlTypes()
{
    VideoCodec::registerType();
    VideoFrameData::registerType();
    VideoCapture::registerType();
    VideoDeviceInfo::registerType();
    AutoGridSize::registerType();
    MarlixStream::registerType();
    MediaStream::registerType();
    VideoEncoder::registerType();
    VideoDecoder::registerType();
    VideoPicture::registerType();
    registerUpdater();
    MeetingRoom::registerType();
    User::registerType();
    UserProxyModel::registerType();
    initializeGrpcLibrary();
    ClientService::registerType();
    ServiceError::registerType();
    TS3Client::registerType();
    AudioConnectionManager::registerType();
    AudioDeviceInfo::registerType();
    AudioDeviceBaseModel::registerType();
    AudioDeviceManager::registerType();
    UserInputReceiver::registerType();
    UserInputMouseState::registerType();
    PopoutWindow::registerType();
    NotificationManager::registerType();
    NotificationInfo::registerType();
    NotificationContext::registerType();
    VideoDeviceFilterProxyModel::registerType();
    KeyCombinationListener::registerType();
    KeyRecorder::registerType();
    registerMetaTypeOnce<ChatMsgInfo>("ChatMsgInfo");
    ChatProxyModel::registerType();
    registerMetaTypeOnce<SubroomInfo>("SubroomInfo");
    VideoAutoGrid::registerType();
    qmlRegisterType<DynSettings>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "DynSettings");
    qmlRegisterType<Setting>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "Setting");
    UserState::registerType();
    registerMetaTypeOnce<UserPermissionType>("UserPermissionType");
    registerMetaTypeOnce<ShutdownReason>("ShutdownReason");
    registerMetaTypeOnce<UserInfo>("UserInfo");
}
