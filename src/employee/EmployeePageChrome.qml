import QtQuick
import QtQuick.Controls.Basic
import Norvy

// The frame of every employee screen once the device is linked: the header with the company
// and the place as fixed text (the employee cannot switch places) and the sync badge, then
// the screen in a centred column. The screen learns the employee place from
// placeChange(placeId): a local id, or null when the device holds no place.
PageFrame {
    id: chrome

    // "standard", "narrow", "catalogue" or "home".
    property string mainClass: "standard"
    readonly property alias place: place

    signal placeChange(var placeId)

    columnKind: mainClass

    EmployeePageChromeModel {
        id: place
        home: chrome.home
        onPlaceChange: (placeId) => chrome.placeChange(placeId)
    }

    // The cloud refused the station's code or token: said on every employee screen, with the
    // way to type the new code; recording goes on meanwhile.
    notice: [
        Rectangle {
            objectName: "stationRefusedBar"
            visible: place.accessRefused
            width: parent ? parent.width : 0
            height: visible ? refusedRow.implicitHeight + 2 * Theme.spaceS : 0
            color: Theme.dangerSoft

            Flow {
                id: refusedRow
                x: Theme.space
                y: Theme.spaceS
                width: parent.width - 2 * Theme.space
                spacing: Theme.spaceS

                ErrorLine {
                    objectName: "stationRefusedLine"
                    width: Math.min(implicitWidth, refusedRow.width)
                    text: TextCatalogue.text("stationRefused")
                }
                NorvyButton {
                    objectName: "stationNewCode"
                    text: TextCatalogue.text("stationNewCode")
                    onClicked: Router.push("/employee/code")
                }
            }
        }
    ]
    Component.onCompleted: place.show()

    navigation: [
        Flow {
            id: cluster
            readonly property real maxWidth: Math.min(Theme.placeClusterMax, chrome.width * 0.7)
            readonly property bool hasCompany: place.companyLabel.length > 0
            // Company and place on one line when they fit in a wide header; else the company
            // goes below, without the separator, leaving room for the wordmark.
            // The place name shortens (with "…") down to a few letters to stay on that line.
            readonly property real companyPart: separator.implicitWidth + company.width + 2 * spacing
            readonly property bool oneLine: chrome.width >= Theme.wideHeader
                                            && Theme.placeIconWidth + Theme.spaceXs + Theme.companyLabelMin
                                               + companyPart <= maxWidth
            width: hasCompany ? (oneLine ? placeLabel.width + separator.implicitWidth + company.width + 2 * spacing
                                         : Math.max(placeLabel.width, company.width))
                              : placeLabel.width
            layoutDirection: Qt.RightToLeft
            spacing: Theme.spaceS

            // Laid out from the right: the place, the separator, then the company.
            Row {
                id: placeLabel
                objectName: "employeePlaceLabel"
                spacing: Theme.spaceXs
                height: Math.max(Theme.badgeHeight, placeName.implicitHeight)
                readonly property real maxWidth: Math.min(Theme.employeePlaceMax, chrome.width * 0.7)
                Accessible.role: Accessible.StaticText
                Accessible.name: TextCatalogue.text("selectPlace")
                Accessible.description: placeName.text

                Icon {
                    name: "location-pin"
                    color: Theme.primary
                    width: Theme.placeIconWidth
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: placeName
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, placeLabel.maxWidth - Theme.placeIconWidth - Theme.spaceXs,
                                    cluster.hasCompany && cluster.oneLine
                                    ? cluster.maxWidth - cluster.companyPart - Theme.placeIconWidth - Theme.spaceXs
                                    : Infinity)
                    text: place.placeName.length > 0 ? place.placeName : "…"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.nearBlack
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }
            }
            Text {
                id: separator
                visible: cluster.hasCompany && cluster.oneLine
                height: placeLabel.height
                verticalAlignment: Text.AlignVCenter
                text: "·"
                color: Theme.separator
                font.pixelSize: Theme.smallSize
                font.bold: true
                Accessible.ignored: true
            }
            Row {
                id: company
                visible: cluster.hasCompany
                height: placeLabel.height
                spacing: Theme.spaceXs
                Icon {
                    name: "building"
                    color: Theme.primary
                    size: Theme.hintSize
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, Theme.companyLabelMax, chrome.width * 0.42)
                    text: place.companyLabel
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.label
                    font.pixelSize: Theme.hintSize
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text

                    HoverHandler { id: companyHover }
                    ToolTip.visible: companyHover.hovered
                    ToolTip.text: place.companyLabel
                }
            }
        }
    ]
    actions: [ SyncBadge {} ]
}
