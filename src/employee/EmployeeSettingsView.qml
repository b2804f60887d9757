import QtQuick
import QtQuick.Templates as T
import Norvy

// The employee's settings: leaving the place session, back to the mode choice.
EmployeePageChrome {
    id: view

    tagline: TextCatalogue.text("menuSettings")
    mainClass: "catalogue"

    EmployeeSettingsModel { id: settings }

    BackButton { onClicked: Router.push("/employee/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("menuSettings") }
    HintText { width: parent.width; text: TextCatalogue.text("employeeSettingsHint") }

    Column {
        width: parent.width
        spacing: Theme.spaceS

        SectionLabel { width: parent.width; text: TextCatalogue.text("settingsSessionSection") }
        HintText {
            width: Math.min(parent.width, Theme.leaveHintMax)
            text: TextCatalogue.text("settingsLogoutPlaceHint")
        }
        NorvyButton {
            objectName: "leavePlaceButton"
            width: Math.min(parent.width, Theme.dangerButtonMax)
            danger: true
            pill: false
            iconName: "sign-out"
            text: TextCatalogue.text("settingsLogoutPlace")
            enabled: !settings.leaving
            onClicked: settings.open()
        }
    }

    LogoutPlaceDialog {
        parent: T.Overlay.overlay
        visible: settings.dialogOpen
        busy: settings.leaving
        onConfirmed: settings.confirm()
        onCancelled: settings.cancel()
    }
}
