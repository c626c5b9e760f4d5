<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="swg">
<context>
    <name>app</name>
    <message>
        <source>tr_accept_eula_to_connect</source>
        <translation>Du muasch d Lizenzvereinbarung (EULA) akzeptiere, sonschd goht nix.</translation>
    </message>
    <message>
        <source>tr_app_already_running</source>
        <translation>ostrel läufd scho.</translation>
    </message>
    <message>
        <source>tr_app_corrupted</source>
        <translation>Des Brogramm isch hee, kasch nei inschdalliere. Wenns ed klabbd kasch au d kundendienschd rufe.</translation>
    </message>
    <message>
        <source>tr_error</source>
        <translation>Schniddzr</translation>
    </message>
    <message>
        <source>tr_invalid_service</source>
        <translation>Gang iber d ostrel-Webseit in a Meeting nei.</translation>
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
        <translation>Schbarmodus isch aus</translation>
    </message>
    <message>
        <source>tr_eco_mode_disabled_title</source>
        <translation>Schbarmodus</translation>
    </message>
    <message>
        <source>tr_eco_mode_enabled_msg</source>
        <translation>Schbarmodus isch a</translation>
    </message>
    <message>
        <source>tr_eco_mode_enabled_title</source>
        <translation>Schbarmodus</translation>
    </message>
    <message>
        <source>tr_hq_video_auto_disabled_message</source>
        <translation>D Leidung isch z dünn</translation>
    </message>
    <message>
        <source>tr_hq_video_auto_disabled_title</source>
        <translation>Bessers Video isch aus</translation>
    </message>
    <message>
        <source>tr_srv_audio_connected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_audio_connected_title</source>
        <translation>Dr Tondienschd isch do</translation>
    </message>
    <message>
        <source>tr_srv_audio_disconnected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_audio_disconnected_title</source>
        <translation>Dr Tondienschd isch weg</translation>
    </message>
    <message>
        <source>tr_video_device_changed</source>
        <translation>Anders Videogerät</translation>
    </message>
    <message>
        <source>tr_video_device_detected</source>
        <translation>A Kamera isch do</translation>
    </message>
    <message>
        <source>tr_video_device_disabled</source>
        <translation>Kamera isch aus</translation>
    </message>
    <message>
        <source>tr_video_device_removed</source>
        <translation>Videogerät isch weg</translation>
    </message>
</context>
<context>
    <name>media</name>
    <message>
        <source>tr_screenshare</source>
        <translation>Bildschirmfreigab</translation>
    </message>
</context>
<context>
    <name>region</name>
    <message>
        <source>tr_clear</source>
        <translation>Wegmache</translation>
    </message>
    <message>
        <source>tr_close</source>
        <translation>Zumache</translation>
    </message>
    <message>
        <source>tr_draw</source>
        <translation>Mole</translation>
    </message>
    <message>
        <source>tr_freeze</source>
        <translation>Eifriere</translation>
    </message>
    <message>
        <source>tr_frozen</source>
        <translation>Eigfrore</translation>
    </message>
    <message>
        <source>tr_live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>tr_start</source>
        <translation>Aafange</translation>
    </message>
    <message>
        <source>tr_stop</source>
        <translation>Aufhöre</translation>
    </message>
    <message>
        <source>tr_stopped</source>
        <translation>Aufghört</translation>
    </message>
    <message>
        <source>tr_unfreeze</source>
        <translation>Weitermache</translation>
    </message>
</context>
<context>
    <name>screenshare</name>
    <message>
        <source>tr_screenshare_live</source>
        <translation>D'Bildschirmfreigab lauft</translation>
    </message>
</context>
<context>
    <name>user</name>
    <message>
        <source>tr_left_room</source>
        <translation>Hot de Raum gwechslet</translation>
    </message>
    <message>
        <source>tr_quit</source>
        <translation>Hot ostrel® zugmacht</translation>
    </message>
    <message>
        <source>tr_timed_out</source>
        <translation>Verbindung verlore</translation>
    </message>
    <message>
        <source>tr_updating</source>
        <translation>Macht ostrel® neu</translation>
    </message>
</context>
</TS>
