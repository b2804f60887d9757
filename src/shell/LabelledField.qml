import QtQuick
import Norvy

// A text field under its label; the label is also the field's accessible name.
Item {
    id: labelled

    property string label
    property string placeholderText
    property alias field: input
    property alias fieldName: input.objectName
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias validator: input.validator
    property alias inputMethodHints: input.inputMethodHints

    signal textEdited()
    signal accepted()

    implicitWidth: Math.max(caption.implicitWidth, input.implicitWidth)
    implicitHeight: caption.height + Theme.spaceXs + input.height

    FieldLabel {
        id: caption
        width: parent.width
        text: labelled.label
    }
    NorvyTextField {
        id: input
        y: caption.height + Theme.spaceXs
        width: parent.width
        Accessible.name: labelled.label
        // Qt 6.4 reports no name for a password field (echoMode marks it as one and blanks
        // its name) and reads a field's placeholder as its description: a password field
        // carries its label as a placeholder that is not drawn, the label being above.
        readonly property bool secret: echoMode !== TextInput.Normal
        placeholderText: secret ? labelled.label : labelled.placeholderText
        placeholderTextColor: secret ? "transparent" : Theme.muted
        onTextEdited: labelled.textEdited()
        onAccepted: labelled.accepted()
    }
}
