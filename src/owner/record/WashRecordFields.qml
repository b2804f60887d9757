import QtQuick
import QtQuick.Controls.Basic
import Norvy

// The fields of the wash record form, bound to a WashRecordForm: plate, vehicle type,
// service, extras, amounts, commission, payment and employee, then Save. Shared by the
// owner's and the employee's record screens.
Column {
    id: fields

    required property WashRecordForm form
    property string employeeLabel: TextCatalogue.text("selectEmployee")
    property string noEmployeeText: TextCatalogue.text("noData")
    // The page frame around the form: after a save it shows the banner with the plate.
    property PageFrame frame

    spacing: Theme.space

    // A save shows its banner at the top: the keyboard goes back to the plate for the next
    // wash, and the page scrolls so that the banner and the plate are in view together.
    Connections {
        target: fields.form
        function onBannerChanged() {
            if (!fields.form.bannerVisible) {
                return
            }
            plateField.field.forceActiveFocus()
            if (fields.frame) {
                Qt.callLater(() => fields.frame.revealSpan(banner, plateField))
            }
        }
    }

    // The success banner: shown from a save until a while after its push has returned.
    Rectangle {
        id: banner
        objectName: "recordBanner"
        visible: fields.form.bannerVisible
        width: parent.width
        implicitHeight: bannerRow.implicitHeight + 2 * Theme.spaceM
        radius: Theme.fieldRadius
        color: Theme.successSoft
        border.width: 1
        border.color: Theme.primaryTint22
        // Announced when it appears, as the place code screen's alert.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: TextCatalogue.text("recordSuccessTitle") + ". "
                         + (fields.form.bannerPlateLine.length > 0 ? fields.form.bannerPlateLine + ". " : "")
                         + fields.form.bannerSyncLine

        Row {
            id: bannerRow
            x: Theme.spaceM
            y: Theme.spaceM
            width: parent.width - 2 * Theme.spaceM
            spacing: Theme.spaceS
            Icon { name: "check-circle"; color: Theme.primary; size: Theme.statusIconSize; Accessible.ignored: true }
            Column {
                width: parent.width - Theme.statusIconSize - Theme.spaceS
                spacing: Theme.spaceXxs
                Text {
                    width: parent.width
                    text: TextCatalogue.text("recordSuccessTitle")
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.Bold
                    Accessible.ignored: true
                }
                Text {
                    visible: text.length > 0
                    width: parent.width
                    text: fields.form.bannerPlateLine
                    color: Theme.nearBlack
                    font.pixelSize: Theme.labelSize
                    font.weight: Font.DemiBold
                    // A plate is one long word: broken anywhere rather than run out of the card.
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Text {
                    objectName: "recordBannerSync"
                    width: parent.width
                    text: fields.form.bannerSyncLine
                    color: Theme.label
                    font.pixelSize: Theme.hintSize
                    wrapMode: Text.WordWrap
                    Accessible.ignored: true
                }
            }
        }
    }

    ReceiptButtons {
        width: parent.width
        job: fields.form.receipt
    }

    LabelledField {
        id: plateField
        width: parent.width
        label: TextCatalogue.text("plate")
        fieldName: "plateField"
        text: fields.form.plate
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhPreferUppercase
        // The form shows what it stores (upper case); the caret stays after what was typed,
        // moved by as many characters as upper-casing added (ß gives SS).
        onTextEdited: {
            const typed = field.text.length
            const caret = field.cursorPosition
            fields.form.plate = field.text
            field.cursorPosition = Math.min(field.text.length, caret + field.text.length - typed)
        }
    }

    // What the journal knows of this car at this place, as the plate is typed.
    BodyText {
        objectName: "plateHistory"
        visible: text.length > 0
        width: parent.width
        text: fields.form.plateHistory
        color: Theme.primary
        font.pixelSize: Theme.labelSize
        font.weight: Font.Medium
    }
    NorvyButton {
        objectName: "plateHistoryType"
        visible: fields.form.historyTypeOffer.length > 0
        width: Math.min(implicitWidth, parent.width)
        quiet: true
        pill: false
        text: fields.form.historyTypeOffer
        onClicked: fields.form.takeHistoryVehicleType()
    }

    LabelledChoice {
        width: parent.width
        label: TextCatalogue.text("vehicleType") + " (" + TextCatalogue.text("optional") + ")"
        choiceName: "vehicleTypeChoice"
        model: fields.form.vehicleTypes
        currentIndex: fields.form.vehicleTypeIndex
        onActivated: (index) => fields.form.chooseVehicleType(index)
    }

    LabelledChoice {
        width: parent.width
        label: TextCatalogue.text("selectService")
        choiceName: "serviceChoice"
        model: fields.form.services
        currentIndex: fields.form.serviceIndex
        onActivated: (index) => fields.form.chooseService(index)
    }

    Column {
        visible: fields.form.hasExtras
        width: parent.width
        spacing: Theme.spaceXs
        FieldLabel { width: parent.width; text: TextCatalogue.text("selectExtras") }
        Repeater {
            model: fields.form.extras
            CheckBox {
                id: extraBox
                required property var model
                required property int index
                width: parent.width
                text: model.label
                checked: model.ticked
                font.pixelSize: Theme.bodySize
                Accessible.name: text
                onToggled: fields.form.setExtraTicked(index, checked)
                // A long extra name wraps beside its box instead of running out of the form.
                contentItem: Text {
                    leftPadding: extraBox.indicator ? extraBox.indicator.width + extraBox.spacing : 0
                    text: extraBox.text
                    font: extraBox.font
                    color: Theme.nearBlack
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }
        }
    }

    LabelledValue {
        width: parent.width
        label: TextCatalogue.text("amount") + " (" + TextCatalogue.text("currency") + ")"
        value: fields.form.totalText
        valueName: "amountValue"
    }

    LabelledChoice {
        visible: fields.form.hasCommission
        width: parent.width
        label: TextCatalogue.text("commission")
        choiceName: "commissionChoice"
        model: fields.form.commissionChoices
        currentIndex: fields.form.commissionIndex
        onActivated: (index) => fields.form.chooseCommission(index)
    }

    LabelledValue {
        width: parent.width
        label: TextCatalogue.text("amountAfterCommission") + " (" + TextCatalogue.text("currency") + ")"
        value: fields.form.amountAfterCommissionText
        valueName: "afterCommissionValue"
    }

    LabelledChoice {
        width: parent.width
        label: TextCatalogue.text("paymentMethod")
        choiceName: "paymentChoice"
        textRole: ""
        model: [TextCatalogue.text("paymentCash"), TextCatalogue.text("paymentMobile")]
        currentIndex: fields.form.paymentIndex
        onActivated: (index) => fields.form.choosePayment(index)
    }

    LabelledChoice {
        visible: fields.form.hasEmployees
        width: parent.width
        label: fields.employeeLabel
        choiceName: "employeeChoice"
        textRole: "name"
        model: fields.form.employees
        currentIndex: fields.form.employeeIndex
        onActivated: (index) => fields.form.chooseEmployee(index)
    }
    Column {
        visible: !fields.form.hasEmployees
        width: parent.width
        spacing: Theme.spaceXs
        FieldLabel { width: parent.width; text: fields.employeeLabel }
        MutedText { width: parent.width; text: fields.noEmployeeText }
    }

    NorvyButton {
        objectName: "saveWash"
        width: parent.width
        pill: false
        text: TextCatalogue.text("save")
        enabled: fields.form.canSave
        onClicked: fields.form.save()
    }
}
