import QtQuick
import Norvy

// Confirms the owner logout; the caller logs out on confirmed().
ConfirmDialog {
    alert: true
    title: TextCatalogue.text("settingsLogoutConfirmTitle")
    text: TextCatalogue.text("settingsLogoutConfirmBody")
    confirmText: TextCatalogue.text("settingsLogoutOwner")
}
