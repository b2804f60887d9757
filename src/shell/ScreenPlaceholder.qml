import QtQuick
import Norvy

// Stands for a screen that is not built yet, naming its address.
Rectangle {
    color: Theme.surface

    Column {
        anchors.centerIn: parent
        spacing: 0.5 * Theme.rem
        Icon { name: "clipboard-list"; size: 2 * Theme.rem; anchors.horizontalCenter: parent.horizontalCenter }
        TitleText { text: Router.currentLocation; anchors.horizontalCenter: parent.horizontalCenter }
    }
}
