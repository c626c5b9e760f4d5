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
</TS>
