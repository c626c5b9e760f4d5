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
</TS>
