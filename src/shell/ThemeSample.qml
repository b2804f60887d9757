import QtQuick
import QtQuick.Layouts
import Norvy

// A page of the theme for anyone to look at: colours, type, logo, controls and every icon.
Rectangle {
    color: Theme.surface

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 2 * Theme.rem

        ColumnLayout {
            id: column
            x: 1.25 * Theme.rem
            y: Theme.rem
            width: parent.width - 2.5 * Theme.rem
            spacing: Theme.rem

            RowLayout {
                spacing: Theme.rem
                Image {
                    source: "qrc:/Norvy/shell/resources/norvy-logo-icon.svg"
                    sourceSize: Qt.size(64, 64)
                }
                Column {
                    Text { text: "NORVY"; color: Theme.primary; font.family: Theme.wordmarkFamilies[0]; font.pixelSize: 1.6 * Theme.rem; font.weight: Font.Bold; font.letterSpacing: 2 }
                    Text { text: TextCatalogue.text("taglineDefault").toUpperCase(); color: Theme.accent; font.pixelSize: 0.7 * Theme.rem; font.letterSpacing: 1.5 }
                }
            }

            Row {
                spacing: 0.5 * Theme.rem
                Repeater {
                    model: [Theme.primary, Theme.midTeal, Theme.accent, Theme.surface, Theme.nearBlack, Theme.white, Theme.danger, Theme.dangerDark, Theme.offline, Theme.entryBackground]
                    Rectangle { width: 48; height: 48; radius: 10; color: modelData; border.width: 1; border.color: Theme.cardBorder }
                }
            }

            Card {
                Layout.fillWidth: true
                Column {
                    width: parent.width
                    spacing: 0.5 * Theme.rem
                    BackButton {}
                    TitleText { text: TextCatalogue.text("welcomeTitle") }
                    HintText { width: parent.width; text: TextCatalogue.text("welcomeHint") }
                    MutedText { text: Format.money(15000) + " · " + Format.dayLong("2025-03-03") + " · " + Format.logTimestamp("2025-03-03T14:05:00.000Z") }
                    Text { text: "Police : " + Qt.application.font.family; color: Theme.label; font.pixelSize: Theme.hintSize }
                }
            }

            RowLayout {
                spacing: Theme.rem
                NorvyButton { text: TextCatalogue.text("continue") }
                NorvyButton { text: TextCatalogue.text("save"); pill: false; iconName: "floppy-disk" }
                NorvyButton { text: TextCatalogue.text("resetAllData"); danger: true; iconName: "trash" }
                NorvyButton { text: TextCatalogue.text("add"); busy: true }
            }

            RowLayout {
                spacing: Theme.rem
                NorvyTextField { placeholderText: TextCatalogue.text("plate"); Layout.preferredWidth: 240 }
                NorvyComboBox { model: [TextCatalogue.text("paymentCash"), TextCatalogue.text("paymentMobile")]; Layout.preferredWidth: 240 }
                Spinner { size: 1.5 * Theme.rem }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 0.75 * Theme.rem
                Repeater {
                    model: ["person-suit-tie", "identity-card", "trash", "building", "location-pin", "clipboard-list", "price-tags", "tag", "car", "address-card", "pie-chart", "line-chart", "people", "gear", "receipt", "magic-wand", "check-circle", "check", "clock", "warning", "sign-out", "eye", "pen", "plus", "floppy-disk", "copy", "calendar", "magnifying-glass", "banknote", "sparkle", "employee", "arrow-left", "spinner"]
                    Rectangle {
                        width: 44; height: 44; radius: 10; color: Theme.white
                        Icon { anchors.centerIn: parent; name: modelData; size: 1.25 * Theme.rem }
                    }
                }
            }
        }
    }
}
