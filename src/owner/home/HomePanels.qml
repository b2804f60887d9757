import QtQuick
import QtQuick.Layouts
import Norvy

// A home's two panels: the figures with their period switch, and the menu. Side by side with
// a fading rule between them from a window width of 721 px; stacked below it.
Item {
    id: panels

    property real windowWidth: width
    property var period
    property var periods: []
    property var cards
    property var tiles
    property string menuHeading
    // When the figures were last brought up to date; nothing before the first refresh.
    property string freshLine

    signal periodPicked(var value)

    readonly property bool sideBySide: windowWidth >= Theme.sideBySide
    readonly property real gap: Theme.spaceXl

    implicitHeight: sideBySide ? Math.max(figures.implicitHeight, menu.implicitHeight)
                               : figures.implicitHeight + gap + 1 + gap + menu.implicitHeight

    Column {
        id: figures
        width: panels.sideBySide ? (panels.width - 2 * panels.gap - 1) / 2 : panels.width
        spacing: Theme.space
        Accessible.role: Accessible.Grouping
        Accessible.name: TextCatalogue.text("homeFiguresPanel")

        PillSwitch {
            name: TextCatalogue.text("statsPeriodAria")
            model: panels.periods
            current: panels.period
            onPicked: (value) => panels.periodPicked(value)
        }
        FigureGrid {
            width: parent.width
            windowWidth: panels.windowWidth
            cards: panels.cards
        }
        HintText {
            objectName: "homeFreshLine"
            visible: panels.freshLine.length > 0
            width: parent.width
            text: panels.freshLine
        }
    }

    // Between the panels: a vertical rule that fades at both ends, or a top border.
    Rectangle {
        visible: panels.sideBySide
        x: figures.width + panels.gap
        width: 1
        height: panels.height
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.15; color: Theme.primaryTint14 }
            GradientStop { position: 0.85; color: Theme.primaryTint14 }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }
    Rectangle {
        visible: !panels.sideBySide
        y: figures.implicitHeight + panels.gap
        width: panels.width
        height: 1
        color: Theme.primaryTint14
    }

    MenuGrid {
        id: menu
        x: panels.sideBySide ? figures.width + 2 * panels.gap + 1 : 0
        y: panels.sideBySide ? 0 : figures.implicitHeight + 2 * panels.gap + 1
        width: panels.sideBySide ? figures.width : panels.width
        heading: panels.menuHeading
        tiles: panels.tiles
        Accessible.role: Accessible.Grouping
        Accessible.name: TextCatalogue.text("homeNavigationPanel")
    }
}
