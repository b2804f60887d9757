import QtQuick
import Norvy

// Confirms leaving the place session; the caller leaves on confirmed(). A click on the
// backdrop cancels.
ConfirmDialog {
    alert: true
    maxWidth: Theme.dangerDialogWidth
    borderColor: Theme.dangerPanelBorder
    title: TextCatalogue.text("settingsLogoutPlaceConfirmTitle")
    text: TextCatalogue.text("settingsLogoutPlaceConfirmBody")
    confirmText: TextCatalogue.text("settingsLogoutPlace")
}
