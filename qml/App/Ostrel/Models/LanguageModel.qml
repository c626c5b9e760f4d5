import QtQuick 2.15

// The interface languages on offer; each code has a catalog. A fictional
// language is shown only while the easter eggs are on.
ListModel {
    ListElement { name: "English"; code: "en"; fictional: false }
    ListElement { name: "Deutsch"; code: "de"; fictional: false }
    ListElement { name: "Schwäbisch"; code: "swg"; fictional: true }
}
