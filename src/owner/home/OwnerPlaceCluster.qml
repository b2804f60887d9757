import QtQuick
import QtQuick.Controls.Basic
import Norvy

// The owner header's cluster, right-aligned: the company label, "·", and the place selector.
// Its room is at most 22rem or 68 % of the window. The place name matters most on this line:
// the selector takes the room its name needs first (up to 16rem or 58 % of the window) and
// leaves the company only a few letters, shortened with "…". When not even those fit beside
// the smallest selector, the company goes on a line of its own above the selector and the
// separator is dropped, so it never ends a line.
Item {
    id: cluster

    required property OwnerPageChromeModel places
    // The window's width, which the cluster's bounds follow, and the room the header has.
    required property real windowWidth
    property real headerRoom: Infinity

    readonly property real room: Math.min(Theme.placeClusterMax, windowWidth * 0.68, headerRoom)
    readonly property bool hasCompany: places.companyLabel.length > 0
    readonly property real selectorMax: Math.min(Theme.placeSelectorMax, windowWidth * 0.58, room)
    // What the selector would take to show the whole place name, within its bounds.
    readonly property real selectorWanted: Math.max(Theme.placeSelectorMin,
                                                    Math.min(pin.width + selector.spacing + combo.implicitWidth,
                                                             selectorMax))
    readonly property real companyMax: Math.min(companyText.implicitWidth, Theme.companyLabelMax, windowWidth * 0.42)
    readonly property real companyLead: buildingIcon.width + companyRow.spacing
    readonly property real separatorWidth: separator.implicitWidth + 2 * Theme.spaceS
    readonly property bool oneLine: !hasCompany
                                    || companyLead + Math.min(companyMax, Theme.companyLabelMin) + separatorWidth
                                       + Theme.placeSelectorMin <= room
    // The selector has what its name wants, leaving the company a few letters on one line;
    // the company has what is left.
    readonly property real selectorWidth: !hasCompany || !oneLine
                                          ? selectorWanted
                                          : Math.max(Theme.placeSelectorMin,
                                                     Math.min(selectorWanted,
                                                              room - companyLead - separatorWidth
                                                              - Math.min(companyMax, Theme.companyLabelMin)))
    readonly property real companyWidth: oneLine ? Math.min(companyMax, room - selectorWidth - separatorWidth - companyLead)
                                                 : Math.min(companyMax, room - companyLead)

    implicitWidth: !hasCompany ? selectorWidth
                               : oneLine ? companyLead + companyWidth + separatorWidth + selectorWidth
                                         : Math.max(companyLead + companyWidth, selectorWidth)
    implicitHeight: oneLine ? selector.height : companyRow.height + Theme.spaceXxs + selector.height

    Row {
        id: companyRow
        visible: cluster.hasCompany
        anchors.right: cluster.oneLine ? separator.left : parent.right
        anchors.rightMargin: cluster.oneLine ? Theme.spaceS : 0
        y: cluster.oneLine ? (selector.height - height) / 2 : 0
        spacing: Theme.spaceXs
        Icon {
            id: buildingIcon
            name: "building"
            color: Theme.primary
            size: Theme.hintSize
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        Text {
            id: companyText
            objectName: "companyLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, cluster.companyWidth)
            text: cluster.places.companyLabel
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.label
            font.pixelSize: Theme.hintSize
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text

            HoverHandler { id: companyHover }
            ToolTip.visible: companyHover.hovered
            ToolTip.text: cluster.places.companyLabel
        }
    }
    Text {
        id: separator
        visible: cluster.hasCompany && cluster.oneLine
        anchors.right: selector.left
        anchors.rightMargin: Theme.spaceS
        anchors.verticalCenter: selector.verticalCenter
        text: "·"
        color: Theme.separator
        font.pixelSize: Theme.smallSize
        font.bold: true
        Accessible.ignored: true
    }
    Row {
        id: selector
        anchors.right: parent.right
        y: cluster.oneLine ? 0 : companyRow.height + Theme.spaceXxs
        width: cluster.selectorWidth
        spacing: Theme.spaceXs

        Icon {
            id: pin
            name: "location-pin"
            color: Theme.primary
            width: Theme.placeIconWidth
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: false
            Accessible.role: Accessible.StaticText
            Accessible.name: TextCatalogue.text("selectPlace")
        }
        NorvyComboBox {
            id: combo
            objectName: "placeSelector"
            width: Math.max(Theme.placeListMin, cluster.selectorWidth - pin.width - selector.spacing)
            model: cluster.places.entries
            currentIndex: cluster.places.currentIndex
            displayText: currentIndex < 0 ? TextCatalogue.text("choosePlace") : currentText
            font.weight: Font.DemiBold
            hoverBorder: true
            Accessible.name: TextCatalogue.text("selectPlace")
            onActivated: (index) => cluster.places.pick(index)
        }
    }
}
