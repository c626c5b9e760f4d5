#include "qml/qml_registration.h"

#include "grid/auto_grid_size.h"
#include "grid/popout_window.h"
#include "grid/video_auto_grid.h"
#include "input/key_combination_listener.h"
#include "input/key_recorder.h"
#include "input/user_input_mouse_state.h"
#include "input/user_input_receiver.h"
#include "qml/meta_type_registration.h"
#include "stream/marlix_stream.h"
#include "updater/updater.h"
#include "video/video_capture.h"
#include "video/video_codec.h"
#include "video/video_decoder.h"
#include "video/video_device_filter_proxy_model.h"
#include "video/video_device_info.h"
#include "video/video_encoder.h"
#include "video/video_frame_data.h"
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
    qmlRegisterUncreatableType<Updater>("zediva", 1, 0, "UpdaterClass", QStringLiteral("Provided by C++"));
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
    VideoEncoder::registerType();
    VideoDecoder::registerType();
    registerUpdater();
    TS3Client::registerType();
    AudioConnectionManager::registerType();
    AudioDeviceInfo::registerType();
    AudioDeviceBaseModel::registerType();
    AudioDeviceManager::registerType();
    UserInputReceiver::registerType();
    UserInputMouseState::registerType();
    PopoutWindow::registerType();
    VideoDeviceFilterProxyModel::registerType();
    KeyCombinationListener::registerType();
    KeyRecorder::registerType();
    VideoAutoGrid::registerType();
}
