import QtQuick
import Norvy

// The search field, the date field and, while a day is set, "Toutes les dates", bound to an
// activity log's filter. Side by side when there is room, else the search on its own line.
Flow {
    id: toolbar

    // An ActivityLogFilter.
    required property var filter
    readonly property bool wide: width >= Theme.logToolbarWide

    spacing: Theme.spaceS

    NorvyTextField {
        id: search
        objectName: "logSearchField"
        width: toolbar.wide ? toolbar.width - date.width - toolbar.spacing
                              - (clear.visible ? clear.width + toolbar.spacing : 0)
                            : toolbar.width
        leftPadding: Theme.fieldPaddingX + Theme.iconSize + Theme.spaceS
        placeholderText: TextCatalogue.text("logSearchPlaceholder")
        inputMethodHints: Qt.ImhNoPredictiveText
        text: toolbar.filter.searchText
        onTextEdited: toolbar.filter.searchText = text

        Icon {
            name: "magnifying-glass"
            color: Theme.primary
            x: Theme.fieldPaddingX
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    DateField {
        id: date
        fieldName: "logDateField"
        name: TextCatalogue.text("logFilterDateAria")
        value: toolbar.filter.day
        onValueEdited: (value) => toolbar.filter.day = value
    }
    NorvyButton {
        id: clear
        visible: toolbar.filter.day.length > 0
        quiet: true
        pill: false
        implicitHeight: Theme.fieldHeight
        text: TextCatalogue.text("logClearDate")
        onClicked: toolbar.filter.clearDay()
    }
}
