<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>app</name>
    <message>
        <source>tr_accept_eula_to_connect</source>
        <translation>Bitte akzeptieren Sie die Endbenutzer-Lizenzvereinbarung (EULA), um diese Software zu nutzen.</translation>
    </message>
    <message>
        <source>tr_app_already_running</source>
        <translation>ostrel läuft bereits.</translation>
    </message>
    <message>
        <source>tr_app_corrupted</source>
        <translation>Die Anwendungsdateien sind beschädigt. Bitte installieren Sie ostrel neu. Kontaktieren Sie den Kundendienst, falls dies nicht helfen sollte</translation>
    </message>
    <message>
        <source>tr_app_not_responding</source>
        <translation>ostrel läuft noch, reagiert aber nicht. Bitte beenden Sie ostrel und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>tr_error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>tr_invalid_service</source>
        <translation>Treten Sie einem Meeting über die ostrel-Webseite bei.</translation>
    </message>
    <message>
        <source>tr_link_not_taken</source>
        <translation>ostrel läuft, hat den geöffneten Link aber nicht übernommen. Bitte öffnen Sie den Link erneut.</translation>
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
        <translation>Textnachricht</translation>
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
        <translation>Video-Debug-Anzeige</translation>
    </message>
    <message>
        <source>tr_robohash_avatars</source>
        <translation>Robohash-Avatare</translation>
    </message>
</context>
<context>
    <name>error</name>
    <message>
        <source>tr_outdated_version_button</source>
        <translation>Neueste ostrel®-Version holen</translation>
    </message>
    <message>
        <source>tr_outdated_version_subheading</source>
        <translation>Diese Software wurde anscheinend länger nicht aktualisiert.
Holen Sie sich die neueste Version, um am Meeting teilzunehmen.</translation>
    </message>
    <message>
        <source>tr_outdated_version_title</source>
        <translation>Aktualisieren Sie ostrel®, um am Meeting teilzunehmen</translation>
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
        <translation>Fehlermeldung</translation>
    </message>
</context>
<context>
    <name>eula</name>
    <message>
        <source>tr_accept</source>
        <translation>Akzeptieren</translation>
    </message>
    <message>
        <source>tr_decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>tr_subheading</source>
        <translation>Endbenutzer-Lizenzvereinbarung</translation>
    </message>
    <message>
        <source>tr_title</source>
        <translation>Willkommen bei ostrel&lt;sup&gt;®&lt;/sup&gt;</translation>
    </message>
    <message>
        <source>tr_window_title</source>
        <translation>Endbenutzer-Lizenzvereinbarung</translation>
    </message>
</context>
<context>
    <name>media</name>
    <message>
        <source>tr_screenshare</source>
        <translation>Bildschirmfreigabe</translation>
    </message>
</context>
<context>
    <name>notification</name>
    <message>
        <source>tr_eco_mode_disabled_msg</source>
        <translation>Sparmodus deaktiviert</translation>
    </message>
    <message>
        <source>tr_eco_mode_disabled_title</source>
        <translation>Sparmodus</translation>
    </message>
    <message>
        <source>tr_eco_mode_enabled_msg</source>
        <translation>Sparmodus aktiviert</translation>
    </message>
    <message>
        <source>tr_eco_mode_enabled_title</source>
        <translation>Sparmodus</translation>
    </message>
    <message>
        <source>tr_hq_video_auto_disabled_message</source>
        <translation>Unzureichende Bandbreite</translation>
    </message>
    <message>
        <source>tr_hq_video_auto_disabled_title</source>
        <translation>Verbessertes Video deaktiviert</translation>
    </message>
    <message>
        <source>tr_settings_reset_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_settings_reset_title</source>
        <translation>Standardeinstellungen wiederhergestellt</translation>
    </message>
    <message>
        <source>tr_srv_audio_connected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_audio_connected_title</source>
        <translation>Audiodienst verbunden</translation>
    </message>
    <message>
        <source>tr_srv_audio_disconnected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_audio_disconnected_title</source>
        <translation>Audiodienst getrennt</translation>
    </message>
    <message>
        <source>tr_srv_client_connected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_client_connected_title</source>
        <translation>Client-Dienst verbunden</translation>
    </message>
    <message>
        <source>tr_srv_client_disconnected_message</source>
        <translation> </translation>
    </message>
    <message>
        <source>tr_srv_client_disconnected_title</source>
        <translation>Client-Dienst getrennt</translation>
    </message>
    <message>
        <source>tr_video_device_changed</source>
        <translation>Videogerät gewechselt</translation>
    </message>
    <message>
        <source>tr_video_device_detected</source>
        <translation>Kamera erkannt</translation>
    </message>
    <message>
        <source>tr_video_device_disabled</source>
        <translation>Kamera deaktiviert</translation>
    </message>
    <message>
        <source>tr_video_device_removed</source>
        <translation>Videogerät getrennt</translation>
    </message>
