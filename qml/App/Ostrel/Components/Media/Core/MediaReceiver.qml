import QtQuick 2.15
import QtQml 2.15
import Orbelle.Base 1.0 as B

// The strip of media previews: one receiver per media kind, each with a
// preview per source. Counts the sources and opens the first one on its own.
B.Item {
    id: root

    property MediaReceiverModel receivers: null
    // The display manager sets it once it exists, so that no first activation
    // goes to a display that is not there yet.
    property bool loadReceivers: false
    readonly property int mediaCount: _mediaCount
    property int _mediaCount: 0

    signal mediaActivationRequest(Component displayComponent, var data)

    // The loader of the receiver of one media kind, by its place in the model.
    function loaderAt(index) {
        return _repeater.itemAt(index);
    }

    function _recount() {
        var sum = 0;
        for (var i = 0; i < _repeater.count; ++i) {
            var loader = _repeater.itemAt(i);
            if (loader)
                sum += loader.itemModelSize;
        }
        _mediaCount = sum;
    }

    Row {
        anchors.fill: parent

        Repeater {
            id: _repeater

            model: root.receivers ? root.receivers.items : []
            onCountChanged: root._recount()

            delegate: Loader {
                id: _loader

                property bool ready: false
                readonly property bool itemActive: root.mediaCount > 1
                readonly property QtObject itemModel: modelData
                readonly property int itemModelSize: item ? item.modelSize : 0
                readonly property int itemRepeaterCount: item ? item.repeaterCount : 0

                // Not before loaded: a receiver made while its sources exist
                // counts them as soon as the loader holds it, before its
                // request is connected. Activated then, its first preview is
                // selected with nobody to hear it, and activateFirst() refuses
                // ever after, leaving the display empty.
                function checkFirstActivation() {
                    if (ready && item && itemRepeaterCount > 0)
                        item.activateFirst();
                }

                width: root.width
                height: root.height
                visible: itemModelSize !== 0
                active: root.loadReceivers
                sourceComponent: itemModel ? itemModel.receiverSourceComponent : null
                onLoaded: {
                    item.requestActivate.connect(root.mediaActivationRequest);
                    root._recount();
                    ready = true;
                    checkFirstActivation();
                }
                onItemModelSizeChanged: root._recount()
                onItemRepeaterCountChanged: checkFirstActivation()

                Binding {
                    target: _loader.item
                    when: _loader.item !== null
                    restoreMode: Binding.RestoreNone
                    property: "active"
                    value: _loader.itemActive
                }
                Binding {
                    target: _loader.item
                    when: _loader.item !== null
                    restoreMode: Binding.RestoreNone
                    property: "displaySourceComponent"
                    value: _loader.itemModel ? _loader.itemModel.displaySourceComponent : null
                }
            }
        }
    }
}
