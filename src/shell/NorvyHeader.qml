import QtQuick
import QtQuick.Layouts
import Norvy

// The white bar across the top: logo, wordmark and tagline, then the screen's navigation
// and actions areas. Paddings and gaps grow from a window width of 640 px.
Rectangle {
    id: header

    property string tagline: TextCatalogue.text("taglineDefault")
    property alias navigation: navigationArea.data
    property alias actions: actionsArea.data
    readonly property bool wide: width >= 640

    implicitHeight: row.implicitHeight + 2 * (wide ? 0.625 : 0.5) * Theme.rem
    color: Theme.white

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: "#e4e4e7"
        opacity: 0.9
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: (header.wide ? 1 : 0.75) * Theme.rem
        anchors.rightMargin: anchors.leftMargin
        anchors.topMargin: (header.wide ? 0.625 : 0.5) * Theme.rem
        anchors.bottomMargin: anchors.topMargin
        spacing: (header.wide ? 0.75 : 0.5) * Theme.rem

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 11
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
            Text {
                width: parent.width
                text: "Norvy"
                color: Theme.primary
                font.family: Theme.wordmarkFamilies[0]
                font.pixelSize: 1.25 * Theme.rem
                font.bold: true
                font.letterSpacing: -0.025 * 1.25 * Theme.rem
                lineHeight: 1
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: header.tagline.toUpperCase()
                color: Theme.accent
                font.family: Theme.wordmarkFamilies[0]
                font.pixelSize: 0.6875 * Theme.rem
                font.letterSpacing: 0.1 * 0.6875 * Theme.rem
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Row { id: navigationArea; Layout.alignment: Qt.AlignRight | Qt.AlignVCenter; spacing: 0.5 * Theme.rem }
        Row { id: actionsArea; Layout.alignment: Qt.AlignRight | Qt.AlignVCenter; spacing: 0.5 * Theme.rem }
    }
}