</context>
<context>
    <name>region</name>
    <message>
        <source>tr_clear</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>tr_close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>tr_draw</source>
        <translation>Zeichnen</translation>
    </message>
    <message>
        <source>tr_freeze</source>
        <translation>Einfrieren</translation>
    </message>
    <message>
        <source>tr_frozen</source>
        <translation>Eingefroren</translation>
    </message>
    <message>
        <source>tr_live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>tr_start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>tr_stop</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>tr_stopped</source>
        <translation>Beendet</translation>
    </message>
    <message>
        <source>tr_unfreeze</source>
        <translation>Fortsetzen</translation>
    </message>
</context>
<context>
    <name>screenshare</name>
    <message>
        <source>tr_screenshare_live</source>
        <translation>Bildschirmfreigabe ist aktiv</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <source>tr_activate_microphone</source>
        <translation>Aktivieren Sie zuerst Ihr Mikrofon</translation>
    </message>
    <message>
        <source>tr_advanced</source>
        <translation>Erweiterte Einstellungen</translation>
    </message>
    <message>
        <source>tr_auto_activate_cam</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>tr_auto_activate_mic</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>tr_camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>tr_dark_theme</source>
        <translation>Dunkles Design</translation>
    </message>
    <message>
        <source>tr_devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>tr_eco_mode</source>
        <translation>Eco-Modus</translation>
    </message>
    <message>
        <source>tr_experiments</source>
        <translation>Experimente</translation>
    </message>
    <message>
        <source>tr_hq_screenshare</source>
        <translation>HQ-Bildschirmfreigabe</translation>
    </message>
    <message>
        <source>tr_hq_video</source>
        <translation>HQ-Video</translation>
    </message>
    <message>
        <source>tr_initial_state</source>
        <translation>Startzustand</translation>
    </message>
    <message>
        <source>tr_language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>tr_left_sidebar</source>
        <translation>Seitenleiste links</translation>
    </message>
    <message>
        <source>tr_local_video_flip</source>
        <translation>Eigenes Video spiegeln</translation>
    </message>
    <message>
        <source>tr_logging</source>
        <translation>Protokollierung</translation>
    </message>
    <message>
        <source>tr_microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>tr_mute</source>
        <translation>Lautsprecher stummschalten</translation>
    </message>
    <message>
        <source>tr_no_camera</source>
        <translation>Keine Kamera gefunden</translation>
    </message>
    <message>
        <source>tr_no_microphone</source>
        <translation>Kein Mikrofon verfügbar</translation>
    </message>
    <message>
        <source>tr_no_speaker</source>
        <translation>Kein Lautsprecher verfügbar</translation>
    </message>
    <message>
        <source>tr_plug_in_camera</source>
        <translation>Schließen Sie eine Kamera an</translation>
    </message>
    <message>
        <source>tr_plug_in_microphone</source>
        <translation>Schließen Sie ein Mikrofon an</translation>
    </message>
    <message>
        <source>tr_plug_in_speaker</source>
        <translation>Schließen Sie einen Lautsprecher an</translation>
    </message>
    <message>
        <source>tr_ptt</source>
        <translation>Push-To-Talk</translation>
    </message>
    <message>
        <source>tr_ptt_press_hotkey</source>
        <translation>Drücken Sie &lt;STRG&gt; zum Sprechen</translation>
    </message>
    <message>
        <source>tr_recv_beta_updates</source>
        <translation>Beta-Updates</translation>
    </message>
    <message>
        <source>tr_reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>tr_send_reports</source>
        <translation>Berichte senden</translation>
    </message>
    <message>
        <source>tr_set_color_palette</source>
        <translation>Farbschema</translation>
    </message>
    <message>
        <source>tr_speaker</source>
        <translation>Lautsprecher</translation>
    </message>
    <message>
        <source>tr_verbose_logs</source>
        <translation>Ausführliche Protokolle</translation>
    </message>
    <message>
        <source>tr_voice_activation_level</source>
        <translation>Mikrofonempfindlichkeit</translation>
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
        <translation>Experimente</translation>
    </message>
    <message>
        <source>tr_messenger_title</source>
        <translation>Nachrichten</translation>
    </message>
    <message>
        <source>tr_notifications_title</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>tr_settings_title</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>tr_users_title</source>
        <translation>Teilnehmer</translation>
    </message>
</context>
<context>
    <name>updater</name>
    <message>
        <source>tr_update_available</source>
        <translation>Eine neue Version von ostrel ist verfügbar. &lt;b&gt;&lt;u&gt;Hier klicken&lt;/u&gt;&lt;/b&gt;, um zu aktualisieren</translation>
    </message>
</context>
<context>
    <name>user</name>
    <message>
        <source>tr_left_room</source>
        <translation>Hat den Raum gewechselt</translation>
    </message>
    <message>
        <source>tr_quit</source>
        <translation>Hat ostrel® beendet</translation>
    </message>
    <message>
        <source>tr_timed_out</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message>
        <source>tr_updating</source>
        <translation>Aktualisiert ostrel®</translation>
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
        <translation>Name</translation>
    </message>
    <message>
        <source>tr_search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>tr_slim</source>
        <translation>Schmal</translation>
    </message>
</context>
</TS>
