import QtQuick
import Norvy

// "Recharger le catalogue" in the settings, with what it says under it: the history line
// while the washes arrive, then its success or failure.
Column {
    id: reload

    property var model

    spacing: Theme.spaceS

    NorvyButton {
        objectName: "reloadCatalogueButton"
        text: TextCatalogue.text("settingsReloadCatalogue")
        pill: false
        iconName: "arrows-rotate"
        busy: reload.model.reloading
        enabled: reload.model.canReload
        onClicked: reload.model.reloadCatalogue()
    }
    HintText {
        objectName: "reloadProgress"
        width: parent.width
        visible: text.length > 0
        text: reload.model.reloadProgress
    }
    SuccessLine { objectName: "reloadSuccess"; width: parent.width; text: reload.model.reloadSuccess }
    ErrorLine { objectName: "reloadError"; width: parent.width; text: reload.model.reloadError }
}
