import QtQuick 2.15
import QtMultimedia 5.15
import zediva 1.0

// A video source's pictures (a participant's decoder) in whatever way the
// window's renderer draws them: a VideoOutput where Qt Quick draws with
// OpenGL, a VideoPicture on the software scene graph (a desktop without
// OpenGL), which draws no VideoOutput.
Item {
    id: root

    property QtObject source: null
    // VideoOutput's fill modes, which VideoPicture shares.
    property int fillMode: VideoOutput.PreserveAspectFit
    // The renderer draws no VideoOutput: a picture item instead.
    property bool painted: GraphicsInfo.api === GraphicsInfo.Software
    // Pictures are on the screen; false while the view has none to draw, so
    // whoever shows something else meanwhile (the avatar) keeps it.
    readonly property bool drawsPicture: _view.item !== null && _view.item.drawsPicture

    Loader {
        id: _view

        anchors.fill: parent
        sourceComponent: root.painted ? _picture : _output
    }
    Component {
        id: _picture

        VideoPicture {
            objectName: "videoPicture"
            readonly property bool drawsPicture: hasPicture

            source: root.source
            fillMode: root.fillMode
        }
    }
    Component {
        id: _output

        VideoOutput {
            objectName: "videoOutput"
            // The output draws what its source presents, once the renderer
            // draws outputs at all; it does not tell whether a picture came,
            // so a hidden picture item beside it does.
            readonly property bool drawsPicture: _arrived.hasPicture && GraphicsInfo.api !== GraphicsInfo.Unknown
                                                 && GraphicsInfo.api !== GraphicsInfo.Software

            source: root.source
            fillMode: root.fillMode
            // A new source keeps the old geometry and is drawn as its top-left
            // pixel stretched over the view until the fill mode changes.
            onSourceChanged: {
                fillMode = fillMode === VideoOutput.PreserveAspectCrop ? VideoOutput.PreserveAspectFit
                                                                       : VideoOutput.PreserveAspectCrop;
                fillMode = Qt.binding(function () {
                    return root.fillMode;
                });
            }

            VideoPicture {
                id: _arrived

                visible: false
                source: root.source
            }
        }
    }
}
