import QtQuick
import QtQuick.Controls.Basic
import Norvy

// What DateField and MonthField share: a field with a calendar icon, a clear button and a
// button that opens a picker in a popup. The screen gives `value` (a key, or "") and hears
// valueEdited(key) when a whole date is typed, one is picked, or the field is cleared; a text
// that is not yet a date never reaches it, and leaving the field shows the value again. The
// visible `label` is also the accessible name; without one, `name` is.
Item {
    id: base

    property string label
    property string name
    property string value
    property string placeholderText
    // The picker shown in the popup; it calls base.pick(key).
    property Component picker
    // The field's text for a key, and the key of a typed text (undefined while it is none).
    property var shownText: function (key) { return key }
    property var typedValue: function (text) { return undefined }
    property alias fieldName: input.objectName
    property alias field: input
    readonly property alias popup: popup
    readonly property string accessibleName: label.length > 0 ? label : name

    signal valueEdited(string value)

    function pick(key) {
        popup.close()
        input.text = shownText(key)
        if (key !== value) {
            valueEdited(key)
        }
    }
    function clear() {
        input.text = ""
        if (value !== "") {
            valueEdited("")
        }
    }
    // Shows the value, unless the text already reads as it (it is being typed).
    function showValue() {
        if (typedValue(input.text) !== value) {
            input.text = shownText(value)
        }
    }

    onValueChanged: showValue()
    Component.onCompleted: showValue()

    implicitWidth: Math.max(caption.visible ? caption.implicitWidth : 0, Theme.dateFieldWidth)
    implicitHeight: input.y + input.height

    FieldLabel {
        id: caption
        visible: base.label.length > 0
        width: parent.width
        text: base.label
    }
    NorvyTextField {
        id: input
        y: caption.visible ? caption.height + Theme.spaceXs : 0
        width: parent.width
        leftPadding: Theme.fieldPaddingX + Theme.iconSize + Theme.spaceS
        rightPadding: buttons.width + Theme.spaceS
        placeholderText: base.placeholderText
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        Accessible.name: base.accessibleName
        onTextEdited: {
            const key = base.typedValue(text)
            if (key !== undefined && key !== base.value) {
                base.valueEdited(key)
            }
        }
        onEditingFinished: input.text = base.shownText(base.value)

        Icon {
            name: "calendar"
            x: Theme.fieldPaddingX
            anchors.verticalCenter: parent.verticalCenter
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: Theme.spaceXs
            anchors.verticalCenter: parent.verticalCenter
            DateFieldButton {
                objectName: "clearDate"
                visible: input.text.length > 0
                iconName: "xmark"
                text: TextCatalogue.text("dateFieldClear")
                onClicked: base.clear()
            }
            DateFieldButton {
                objectName: "openCalendar"
                iconName: "chevron-down"
                text: TextCatalogue.text("dateFieldOpenCalendar")
                onClicked: popup.opened ? popup.close() : popup.open()
            }
        }
    }
    Popup {
        id: popup
        y: input.y + input.height + Theme.spaceXs
        margins: Theme.spaceS
        padding: Theme.spaceM
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: Theme.cardRadius
            color: Theme.white
            border.width: 1
            border.color: Theme.cardBorder
        }
        contentItem: Loader {
            active: popup.visible
            sourceComponent: base.picker
        }
    }
}
