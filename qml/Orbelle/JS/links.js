.pragma library

// Links in chat texts come from other participants. Only web and mail links
// leave the program; anything else (file:, smb:, custom handlers) could make
// the desktop open a local file or start a program.
var openableSchemes = ["http", "https", "mailto"];

function isOpenable(link) {
    var m = /^([A-Za-z][A-Za-z0-9+.-]*):/.exec(String(link));
    return m !== null && openableSchemes.indexOf(m[1].toLowerCase()) >= 0;
}

// Opens the link with `opener` (Qt.openUrlExternally unless a caller passes
// its own) when its scheme is openable; returns whether it did.
function open(link, opener) {
    if (!isOpenable(link)) {
        console.warn("link not opened, scheme not allowed:", String(link).split(":")[0]);
        return false;
    }
    (opener || Qt.openUrlExternally)(link);
    return true;
}
