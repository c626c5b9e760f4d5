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
</TS>
