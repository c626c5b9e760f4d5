<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>app</name>
    <message>
        <source>tr_accept_eula_to_connect</source>
        <translation>Please accept the End User License Agreement (EULA) in order to use this software.</translation>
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
        <source>tr_app_not_responding</source>
        <translation>ostrel is still running but does not respond. Please end it, then try again.</translation>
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
        <source>tr_link_not_taken</source>
        <translation>ostrel is running but did not take the link you opened. Please open the link again.</translation>
    </message>
    <message>
        <source>tr_name</source>
        <translation>ostrel</translation>
    </message>
</context>
<context>
    <name>chat</name>
    <message>
        <source>tr_input_placeholder</source>
        <translation>Text message</translation>
    </message>
    <message>
        <source>tr_on_time_%1_date_%2</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>dev</name>
    <message>
        <source>tr_debug_video</source>
        <translation>Video debug overlay</translation>
    </message>
    <message>
        <source>tr_robohash_avatars</source>
        <translation>Robohash avatars</translation>
    </message>
</context>
<context>
    <name>error</name>
    <message>
        <source>tr_outdated_version_button</source>
        <translation>Get the latest ostrel®</translation>
    </message>
    <message>
        <source>tr_outdated_version_subheading</source>
        <translation>It seems you haven't updated this software in a while.
Get the latest version so you can join the meeting.</translation>
    </message>
    <message>
        <source>tr_outdated_version_title</source>
        <translation>Update ostrel® to join the meeting</translation>
    </message>
    <message>
        <source>tr_outdated_version_url</source>
        <translation>https://www.ostrel.example/downloads?lang=en</translation>
    </message>
</context>
<context>
    <name>errorbar</name>
    <message>
        <source>tr_error_message</source>
        <translation>Error message</translation>
    </message>
</context>
<context>
    <name>eula</name>
    <message>
        <source>tr_accept</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>tr_decline</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>tr_subheading</source>
        <translation>End User License Agreement</translation>
    </message>
    <message>
        <source>tr_title</source>
        <translation>Welcome to ostrel&lt;sup&gt;®&lt;/sup&gt;</translation>
    </message>
    <message>
        <source>tr_window_title</source>
        <translation>End User License Agreement</translation>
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
        <source>tr_settings_reset_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_settings_reset_title</source>
        <translation>Default settings restored</translation>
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
        <source>tr_srv_client_connected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_client_connected_title</source>
        <translation>Client service connected</translation>
    </message>
    <message>
        <source>tr_srv_client_disconnected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_client_disconnected_title</source>
        <translation>Client service disconnected</translation>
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
    <name>settings</name>
    <message>
        <source>tr_activate_microphone</source>
        <translation>Activate your microphone first</translation>
    </message>
    <message>
        <source>tr_advanced</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>tr_auto_activate_cam</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>tr_auto_activate_mic</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>tr_camera</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>tr_dark_theme</source>
        <translation>Dark theme</translation>
    </message>
    <message>
        <source>tr_devices</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>tr_eco_mode</source>
        <translation>Eco mode</translation>
    </message>
    <message>
        <source>tr_experiments</source>
        <translation>Experiments</translation>
    </message>
    <message>
        <source>tr_hq_screenshare</source>
        <translation>HQ Screenshare</translation>
    </message>
    <message>
        <source>tr_hq_video</source>
        <translation>HQ video</translation>
    </message>
    <message>
        <source>tr_initial_state</source>
        <translation>Initial state</translation>
    </message>
    <message>
        <source>tr_language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>tr_left_sidebar</source>
        <translation>Sidebar left</translation>
    </message>
    <message>
        <source>tr_local_video_flip</source>
        <translation>Mirror local video</translation>
    </message>
    <message>
        <source>tr_logging</source>
        <translation>Logging</translation>
    </message>
    <message>
        <source>tr_microphone</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>tr_mute</source>
        <translation>Mute speaker</translation>
    </message>
    <message>
        <source>tr_no_camera</source>
        <translation>No camera found</translation>
    </message>
    <message>
        <source>tr_no_microphone</source>
        <translation>No microphone available</translation>
    </message>
    <message>
        <source>tr_no_speaker</source>
        <translation>No speaker available</translation>
    </message>
    <message>
        <source>tr_plug_in_camera</source>
        <translation>Plug in a camera</translation>
    </message>
    <message>
        <source>tr_plug_in_microphone</source>
        <translation>Plug in a microphone</translation>
    </message>
    <message>
        <source>tr_plug_in_speaker</source>
        <translation>Plug in a speaker</translation>
    </message>
    <message>
        <source>tr_ptt</source>
        <translation>Push To Talk</translation>
    </message>
    <message>
        <source>tr_ptt_press_hotkey</source>
        <translation>Press &lt;CTRL&gt; to talk</translation>
    </message>
    <message>
        <source>tr_recv_beta_updates</source>
        <translation>Beta updates</translation>
    </message>
    <message>
        <source>tr_reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>tr_send_reports</source>
        <translation>Send reports</translation>
    </message>
    <message>
        <source>tr_set_color_palette</source>
        <translation>Color theme</translation>
    </message>
    <message>
        <source>tr_speaker</source>
        <translation>Speaker</translation>
    </message>
    <message>
        <source>tr_verbose_logs</source>
        <translation>Verbose logs</translation>
    </message>
    <message>
        <source>tr_voice_activation_level</source>
        <translation>Microphone sensitivity</translation>
    </message>
</context>
<context>
    <name>sidebar</name>
    <message>
        <source>tr_development_title</source>
        <translation>Developer</translation>
    </message>
    <message>
        <source>tr_experimental_title</source>
        <translation>Experiments</translation>
    </message>
    <message>
        <source>tr_messenger_title</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>tr_notifications_title</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>tr_settings_title</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>tr_users_title</source>
        <translation>Participants</translation>
    </message>
</context>
<context>
    <name>updater</name>
    <message>
        <source>tr_update_available</source>
        <translation>A new version of ostrel is available. &lt;b&gt;&lt;u&gt;Click here&lt;/u&gt;&lt;/b&gt; to update</translation>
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
<context>
    <name>userlist</name>
    <message>
        <source>tr_city</source>
        <translation>City</translation>
    </message>
    <message>
        <source>tr_name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>tr_search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>tr_slim</source>
        <translation>Slim</translation>
    </message>
</context>
</TS>
