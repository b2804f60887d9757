import QtQuick
import Norvy

// The screen of "/": "Chargement…" until the start route replaces it.
Item {
    MutedText {
        anchors.centerIn: parent
        text: TextCatalogue.text("loading")
    }
    Component.onCompleted: Router.redirectFromRoot()
}
