import QtQuick
import Norvy

// The fields of the till closing form, bound to a TillClosingForm: the cash expected since
// the place's last closing, the amount counted with what it says as it is typed, who counted,
// a note, then "Valider la clôture" and what became of it. Shared by the owner's and the
// employee's closing screens.
Column {
    id: fields

    required property TillClosingForm form
    // The page frame around the form: a stored closing's line is brought into view.
    property PageFrame frame

    spacing: Theme.space

    Connections {
        target: fields.form
        function onDoneChanged() {
            if (fields.form.doneLine.length > 0 && fields.frame) {
                Qt.callLater(() => fields.frame.revealSpan(countedField, doneLine))
            }
        }
    }

    Card {
        objectName: "closingExpectedCard"
        width: parent.width
        padding: Theme.spaceM
        Column {
            width: parent.width
            spacing: Theme.spaceXs
            SectionLabel { width: parent.width; text: TextCatalogue.text("closingExpected") }
            ValueText {
                objectName: "closingExpected"
                width: parent.width
                text: fields.form.expectedText
                font.pixelSize: Theme.figureMaxSize
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                Accessible.name: TextCatalogue.text("closingExpected") + " : " + text
            }
            BodyText {
                objectName: "closingWashes"
                visible: text.length > 0
                width: parent.width
                text: fields.form.washesLine
            }
            HintText {
                objectName: "closingSince"
                visible: text.length > 0
                width: parent.width
                text: fields.form.sinceLine
            }
        }
    }

    LabelledField {
        id: countedField
        width: parent.width
        label: TextCatalogue.text("closingCounted")
        fieldName: "closingCounted"
        text: fields.form.counted
        inputMethodHints: Qt.ImhDigitsOnly
        onTextEdited: fields.form.counted = field.text
    }
    // Right under the amount, as it is typed: why it cannot be taken, or what it says against
    // the cash expected (never both). The room of one line is kept from the start, so that
    // the fields below never move under the pointer when the line comes or goes.
    Item {
        objectName: "closingDifferenceSlot"
        width: parent.width
        implicitHeight: Math.max(difference.implicitHeight,
                                 countProblem.visible ? countProblem.implicitHeight : 0)
        ErrorLine {
            id: countProblem
            objectName: "closingCountProblem"
            width: parent.width
            text: fields.form.countProblem
        }
        TillDifferenceBadge {
            id: difference
            objectName: "closingDifference"
            width: parent.width
            text: fields.form.differenceLine
            tone: fields.form.differenceTone
            textSize: Theme.leadSize
        }
    }

    LabelledChoice {
        visible: fields.form.hasEmployees
        width: parent.width
        label: TextCatalogue.text("closingWho")
        choiceName: "closingEmployee"
        textRole: "name"
        model: fields.form.employees
        currentIndex: fields.form.employeeIndex
        onActivated: (index) => fields.form.chooseEmployee(index)
    }
    Column {
        visible: fields.form.hasPlace && !fields.form.hasEmployees
        width: parent.width
        spacing: Theme.spaceXs
        // No list to name here: the label is read as a text of its own.
        BodyText {
            width: parent.width
            text: TextCatalogue.text("closingWho")
            color: Theme.label
            font.pixelSize: Theme.labelSize
            font.weight: Font.Medium
        }
        ErrorLine {
            objectName: "closingNoEmployee"
            width: parent.width
            text: TextCatalogue.text("closingNoEmployee")
        }
    }

    LabelledField {
        width: parent.width
        label: TextCatalogue.text("closingNote")
        fieldName: "closingNote"
        text: fields.form.note
        onTextEdited: fields.form.note = field.text
    }

    ErrorLine {
        objectName: "closingError"
        width: parent.width
        text: fields.form.error
    }
    NorvyButton {
        objectName: "closingConfirm"
        width: parent.width
        pill: false
        iconName: "cash-register"
        text: TextCatalogue.text("closingConfirm")
        enabled: fields.form.canConfirm
        busy: fields.form.busy
        onClicked: fields.form.confirm()
    }
    // The stored closing, on the colour of what its count said: a shortfall is no success.
    TillDifferenceBadge {
        id: doneLine
        objectName: "closingDone"
        width: parent.width
        text: fields.form.doneLine
        tone: fields.form.doneTone
        // Announced when it appears: the closing is stored.
        announce: true
    }
}
