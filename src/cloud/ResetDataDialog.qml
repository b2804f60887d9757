import QtQuick
import Norvy

// Confirms the full reset; the caller runs it on confirmed().
ConfirmDialog {
    alert: false
    title: TextCatalogue.text("resetAllData")
    text: TextCatalogue.text("resetAllDataConfirm")
    confirmText: TextCatalogue.text("resetAllData")
}
