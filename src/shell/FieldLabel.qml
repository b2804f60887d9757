import QtQuick
import Norvy

// The label above a field. Assistive technology reads it as the field's name, so the field
// must carry the same text as its accessible name (LabelledField does this).
Text {
    color: Theme.label
    font.pixelSize: Theme.labelSize
    font.weight: Font.Medium
    wrapMode: Text.WordWrap
    Accessible.ignored: true
}
