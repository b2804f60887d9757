import QtQuick
import QtQuick.Controls.Basic
import Norvy

// The frame of every owner screen after onboarding: the header with the company, the place
// selector and the sync badge, then the screen in a centred column. The screen learns the
// current place from placeChange(placeId): a local id, or null for all places (or none).
PageFrame {
    id: chrome

    property alias allowAllPlaces: places.allowAllPlaces
    // "standard", "narrow", "catalogue" or "home".
    property string mainClass: "standard"
    readonly property alias places: places

    signal placeChange(var placeId)

    function reloadPlaces() { places.reloadPlaces() }

    columnKind: mainClass

    OwnerPageChromeModel {
        id: places
        onPlaceChange: (placeId) => chrome.placeChange(placeId)
    }
    Component.onCompleted: places.show()

    navigation: [
        Flow {
            id: cluster
            visible: places.selectorShown
            width: Math.min(implicitWidth, Theme.placeClusterMax, chrome.width * 0.68)
            layoutDirection: Qt.RightToLeft
            spacing: Theme.spaceS

            // Laid out from the right: the selector, the separator, then the company.
            Row {
                id: selector
                spacing: Theme.spaceXs
                readonly property real maxWidth: Math.min(Theme.placeSelectorMax, chrome.width * 0.58)

                Icon {
                    name: "location-pin"
                    color: Theme.primary
                    width: Theme.placeIconWidth
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: TextCatalogue.text("selectPlace")
                }
                NorvyComboBox {
                    objectName: "placeSelector"
                    width: Math.max(Theme.placeSelectorMin - Theme.placeIconWidth,
                                    Math.min(implicitWidth, selector.maxWidth - Theme.placeIconWidth))
                    model: places.entries
                    currentIndex: places.currentIndex
                    font.weight: Font.DemiBold
                    Accessible.name: TextCatalogue.text("selectPlace")
                    onActivated: (index) => places.pick(index)
                }
            }
            Text {
                visible: places.companyLabel.length > 0
                height: selector.height
                verticalAlignment: Text.AlignVCenter
                text: "·"
                color: Theme.separator
                font.pixelSize: Theme.smallSize
                font.bold: true
                Accessible.ignored: true
            }
            Row {
                visible: places.companyLabel.length > 0
                height: selector.height
                spacing: Theme.spaceXs
                Icon {
                    name: "building"
                    color: Theme.primary
                    size: Theme.hintSize
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
                Text {
                    id: company
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, Theme.companyLabelMax, chrome.width * 0.42)
                    text: places.companyLabel
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.label
                    font.pixelSize: Theme.hintSize
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text

                    HoverHandler { id: companyHover }
                    ToolTip.visible: companyHover.hovered
                    ToolTip.text: places.companyLabel
                }
            }
        }
    ]
    actions: [ SyncBadge {} ]
}
