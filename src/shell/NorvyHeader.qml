import QtQuick
import QtQuick.Layouts
import Norvy

// The white bar across the top: logo, wordmark and tagline, then the screen's navigation
// and actions areas. Paddings and gaps grow from a window width of 640 px.
Rectangle {
    id: header
    objectName: "pageHeader"

    property string tagline: TextCatalogue.text("taglineDefault")
    property alias navigation: navigationArea.data
    property alias actions: actionsArea.data
    readonly property bool wide: width >= Theme.wideHeader
    readonly property real padX: wide ? Theme.headerPadXWide : Theme.headerPadX
    readonly property real padY: wide ? Theme.headerPadYWide : Theme.headerPadY

    // The widest the navigation area can be beside the logo, the actions and the wordmark.
    readonly property real navigationRoom: Math.max(0, row.width - Theme.logoSize - 3 * row.spacing
                                                       - actionsArea.implicitWidth - Theme.wordmarkMinWidth)

    implicitHeight: row.implicitHeight + 2 * padY
    color: Theme.white

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.divider
        opacity: 0.9
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: header.padX
        anchors.rightMargin: anchors.leftMargin
        anchors.topMargin: header.padY
        anchors.bottomMargin: anchors.topMargin
        spacing: header.wide ? Theme.spaceM : Theme.spaceS

        Rectangle {
            Layout.preferredWidth: Theme.logoSize
            Layout.preferredHeight: Theme.logoSize
            radius: Theme.logoRadius
            clip: true
            color: Theme.primary
            Image {
                anchors.fill: parent
                source: "qrc:/Norvy/shell/resources/norvy-logo-icon.svg"
                sourceSize: Qt.size(80, 80)
            }
        }
        Column {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            FontMetrics { id: taglineMetrics; font: taglineText.font }
            Text {
                width: parent.width
                text: "Norvy"
                color: Theme.primary
                font.family: Theme.wordmarkFamilies[0]
                font.pixelSize: Theme.wordmarkSize
                font.bold: true
                font.letterSpacing: Theme.wordmarkLetterSpacing
                lineHeight: 1
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: taglineText
                objectName: "headerTagline"
                width: parent.width
                text: header.tagline
                color: Theme.accent
                font.capitalization: Font.AllUppercase
                font.family: Theme.wordmarkFamilies[0]
                font.pixelSize: Theme.taglineSize
                font.letterSpacing: Theme.taglineLetterSpacing
                // Two lines broken between words; when a word is wider than the room, one
                // line ending with "…" rather than a word cut in two.
                wrapMode: header.tagline.split(/\s+/).every(
                              word => taglineMetrics.advanceWidth(word.toUpperCase()) <= width)
                          ? Text.WordWrap : Text.NoWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Row { id: navigationArea; Layout.alignment: Qt.AlignRight | Qt.AlignVCenter; spacing: Theme.spaceS }
        Row { id: actionsArea; Layout.alignment: Qt.AlignRight | Qt.AlignVCenter; spacing: Theme.spaceS }
    }
}
