.pragma library

// Names come from other people. Shown as a label, a name stays on one line
// (its line breaks become spaces) and cannot steer the direction of what is
// shown: its explicit embeddings, overrides, isolates and direction marks
// (U+200E, U+200F, U+061C; the chat drops the same from its texts) go, so
// "Evil" U+202E "gnp.exe" reads "Evilgnp.exe" and not "Evilexe.png", and the
// whole is wrapped in an isolate (FSI ... PDI) so a right-to-left name sits
// in left-to-right text as one unit. Right-to-left letters keep their own
// direction: only the controls that would force one go.
function name(text) {
    if (text === undefined || text === null || text === "")
        return "";
    var line = String(text).replace(/[\r\n\v\f\u0085\u2028\u2029]+/g, " ");
    return "\u2068" + line.replace(/[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/g, "") + "\u2069";
}
