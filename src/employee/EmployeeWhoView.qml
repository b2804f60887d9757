import QtQuick
import Norvy

// /employee/who only forwards to the employee home, and is not kept in the history.
Item {
    MutedText {
        anchors.centerIn: parent
        text: TextCatalogue.text("loading")
        color: Theme.inactive
    }
    Component.onCompleted: Router.replace("/employee/home")
}
