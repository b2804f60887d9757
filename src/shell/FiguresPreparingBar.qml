import QtQuick
import QtQuick.Layouts
import Norvy

// The line under the header while the figures' indexes of a long journal are built after an
// update: the figures shown meanwhile are right, they only take longer to come.
Rectangle {
    visible: JournalUpkeep.preparing
    implicitHeight: visible ? line.implicitHeight + 2 * Theme.spaceXs : 0
    color: Theme.primaryWash8

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.pageSide
        anchors.rightMargin: Theme.pageSide
        spacing: Theme.spaceXs

        Spinner {
            size: Theme.hintSize
            Layout.alignment: Qt.AlignVCenter
        }
        HintText {
            id: line
            Layout.fillWidth: true
            text: TextCatalogue.text("figuresPreparing")
            elide: Text.ElideRight
        }
    }
}
