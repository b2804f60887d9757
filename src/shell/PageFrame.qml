import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvy

// The frame of a workspace screen: the header fixed on top (tagline, navigation and actions
// areas), then the screen's content in a centred column that scrolls when it is taller than
// the window. `columnKind` picks the column's maximum width: "standard" (520 px), "narrow"
// (440 px), "catalogue" (48rem) or "home" (1040 px, with paddings that follow the window).
Rectangle {
    id: frame

    property string tagline: TextCatalogue.text("taglineDefault")
    property string columnKind: "standard"
    property alias navigation: header.navigation
    property alias actions: header.actions
    property alias header: header
    property alias flickable: scroller
    // A bar under the header that stays in view whatever the column's scroll (a state of
    // the whole workspace, not of one screen).
    property alias notice: noticeArea.data
    property alias contentSpacing: body.spacing
    default property alias content: body.data

    readonly property bool home: columnKind === "home"
    readonly property real sidePadding: home ? Math.max(Theme.space, Math.min(Theme.homeSideMax, width * 0.03))
                                             : Theme.pageSide
    readonly property real topPadding: home ? Math.max(Theme.space, Math.min(Theme.homeTopMax, width * 0.025))
                                            : Theme.pageTop
    readonly property real bottomPadding: home ? Theme.homeBottom : Theme.pageBottom
    readonly property real columnWidth: Math.max(0, Math.min(Theme.columnWidth(columnKind), width - 2 * sidePadding))

    color: Theme.surface

    // Scrolls the column so that an item of it is in view (the field the keyboard moved to).
    function reveal(item) {
        let inside = item
        while (inside && inside !== body) {
            inside = inside.parent
        }
        if (!inside) {
            return
        }
        const top = item.mapToItem(body, 0, 0).y + body.y - Theme.space
        const bottom = top + item.height + 2 * Theme.space
        const maxY = Math.max(0, scroller.contentHeight - scroller.height)
        if (top < scroller.contentY) {
            scroller.contentY = Math.max(0, top)
        } else if (bottom > scroller.contentY + scroller.height) {
            scroller.contentY = Math.min(maxY, bottom - scroller.height)
        }
    }

    // Scrolls the column so that the span from the top of `first` to the bottom of `last`
    // is in view, its top first when it is taller than the view (a banner and the field under it).
    function revealSpan(first, last) {
        first.parent.forceLayout && first.parent.forceLayout()
        body.forceLayout()
        const top = first.mapToItem(body, 0, 0).y + body.y - Theme.space
        const bottom = last.mapToItem(body, 0, last.height).y + body.y + Theme.space
        const maxY = Math.max(0, body.implicitHeight + frame.topPadding + frame.bottomPadding - scroller.height)
        if (top < scroller.contentY || bottom - top > scroller.height) {
            scroller.contentY = Math.min(maxY, Math.max(0, top))
        } else if (bottom > scroller.contentY + scroller.height) {
            scroller.contentY = Math.min(maxY, bottom - scroller.height)
        }
    }

    Connections {
        target: frame.Window.window
        function onActiveFocusItemChanged() { frame.reveal(frame.Window.activeFocusItem) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NorvyHeader {
            id: header
            Layout.fillWidth: true
            tagline: frame.tagline
            z: 1
        }

        FiguresPreparingBar {
            Layout.fillWidth: true
        }

        Column {
            id: noticeArea
            Layout.fillWidth: true
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: body.implicitHeight + frame.topPadding + frame.bottomPadding
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: body
                x: (scroller.width - width) / 2
                y: frame.topPadding
                width: frame.columnWidth
                spacing: Theme.space
            }
        }
    }
}
