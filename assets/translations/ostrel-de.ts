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
        <source>tr_error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>tr_invalid_service</source>
        <translation>Treten Sie einem Meeting über die ostrel-Webseite bei.</translation>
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
    <name>media</name>
    <message>
        <source>tr_screenshare</source>
        <translation>Bildschirmfreigabe</translation>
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
</TS>
