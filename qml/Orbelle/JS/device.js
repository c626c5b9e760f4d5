.pragma library

function isMobile() {
    return Qt.platform.os === "android" || Qt.platform.os === "blackberry" || Qt.platform.os === "ios";
}
function isWindows() {
    return Qt.platform.os === "windows";
}
function isOSX() {
    return Qt.platform.os === "osx";
}
function isLinux() {
    return Qt.platform.os === "linux";
}
