import QtQuick
import Norvy

// Stands for a screen that is not built yet, naming it.
Rectangle {
    color: Theme.surface

    Column {
        anchors.centerIn: parent
        spacing: 0.5 * Theme.rem
        Icon { name: "clipboard-list"; size: 2 * Theme.rem; anchors.horizontalCenter: parent.horizontalCenter }
        TitleText { text: Router.currentScreen; anchors.horizontalCenter: parent.horizontalCenter }
        MutedText { text: Router.currentLocation; anchors.horizontalCenter: parent.horizontalCenter }
    }
}
