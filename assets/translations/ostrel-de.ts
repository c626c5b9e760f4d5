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
</TS>
