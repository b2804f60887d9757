import QtQuick
import QtQuick.Window
import Norvy

// The one window. Its root item shows exactly the screen the router has chosen.
Window {
    id: window

    title: "Norvy"
    width: 960
    height: 680
    visible: true
    color: Theme.surface

    Item {
        id: app

        objectName: "app"
        anchors.fill: parent

        Loader {
            id: screen
            objectName: "screen"
            anchors.fill: parent
            source: Router.currentScreenUrl
        }
    }
}
