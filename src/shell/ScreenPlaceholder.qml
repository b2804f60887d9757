import QtQuick
import Norvy

// Stands for a screen that is not built yet, naming its address.
Rectangle {
    color: Theme.surface

    Column {
        anchors.centerIn: parent
        spacing: Theme.spaceS
        Icon { name: "clipboard-list"; size: Theme.placeholderIconSize; anchors.horizontalCenter: parent.horizontalCenter }
        TitleText { text: Router.currentLocation; anchors.horizontalCenter: parent.horizontalCenter }
    }
}
