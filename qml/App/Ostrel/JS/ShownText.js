.pragma library

// Names come from other people. Shown as a label, a name stays on one line
// (its line breaks become spaces) and keeps its direction controls to itself:
// wrapped in an isolate (FSI ... PDI), an override inside it ("Evil" U+202E
// "gnp.exe") cannot run on into the text around the label, and a right-to-left
// name sits in left-to-right text as one unit.
function name(text) {
    if (text === undefined || text === null || text === "")
        return "";
    return "\u2068" + String(text).replace(/[\r\n\v\f\u0085\u2028\u2029]+/g, " ") + "\u2069";
}
