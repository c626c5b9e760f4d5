import QtQuick 2.15

// Anchors a target by a side name, so a layout can be mirrored at run time by
// changing one string.
Item {
    id: root

    property string anchor: "left"
    property Item target: parent
    property Item anchorTo: target ? target.parent : null
    property bool invert: false
    property bool oppositeTargetAnchor: false
    property bool resetOppositeAnchor: true
    // Bindings settle in no set order while the surrounding tree is built; an
    // anchor to a neighbour not yet placed beside the target is refused.
    property bool _completed: false

    function opposite(side) {
        return ({
                "left": "right",
                "right": "left",
                "top": "bottom",
                "bottom": "top"
            })[side];
    }
    function apply() {
        if (!_completed || !target || !anchorTo || !opposite(state))
            return;
        var other = opposite(state);
        // After a mirror the previous side's anchor would pull against the new one.
        if (resetOppositeAnchor)
            target.anchors[other] = undefined;
        target.anchors[state] = anchorTo[oppositeTargetAnchor ? other : state];
    }

    state: invert ? opposite(anchor) : anchor
    onStateChanged: apply()
    onTargetChanged: apply()
    onAnchorToChanged: apply()
    onOppositeTargetAnchorChanged: apply()
    Component.onCompleted: {
        _completed = true;
        apply();
    }
}
