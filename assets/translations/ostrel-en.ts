<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>app</name>
    <message>
        <source>tr_accept_eula_to_connect</source>
        <translation>Please acccept the End User License Agreement (EULA) in order to use this software.</translation>
    </message>
    <message>
        <source>tr_app_already_running</source>
        <translation>ostrel is already running.</translation>
    </message>
    <message>
        <source>tr_app_corrupted</source>
        <translation>The application seems to be corrupted. Please reinstall or contact support if that does not help</translation>
    </message>
    <message>
        <source>tr_error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>tr_invalid_service</source>
        <translation>Join a meeting via the ostrel website.</translation>
    </message>
    <message>
        <source>tr_name</source>
        <translation>ostrel</translation>
    </message>
</context>
<context>
    <name>notification</name>
    <message>
        <source>tr_eco_mode_disabled_msg</source>
        <translation>Eco mode disabled</translation>
    </message>
    <message>
        <source>tr_eco_mode_disabled_title</source>
        <translation>Eco mode</translation>
    </message>
    <message>
        <source>tr_eco_mode_enabled_msg</source>
        <translation>Eco mode enabled</translation>
    </message>
    <message>
        <source>tr_eco_mode_enabled_title</source>
        <translation>Eco mode</translation>
    </message>
    <message>
        <source>tr_hq_video_auto_disabled_message</source>
        <translation>Insufficient bandwidth</translation>
    </message>
    <message>
        <source>tr_hq_video_auto_disabled_title</source>
        <translation>Improved video disabled</translation>
    </message>
    <message>
        <source>tr_srv_audio_connected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_audio_connected_title</source>
        <translation>Audio service connected</translation>
    </message>
    <message>
        <source>tr_srv_audio_disconnected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_audio_disconnected_title</source>
        <translation>Audio service disconnected</translation>
    </message>
    <message>
        <source>tr_video_device_changed</source>
        <translation>Video device changed</translation>
    </message>
    <message>
        <source>tr_video_device_detected</source>
        <translation>Camera detected</translation>
    </message>
    <message>
        <source>tr_video_device_disabled</source>
        <translation>Camera disabled</translation>
    </message>
    <message>
        <source>tr_video_device_removed</source>
        <translation>Video device disconnected</translation>
    </message>
</context>
<context>
    <name>media</name>
    <message>
        <source>tr_screenshare</source>
        <translation>Screenshare</translation>
    </message>
</context>
<context>
    <name>region</name>
    <message>
        <source>tr_clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>tr_close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>tr_draw</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>tr_freeze</source>
        <translation>Freeze</translation>
    </message>
    <message>
        <source>tr_frozen</source>
        <translation>Frozen</translation>
    </message>
    <message>
        <source>tr_live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>tr_start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>tr_stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>tr_stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>tr_unfreeze</source>
        <translation>Unfreeze</translation>
    </message>
</context>
<context>
    <name>screenshare</name>
    <message>
        <source>tr_screenshare_live</source>
        <translation>Screenshare is active</translation>
    </message>
</context>
<context>
    <name>user</name>
    <message>
        <source>tr_left_room</source>
        <translation>Switched the room</translation>
    </message>
    <message>
        <source>tr_quit</source>
        <translation>Quit ostrel®</translation>
    </message>
    <message>
        <source>tr_timed_out</source>
        <translation>Lost connection</translation>
    </message>
    <message>
        <source>tr_updating</source>
        <translation>Is updating ostrel®</translation>
    </message>
</context>
</TS>
