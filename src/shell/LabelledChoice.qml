import QtQuick
import Norvy

// A drop-down list under its label; the label is also the list's accessible name.
Item {
    id: labelled

    property string label
    property alias choiceName: combo.objectName
    property alias model: combo.model
    property alias textRole: combo.textRole
    property alias currentIndex: combo.currentIndex
    property alias combo: combo

    signal activated(int index)

    implicitHeight: caption.height + Theme.spaceXs + combo.height

    FieldLabel {
        id: caption
        width: parent.width
        text: labelled.label
    }
    NorvyComboBox {
        id: combo
        y: caption.height + Theme.spaceXs
        width: parent.width
        textRole: "label"
        Accessible.name: labelled.label
        onActivated: (index) => labelled.activated(index)
    }
}
