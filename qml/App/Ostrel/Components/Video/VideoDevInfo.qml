import QtQuick 2.15
import zediva 1.0
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// Debug figures of one tile's relay stream and decoder, shown on a double
// click so that a tester can read them off a live room.
B.Item {
    id: root

    property QtObject stream: null
    property QtObject decoder: null
    property QtObject user: null
    property bool show: false
    readonly property var lines: [
        "status: " + statusText(stream),
        "frame bitrate: " + (decoder ? formatBitrate(decoder.bitrate, "/frame") : "unknown"),
        "bitrate/s: " + (stream ? formatBitrate(stream.incomingBitrate, "/s") : "unknown"),
        "frame size: " + (decoder ? decoder.frameSize.width + "x" + decoder.frameSize.height : "-1 x -1"),
        "fps: " + (decoder ? decoder.fps : "unknown"),
        "codec: " + codecText(decoder),
        "latency: " + (stream ? stream.latency + " ms" : "unknown"),
        "total recv: " + (stream ? formatBytes(stream.totalBytesRecv) : "unknown"),
        "marlix version: " + (stream && stream.marlixVersion ? stream.marlixVersion : "unknown"),
        "marlix name: " + (stream && stream.marlixName ? stream.marlixName : "unknown"),
        "user flags: " + userFlags(user),
        "state: " + (user ? user.state : "unknown")
    ]

    function statusText(s) {
        if (!s)
            return "unknown";
        switch (s.status) {
        case MarlixStream.Disconnected:
            return "Disconnected";
        case MarlixStream.Starting:
            return "Starting";
        case MarlixStream.Live:
            return "Live";
        case MarlixStream.Closed:
            return "Closed";
        case MarlixStream.Error:
            return "Error";
        default:
            return "Unknown";
        }
    }

    function codecText(d) {
        if (!d)
            return "--";
        switch (d.codec) {
        case VideoCodec.Theora:
            return "Theora";
        case VideoCodec.VP8:
            return "VP8";
        case VideoCodec.VP9:
            return "VP9";
        case VideoCodec.VP10:
            return "VP10";
        default:
            return "Unknown";
        }
    }

    function formatBitrate(bits, unit) {
        return Number(bits / 8000).toLocaleString(Qt.locale(), "f", 1) + " kB" + unit + " (" + Number(bits).toFixed(0)
                + " bits" + unit + ")";
    }

    function formatBytes(bytes) {
        if (bytes > 1000000)
            return (bytes / 1000000).toFixed(1) + " MB";
        if (bytes > 1000)
            return (bytes / 1000).toFixed(1) + " kB";
        return Number(bytes).toFixed(1) + " B";
    }

    function userFlags(u) {
        if (!u)
            return "-----";
        return (u.admin ? "a" : "-") + (u.canPromote ? "p" : "-") + (u.vip ? "v" : "-") + (u.self ? "s" : "-")
                + (u.fake ? "f" : "-");
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onDoubleClicked: root.show = !root.show
    }

    Loader {
        anchors.fill: parent
        active: root.show
        sourceComponent: Item {
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: 0.75
            }
            Column {
                anchors.fill: parent
                anchors.margins: root.units.dp(10)
                spacing: root.units.dp(5)

                B.CText {
                    width: parent.width
                    elide: Text.ElideMiddle
                    themeFontInfo: Theme.font.subheading
                    themeColorInfo: root.stream ? Theme.color.success : Theme.color.danger
                    text: root.stream ? root.stream.streamUrl : "no stream"
                }
                B.CText {
                    objectName: "devInfoLines"
                    width: parent.width
                    themeColorInfo: Theme.color.white
                    text: root.lines.join("\n")
                }
            }
        }
    }
}
