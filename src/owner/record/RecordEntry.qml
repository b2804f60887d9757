import QtQuick
import Norvy

// The owner home's way into the record form: a primary button above the panels, so that it
// reads first whether the panels stand side by side or one under the other.
NorvyButton {
    objectName: "recordEntry"
    text: TextCatalogue.text("menuRecord")
    iconName: "car"
    onClicked: Router.push("/owner/record")
}
