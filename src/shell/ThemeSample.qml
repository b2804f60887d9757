import QtQuick
import QtQuick.Layouts
import Norvy

// A page of the theme for anyone to look at, in the workspace page frame: colours, type,
// logo, controls, the shared text components and every icon.
PageFrame {
    id: sample

    tagline: TextCatalogue.text("taglineDefault")
    columnKind: "catalogue"

    // What a workspace header carries: a company label and a place selector.
    navigation: [
        Row {
            spacing: Theme.spaceS
            Icon { name: "building"; anchors.verticalCenter: parent.verticalCenter }
            BodyText {
                text: "Lavo Express"
                color: Theme.label
                font.pixelSize: Theme.hintSize
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
            BodyText {
                text: "·"
                color: Theme.separator
                font.pixelSize: Theme.smallSize
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
            NorvyComboBox {
                width: Theme.placeSelectorMin
                model: [TextCatalogue.text("allPlaces"), "Akwa", "Bonapriso"]
                Accessible.name: TextCatalogue.text("selectPlace")
            }
        }
    ]

    RowLayout {
        width: parent.width
        spacing: Theme.space
        Image {
            source: "qrc:/Norvy/shell/resources/norvy-logo-icon.svg"
            sourceSize: Qt.size(64, 64)
            Accessible.role: Accessible.Graphic
            Accessible.name: "Norvy"
        }
        Column {
            Layout.fillWidth: true
            TitleText { text: "Norvy"; color: Theme.primary; font.family: Theme.wordmarkFamilies[0]; font.pixelSize: Theme.promptSize }
            BodyText { text: TextCatalogue.text("taglineDefault"); color: Theme.accent; font.pixelSize: Theme.smallSize; font.capitalization: Font.AllUppercase }
        }
    }

    Row {
        spacing: Theme.spaceS
        Repeater {
            model: [Theme.primary, Theme.midTeal, Theme.accent, Theme.surface, Theme.nearBlack, Theme.white, Theme.danger, Theme.dangerDark, Theme.offline, Theme.entryBackground, Theme.primaryWash8, Theme.primaryTint22]
            Rectangle { width: Theme.iconTile; height: Theme.iconTile; radius: Theme.smallButtonRadius; color: modelData; border.width: 1; border.color: Theme.cardBorder }
        }
    }

    Card {
        width: parent.width
        Column {
            width: parent.width
            spacing: Theme.spaceS
            BackButton {}
            TitleText { text: TextCatalogue.text("welcomeTitle") }
            HintText { width: parent.width; text: TextCatalogue.text("welcomeHint") }
            SectionLabel { text: TextCatalogue.text("servicesTitle") }
            BodyText { width: parent.width; text: "Lavage complet — " + Format.money(15000) }
            ValueText { text: Format.number(7501) + " · ABC-042" }
            MutedText { width: parent.width; text: Format.dayLong("2025-03-03") + " · " + Format.logTimestamp("2025-03-03T14:05:00.000Z") }
            SuccessLine { width: parent.width; text: TextCatalogue.text("ownerSaved") }
            ErrorLine { width: parent.width; text: TextCatalogue.text("errorGeneric") }
            HintText { text: "Police : " + Qt.application.font.family; color: Theme.label }
        }
    }

    PillSwitch {
        id: period
        name: TextCatalogue.text("statsPeriodAria")
        current: "today"
        model: [
            { value: "today", label: TextCatalogue.text("todayStats") },
            { value: "week", label: TextCatalogue.text("myStatsWeek") },
            { value: "month", label: TextCatalogue.text("statsThisMonth") }
        ]
        onPicked: (value) => period.current = value
    }

    Flow {
        width: parent.width
        spacing: Theme.space
        NorvyButton { text: TextCatalogue.text("continue") }
        NorvyButton { text: TextCatalogue.text("save"); pill: false; iconName: "floppy-disk" }
        NorvyButton { text: TextCatalogue.text("resetAllData"); danger: true; iconName: "trash" }
        NorvyButton { text: TextCatalogue.text("add"); busy: true }
    }

    RowLayout {
        width: parent.width
        spacing: Theme.space
        LabelledField {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: TextCatalogue.text("plate")
            placeholderText: "AB-123-CD"
        }
        Column {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: Theme.spaceXs
            FieldLabel { text: TextCatalogue.text("paymentMethod") }
            NorvyComboBox {
                width: parent.width
                model: [TextCatalogue.text("paymentCash"), TextCatalogue.text("paymentMobile")]
                Accessible.name: TextCatalogue.text("paymentMethod")
            }
        }
        Spinner { size: Theme.promptSize; Layout.alignment: Qt.AlignBottom }
    }

    Flow {
        width: parent.width
        spacing: Theme.spaceM
        Repeater {
            model: ["person-suit-tie", "identity-card", "trash", "building", "location-pin", "clipboard-list", "price-tags", "tag", "car", "address-card", "pie-chart", "line-chart", "people", "gear", "receipt", "magic-wand", "check-circle", "check", "clock", "warning", "sign-out", "eye", "pen", "plus", "floppy-disk", "copy", "calendar", "magnifying-glass", "banknote", "sparkle", "employee", "arrow-left", "spinner"]
            Rectangle {
                width: Theme.iconTile; height: Theme.iconTile; radius: Theme.smallButtonRadius; color: Theme.white
                Icon { anchors.centerIn: parent; name: modelData; size: Theme.tileIconSize }
            }
        }
    }
}
