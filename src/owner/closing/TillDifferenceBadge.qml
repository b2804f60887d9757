import QtQuick
import Norvy

// What a till's count says against the cash expected, named in words ("Manque : 5 000 F
// CFA", "Excédent : …", "Caisse juste") on the colour of its tone: short, over or exact.
Rectangle {
    id: badge

    property string text
    // "short", "over" or "exact".
    property string tone
    property real textSize: Theme.bodySize
    // Read out by assistive technology as soon as it appears (an outcome, not a figure).
    property bool announce: false

    readonly property color foreground: tone === "short" ? Theme.tillShortText
                                      : tone === "over" ? Theme.tillOverText
                                      : Theme.tillExactText

    // Hidden while empty; its room stays one line high, for whoever keeps it.
    visible: text.length > 0
    implicitWidth: line.implicitWidth + 2 * Theme.spaceM
    implicitHeight: line.implicitHeight + 2 * Theme.spaceS
    radius: Theme.fieldRadius
    color: tone === "short" ? Theme.tillShortBackground
         : tone === "over" ? Theme.tillOverBackground
         : Theme.tillExactBackground

    BodyText {
        id: line
        x: Theme.spaceM
        y: Theme.spaceS
        width: badge.width - 2 * Theme.spaceM
        text: badge.text
        color: badge.foreground
        font.pixelSize: badge.textSize
        font.weight: Font.Bold
        Accessible.role: badge.announce ? Accessible.AlertMessage : Accessible.StaticText
    }
}
