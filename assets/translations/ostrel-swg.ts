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
        <source>tr_app_not_responding</source>
        <translation>ostrel läufd no, abr s riahrd se nemme. Mach s zua ond probier s nomol.</translation>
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
        <source>tr_link_not_taken</source>
        <translation>ostrel läufd, hod dein Link abr ed gnomma. Mach n nomol uff.</translation>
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
        <translation>Schreib ebbes</translation>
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
        <translation>Video-Debug-Azeig</translation>
    </message>
    <message>
        <source>tr_robohash_avatars</source>
        <translation>Robohash-Avatärle</translation>
    </message>
</context>
<context>
    <name>error</name>
    <message>
        <source>tr_outdated_version_button</source>
        <translation>Hol dr s nuischde ostrel®</translation>
    </message>
    <message>
        <source>tr_outdated_version_subheading</source>
        <translation>Du hosch des Brogramm scho lang nemme aktualisiert.
Hol dr d nuischd Version, no kasch mitmache.</translation>
    </message>
    <message>
        <source>tr_outdated_version_title</source>
        <translation>Mach ostrel® nui, no kasch mitmache</translation>
    </message>
    <message>
        <source>tr_outdated_version_url</source>
        <translation>https://www.ostrel.example/downloads?lang=de</translation>
    </message>
</context>
<context>
    <name>errorbar</name>
    <message>
        <source>tr_error_message</source>
        <translation>Fehlrmeldung</translation>
    </message>
</context>
<context>
    <name>eula</name>
    <message>
        <source>tr_accept</source>
        <translation>Bassd scho</translation>
    </message>
    <message>
        <source>tr_decline</source>
        <translation>Noi</translation>
    </message>
    <message>
        <source>tr_subheading</source>
        <translation>Lizenzvereinbarung</translation>
    </message>
    <message>
        <source>tr_title</source>
        <translation>Griaß Gott bei ostrel&lt;sup&gt;®&lt;/sup&gt;</translation>
    </message>
    <message>
        <source>tr_window_title</source>
        <translation>Lizenzvereinbarung</translation>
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
        <source>tr_settings_reset_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_settings_reset_title</source>
        <translation>Älles wieder wie am Afang</translation>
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
        <source>tr_srv_client_connected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_client_connected_title</source>
        <translation>Verbunda</translation>
    </message>
    <message>
        <source>tr_srv_client_disconnected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_client_disconnected_title</source>
        <translation>Nemme verbunda</translation>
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
    <name>settings</name>
    <message>
        <source>tr_activate_microphone</source>
        <translation>Mach zerschd dei Mikro a</translation>
    </message>
    <message>
        <source>tr_advanced</source>
        <translation>Fir Bäschtler</translation>
    </message>
    <message>
        <source>tr_auto_activate_cam</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>tr_auto_activate_mic</source>
        <translation>Mikro</translation>
    </message>
    <message>
        <source>tr_camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>tr_dark_theme</source>
        <translation>Dunkl</translation>
    </message>
    <message>
        <source>tr_devices</source>
        <translation>Gräd</translation>
    </message>
    <message>
        <source>tr_eco_mode</source>
        <translation>Schbarmodus</translation>
    </message>
    <message>
        <source>tr_experiments</source>
        <translation>Bäschtla</translation>
    </message>
    <message>
        <source>tr_hq_screenshare</source>
        <translation>Scharfer Bildschirm</translation>
    </message>
    <message>
        <source>tr_hq_video</source>
        <translation>Scharfs Video</translation>
    </message>
    <message>
        <source>tr_initial_state</source>
        <translation>Beim Afang</translation>
    </message>
    <message>
        <source>tr_language</source>
        <translation>Sproch</translation>
    </message>
    <message>
        <source>tr_left_sidebar</source>
        <translation>Leischd links</translation>
    </message>
    <message>
        <source>tr_local_video_flip</source>
        <translation>Di selbr spiegla</translation>
    </message>
    <message>
        <source>tr_logging</source>
        <translation>Mitschreiba</translation>
    </message>
    <message>
        <source>tr_microphone</source>
        <translation>Mikro</translation>
    </message>
    <message>
        <source>tr_mute</source>
        <translation>Lautsprecher aus</translation>
    </message>
    <message>
        <source>tr_no_camera</source>
        <translation>Koi Kamera do</translation>
    </message>
    <message>
        <source>tr_no_microphone</source>
        <translation>Koi Mikro do</translation>
    </message>
    <message>
        <source>tr_no_speaker</source>
        <translation>Koi Lautsprecher do</translation>
    </message>
    <message>
        <source>tr_plug_in_camera</source>
        <translation>Steck a Kamera a</translation>
    </message>
    <message>
        <source>tr_plug_in_microphone</source>
        <translation>Steck a Mikro a</translation>
    </message>
    <message>
        <source>tr_plug_in_speaker</source>
        <translation>Steck an Lautsprecher a</translation>
    </message>
    <message>
        <source>tr_ptt</source>
        <translation>Drugga zum Schwätza</translation>
    </message>
    <message>
        <source>tr_ptt_press_hotkey</source>
        <translation>Drugg &lt;STRG&gt; zum Schwätza</translation>
    </message>
    <message>
        <source>tr_recv_beta_updates</source>
        <translation>Beta-Updates</translation>
    </message>
    <message>
        <source>tr_reset</source>
        <translation>Zrugg</translation>
    </message>
    <message>
        <source>tr_send_reports</source>
        <translation>Bericht schicka</translation>
    </message>
    <message>
        <source>tr_set_color_palette</source>
        <translation>Farba</translation>
    </message>
    <message>
        <source>tr_speaker</source>
        <translation>Lautsprecher</translation>
    </message>
    <message>
        <source>tr_verbose_logs</source>
        <translation>Älles mitschreiba</translation>
    </message>
    <message>
        <source>tr_voice_activation_level</source>
        <translation>Wie gnau s Mikro losd</translation>
    </message>
</context>
<context>
    <name>sidebar</name>
    <message>
        <source>tr_development_title</source>
        <translation>Entwickler</translation>
    </message>
    <message>
        <source>tr_experimental_title</source>
        <translation>Bäschtla</translation>
    </message>
    <message>
        <source>tr_messenger_title</source>
        <translation>Nochrichta</translation>
    </message>
    <message>
        <source>tr_notifications_title</source>
        <translation>Mitteilunga</translation>
    </message>
    <message>
        <source>tr_settings_title</source>
        <translation>Eischdellunga</translation>
    </message>
    <message>
        <source>tr_users_title</source>
        <translation>Leit</translation>
    </message>
</context>
<context>
    <name>updater</name>
    <message>
        <source>tr_update_available</source>
        <translation>A nuie ostrel-Version isch do. &lt;b&gt;&lt;u&gt;Do druff drugga&lt;/u&gt;&lt;/b&gt; zum Aktualisiera</translation>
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
<context>
    <name>userlist</name>
    <message>
        <source>tr_city</source>
        <translation>Stadt</translation>
    </message>
    <message>
        <source>tr_name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <source>tr_search</source>
        <translation>Sucha</translation>
    </message>
    <message>
        <source>tr_slim</source>
        <translation>Schmal</translation>
    </message>
</context>
</TS>
