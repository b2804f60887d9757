import QtQuick
import QtQuick.Window

Window {
    id: window

    title: "Norvy"
    width: 960
    height: 680
    visible: true
    color: "#ffffff"

    Item {
        id: app

        objectName: "app"
        anchors.fill: parent

        Text {
            anchors.centerIn: parent
            text: "Chargement…"
            color: "#64748b"
            font.pixelSize: 16
        }
    }
}
