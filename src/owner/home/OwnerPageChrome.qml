import QtQuick
import QtQuick.Controls.Basic
import Norvy

// The frame of every owner screen after onboarding: the header with the company, the place
// selector and the sync badge, then the screen in a centred column. The screen learns the
// current place from placeChange(placeId): a local id, or null for all places (or none).
PageFrame {
    id: chrome

    property alias allowAllPlaces: places.allowAllPlaces
    property alias askWhenNone: places.askWhenNone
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
        OwnerPlaceCluster {
            visible: places.selectorShown
            places: chrome.places
            windowWidth: chrome.width
            headerRoom: chrome.header.navigationRoom
        }
    ]
    actions: [ SyncBadge {} ]
}
