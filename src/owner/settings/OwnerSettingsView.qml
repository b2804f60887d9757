import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Norvy

// The owner's settings: the account, the company, what this machine holds, the logout and
// the full reset of the local data.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuSettings")
    allowAllPlaces: true // the overview is of the whole machine; the frame's choice changes nothing
    mainClass: "catalogue"

    OwnerSettingsModel {
        id: settings
        onCatalogueReloaded: view.reloadPlaces()
    }
    TillNameModel { id: till }
    Component.onCompleted: {
        settings.load()
        till.load()
    }

    // A term and its value, read together.
    component Term: Column {
        id: term
        property string label
        property string value
        property color valueColor: Theme.nearBlack
        property bool strong: false
        property string valueName
        width: parent.width
        spacing: Theme.spaceXxs
        Accessible.role: Accessible.StaticText
        Accessible.name: label + " : " + value
        Text {
            width: parent.width
            text: term.label
            color: Theme.label
            font.pixelSize: Theme.labelSize
            font.weight: Font.Medium
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
        Text {
            objectName: term.valueName
            width: parent.width
            text: term.value
            color: term.valueColor
            font.pixelSize: Theme.bodySize
            font.weight: term.strong ? Font.Bold : Font.DemiBold
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
    }

    // The lines of a card of the overview under their heading.
    component Section: Column {
        id: section
        property string title
        width: parent.width
        spacing: Theme.spaceM
        SectionLabel { width: parent.width; text: section.title }
    }

    BackButton { onClicked: Router.push("/owner/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("settingsTitle") }
    HintText { width: parent.width; text: TextCatalogue.text("settingsNote") }

    Rectangle {
        objectName: "offlineHint"
        visible: settings.offline
        width: parent.width
        implicitHeight: offlineText.implicitHeight + 2 * Theme.spaceM
        radius: Theme.fieldRadius
        color: Theme.syncPendingBackground
        border.width: 1
        border.color: Theme.dangerLine
        BodyText {
            id: offlineText
            x: Theme.spaceM
            y: Theme.spaceM
            width: parent.width - 2 * Theme.spaceM
            text: TextCatalogue.text("settingsOfflineHint")
            color: Theme.syncPendingText
            font.pixelSize: Theme.labelSize
            font.weight: Font.Medium
        }
    }
    ErrorLine { objectName: "settingsError"; width: parent.width; text: settings.error }

    Card {
        width: parent.width
        Section {
            title: TextCatalogue.text("settingsAccountSection")
            Term {
                label: TextCatalogue.text("settingsOwnerNameLabel")
                value: settings.ownerName
                valueName: "ownerNameValue"
            }
        }
    }
    Card {
        width: parent.width
        Section {
            title: TextCatalogue.text("settingsCompanySection")
            Term {
                label: TextCatalogue.text("settingsCompanyNameLabel")
                value: settings.companyName
                valueName: "companyNameValue"
            }
        }
    }
    Card {
        width: parent.width
        Section {
            title: TextCatalogue.text("settingsDeviceSection")
            Column {
                width: parent.width
                spacing: Theme.spaceXxs
                Term {
                    label: TextCatalogue.text("settingsPlacesLabel")
                    value: settings.placeCount
                    valueName: "placeCountValue"
                    strong: settings.hasPlaces
                    valueColor: settings.hasPlaces ? Theme.primary : Theme.nearBlack
                }
                HintText {
                    objectName: "placeNamesValue"
                    visible: text.length > 0
                    width: parent.width
                    text: settings.placeNames
                }
            }
            Term {
                label: TextCatalogue.text("settingsActivitiesLocalLabel")
                value: settings.washCount
                valueName: "washCountValue"
            }
            Term {
                label: TextCatalogue.text("settingsSyncStatusLabel")
                value: settings.syncStatus
                valueName: "syncStatusValue"
            }
            Term {
                label: TextCatalogue.text("settingsLastSyncLabel")
                value: settings.lastSync
                valueName: "lastSyncValue"
            }
            Term {
                visible: settings.lastError.length > 0
                label: TextCatalogue.text("settingsLastSyncErrorLabel")
                value: settings.lastError
                valueName: "lastErrorValue"
                valueColor: Theme.danger
            }
            ReloadCatalogue { width: parent.width; model: settings }
        }
    }
    Card {
        width: parent.width
        Section {
            title: TextCatalogue.text("settingsTillSection")
            HintText { width: parent.width; text: TextCatalogue.text("settingsTillNameHint") }
            Row {
                width: parent.width
                spacing: Theme.spaceS
                LabelledField {
                    width: parent.width - tillSave.width - parent.spacing
                    fieldName: "tillNameSetting"
                    label: TextCatalogue.text("settingsTillNameLabel")
                    placeholderText: till.defaultName
                    text: till.name
                    enabled: !till.busy
                    onTextEdited: till.name = text
                    onAccepted: till.save()
                }
                IconToolButton {
                    id: tillSave
                    objectName: "tillNameSave"
                    anchors.bottom: parent.bottom
                    text: TextCatalogue.text("save")
                    iconName: "floppy-disk"
                    enabled: !till.busy
                    onClicked: till.save()
                }
            }
            SuccessLine { objectName: "tillNameSuccess"; width: parent.width; text: till.success }
            ErrorLine { objectName: "tillNameError"; width: parent.width; text: till.error }
        }
    }
    Card {
        width: parent.width
        Section {
            title: TextCatalogue.text("settingsSessionSection")
            HintText { width: parent.width; text: TextCatalogue.text("settingsLogoutOwnerHint") }
            NorvyButton {
                text: TextCatalogue.text("settingsLogoutOwner")
                danger: true
                pill: false
                iconName: "sign-out"
                enabled: !settings.busy
                onClicked: settings.openLogout()
            }
        }
    }

    // The danger zone.
    Rectangle {
        width: parent.width
        implicitHeight: danger.implicitHeight + 2 * Theme.spaceL
        radius: Theme.cardRadius
        color: Theme.dangerSoft
        border.width: 1
        border.color: Theme.dangerLine
        Column {
            id: danger
            x: Theme.spaceL
            y: Theme.spaceL
            width: parent.width - 2 * Theme.spaceL
            spacing: Theme.spaceM
            TitleText {
                width: parent.width
                text: TextCatalogue.text("resetAllData")
                color: Theme.dangerDark
                font.pixelSize: Theme.leadSize
            }
            HintText { width: parent.width; text: TextCatalogue.text("resetAllDataHint") }
            NorvyButton {
                objectName: "resetButton"
                text: TextCatalogue.text("resetAllData")
                danger: true
                pill: false
                iconName: "trash"
                enabled: !settings.busy
                onClicked: settings.openReset()
            }
        }
    }

    LogoutOwnerDialog {
        parent: T.Overlay.overlay
        visible: settings.logoutDialogOpen
        busy: settings.busy
        onConfirmed: settings.confirmLogout()
        onCancelled: settings.cancelLogout()
    }
    ResetDataDialog {
        parent: T.Overlay.overlay
        visible: settings.resetDialogOpen
        busy: settings.busy
        onConfirmed: settings.confirmReset()
        onCancelled: settings.cancelReset()
    }
}
