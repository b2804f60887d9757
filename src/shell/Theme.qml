pragma Singleton
import QtQuick

// Colours, fonts and sizes shared by every screen (1rem = 16 px). Light scheme only.
// Screens and shared components use these names only; the values live here.
QtObject {
    readonly property real rem: 16

    // Colours.
    readonly property color primary: "#0c6e55"
    readonly property color midTeal: "#1d9e75"
    readonly property color accent: "#5dcaa5"
    readonly property color surface: "#f3f4f6"
    readonly property color nearBlack: "#111311"
    readonly property color white: "#ffffff"
    readonly property color danger: "#b42318"
    readonly property color dangerDark: "#7a271a"
    readonly property color offline: "#9d1c20"
    // What needs the owner's eye (a station gone silent): the offline warning's colour.
    readonly property color warning: offline
    readonly property color entryBackground: "#f9f9f9"
    readonly property color divider: "#e4e4e7"

    // Secondary text: near-black at 72 % (field labels), 52 % (hints), 48 % (notes).
    readonly property color label: Qt.rgba(0.067, 0.075, 0.067, 0.72)
    readonly property color muted: Qt.rgba(0.067, 0.075, 0.067, 0.52)
    readonly property color note: Qt.rgba(0.067, 0.075, 0.067, 0.48)
    readonly property color inactive: Qt.rgba(0.067, 0.075, 0.067, 0.55)
    readonly property color separator: Qt.rgba(0.067, 0.075, 0.067, 0.32)

    // Near-black veils: a tile's resting border, the dimmed backdrop of a dialog, a soft shadow.
    readonly property color tileBorder: Qt.rgba(0.067, 0.075, 0.067, 0.1)
    readonly property color backdrop: Qt.rgba(0.067, 0.075, 0.067, 0.45)
    readonly property color shadow: Qt.rgba(0.067, 0.075, 0.067, 0.018)
    readonly property color raisedShadow: Qt.rgba(0.067, 0.075, 0.067, 0.05)

    // The primary colour at a given strength, over whatever lies below.
    readonly property color primaryTint8: Qt.rgba(0.047, 0.431, 0.333, 0.08)
    readonly property color primaryTint10: Qt.rgba(0.047, 0.431, 0.333, 0.1)
    readonly property color primaryTint12: Qt.rgba(0.047, 0.431, 0.333, 0.12)
    readonly property color primaryTint14: Qt.rgba(0.047, 0.431, 0.333, 0.14)
    // The mid teal at a given strength (borders under the mouse).
    readonly property color midTealTint40: Qt.rgba(0.114, 0.620, 0.459, 0.4)
    readonly property color midTealTint45: Qt.rgba(0.114, 0.620, 0.459, 0.45)
    readonly property color primaryTint22: Qt.rgba(0.047, 0.431, 0.333, 0.22)
    // The primary colour mixed into white (opaque).
    readonly property color primaryWash8: Qt.tint(white, primaryTint8)
    readonly property color primaryWash9: Qt.tint(white, Qt.rgba(0.047, 0.431, 0.333, 0.09))
    readonly property color primaryWash12: Qt.tint(white, primaryTint12)

    readonly property color cardBorder: Qt.rgba(0.047, 0.431, 0.333, 0.11)
    readonly property color fieldBorder: primaryTint22
    readonly property color focusRing: Qt.rgba(0.047, 0.431, 0.333, 0.15)
    readonly property color dangerSoft: Qt.rgba(0.706, 0.137, 0.094, 0.08)
    readonly property color dangerLine: Qt.rgba(0.706, 0.137, 0.094, 0.3)
    readonly property color successSoft: primaryTint8
    // An alert box: dark red text on the danger colour at 12 % over white, its border at 28 %.
    readonly property color alertBackground: Qt.tint(white, Qt.rgba(0.706, 0.137, 0.094, 0.12))
    readonly property color alertBorder: Qt.rgba(0.706, 0.137, 0.094, 0.28)
    // The danger dialog's panel border (22 %).
    readonly property color dangerPanelBorder: Qt.rgba(0.706, 0.137, 0.094, 0.22)
    // The place code card: a faint near-black border; the code field's example at 38 %.
    readonly property color entryCardBorder: Qt.rgba(0.067, 0.075, 0.067, 0.08)
    readonly property color codePlaceholder: Qt.rgba(0.067, 0.075, 0.067, 0.38)
    // The place code card's hint (58 %) and its field's focus ring (3 px at 18 %).
    readonly property color codeHint: Qt.rgba(0.067, 0.075, 0.067, 0.58)
    readonly property color codeFocusRing: Qt.rgba(0.047, 0.431, 0.333, 0.18)

    // The sync badge, one pair (background, text) per state.
    readonly property color syncOfflineBackground: "#f4f4f5"
    readonly property color syncOfflineText: "#52525b"
    readonly property color syncPendingBackground: "#fef3c7"
    readonly property color syncPendingText: "#78350f"
    readonly property color syncErrorBackground: "#fee2e2"
    readonly property color syncErrorText: "#7f1d1d"
    readonly property color syncedBackground: "#d1fae5"
    readonly property color syncedText: primary
    // A till's count against the cash expected: short in red, over in amber, exact in green.
    readonly property color tillShortBackground: syncErrorBackground
    readonly property color tillShortText: syncErrorText
    readonly property color tillOverBackground: syncPendingBackground
    readonly property color tillOverText: syncPendingText
    readonly property color tillExactBackground: syncedBackground
    readonly property color tillExactText: primary

    // Corners.
    readonly property real cardRadius: 14
    readonly property real fieldRadius: 12
    readonly property real tileRadius: 16
    readonly property real entryCardRadius: 20
    readonly property real smallButtonRadius: 10

    // A control that cannot be used: faded; a disabled field sits on the surface colour.
    readonly property real disabledOpacity: 0.5
    // A button busy with its action stays more visible; its spinner turns once per 0.85 s.
    readonly property real busyOpacity: 0.75
    readonly property int spinnerTurnMs: 850
    readonly property color fieldDisabled: surface

    // Type sizes.
    readonly property real baseSize: rem
    readonly property real taglineSize: 0.6875 * rem
    readonly property real smallSize: 0.75 * rem
    readonly property real hintSize: 0.8125 * rem
    readonly property real labelSize: 0.875 * rem
    readonly property real warningSize: 0.9 * rem
    readonly property real bodySize: 0.9375 * rem
    readonly property real fieldTextSize: 0.9375 * rem
    readonly property real leadSize: 1.0625 * rem
    readonly property real dialogTitleSize: 1.1 * rem
    readonly property real titleSize: 1.2 * rem
    readonly property real wordmarkSize: 1.25 * rem
    readonly property real promptSize: 1.5 * rem
    readonly property real welcomeTitleMinSize: 1.85 * rem
    readonly property real welcomeTitleMaxSize: 2.5 * rem
    // Dashboard cards: the small capitals label, the figure (it follows the window width
    // between two sizes), a name figure, the line under a figure; a menu tile's label.
    readonly property real cardLabelSize: 0.68 * rem
    readonly property real figureMinSize: 1.2 * rem
    readonly property real figureMaxSize: 1.45 * rem
    readonly property real textFigureSize: 0.95 * rem
    // The employee's read-only lists: headings, their empty line, and the rows' padding.
    readonly property real listHeadingSize: 0.95 * rem
    readonly property real emptyLineSize: 0.85 * rem
    readonly property real listRowPadY: 0.55 * rem
    readonly property real cardUnderSize: 0.74 * rem
    readonly property real tileLabelSize: 0.95 * rem
    readonly property real sectionLetterSpacing: 0.04 * rem
    readonly property real wordmarkLetterSpacing: -0.025 * wordmarkSize
    readonly property real taglineLetterSpacing: 0.1 * taglineSize

    // Icon sizes.
    readonly property real smallIconSize: 0.8 * rem
    readonly property real iconSize: rem
    readonly property real tileIconSize: 1.25 * rem
    readonly property real statusIconSize: 1.2 * rem
    readonly property real largeIconSize: 1.65 * rem
    readonly property real placeholderIconSize: 2 * rem
    readonly property real iconTile: 44
    readonly property real largeIconTile: 56

    // Spacing.
    readonly property real spaceXxs: 0.15 * rem
    readonly property real spaceXs: 0.35 * rem
    readonly property real spaceS: 0.5 * rem
    readonly property real spaceM: 0.75 * rem
    readonly property real space: rem
    readonly property real spaceL: 1.25 * rem
    readonly property real spaceXl: 1.5 * rem
    readonly property real space2xl: 2 * rem
    readonly property real space3xl: 2.5 * rem

    // Header paddings, narrow and from a window width of 640 px.
    readonly property real headerPadX: 0.75 * rem
    readonly property real headerPadXWide: rem
    readonly property real headerPadY: 0.5 * rem
    readonly property real headerPadYWide: 0.625 * rem

    // Controls.
    readonly property real fieldHeight: 3 * rem
    readonly property real fieldPaddingX: 0.85 * rem
    readonly property real fieldPaddingY: 0.75 * rem
    readonly property real buttonHeight: 2.75 * rem
    readonly property real smallButtonHeight: 2.25 * rem
    readonly property real linkHeight: 2 * rem
    readonly property real badgeHeight: 1.75 * rem
    readonly property real badgePaddingX: 0.625 * rem
    readonly property real dialCodeWidth: 6.5 * rem
    readonly property real priceFieldWidth: 7 * rem
    // Date and month fields, and the cells of their pickers.
    readonly property real dateFieldWidth: 15 * rem
    readonly property real calendarCell: 2.25 * rem
    readonly property real monthCellWidth: 4.5 * rem
    // A toolbar's search field.
    readonly property real searchFieldWidth: 20 * rem
    readonly property real continueMinWidth: 200
    readonly property real placeSelectorMin: 10.5 * rem
    readonly property real placeSelectorMax: 16 * rem
    readonly property real placeIconWidth: 1.5 * rem
    readonly property real placeClusterMax: 22 * rem
    readonly property real companyLabelMax: 10.5 * rem
    // The owner header's list at least 9rem; the company shortened to no less than 4rem
    // before it leaves the selector's line.
    readonly property real placeListMin: 9 * rem
    readonly property real companyLabelMin: 4 * rem
    readonly property real employeePlaceMax: 18 * rem
    readonly property real menuTileMin: 148
    readonly property real modeTileHeight: 152
    readonly property real logoSize: 40
    // What the header keeps for the wordmark beside its navigation area.
    readonly property real wordmarkMinWidth: 4.5 * rem
    readonly property real logoRadius: 11
    // The width from which the activity log's toolbar is one line.
    readonly property real logToolbarWide: 560
    // The reports' trend chart: the height of its tallest bar and the gap between bars.
    readonly property real chartHeight: 7.5 * rem
    readonly property real chartBarGap: 2

    // Content columns of the page frames: standard, narrow, catalogue and home.
    readonly property real columnStandard: 520
    readonly property real columnNarrow: 440
    readonly property real columnCatalogue: 48 * rem
    readonly property real columnHome: 1040
    // Entry pages (mode choice, place code) and dialogs.
    readonly property real columnEntry: 640
    readonly property real dialogWidth: 440
    readonly property real serviceDialogWidth: 520
    readonly property real percentFieldWidth: 5 * rem
    readonly property real messageWidth: 400
    // The place code page: its column and its card.
    readonly property real codeColumnWidth: 480
    readonly property real codeCardWidth: 400
    // The read-only lists: a price column between 5.5rem and 8rem; the danger button and
    // the leave hint at most 22rem and 32rem.
    readonly property real priceColumnMin: 5.5 * rem
    readonly property real priceColumnMax: 8 * rem
    readonly property real dangerButtonMax: 22 * rem
    readonly property real leaveHintMax: 32 * rem
    readonly property real dangerDialogWidth: 22 * rem
    readonly property real welcomeHintWidth: 360
    readonly property real stackedWidth: 300

    // Page padding around a content column (the home column's follows the window width).
    readonly property real pageTop: rem
    readonly property real pageSide: 1.25 * rem
    readonly property real pageBottom: 2 * rem
    readonly property real homeTopMax: 1.75 * rem
    readonly property real homeSideMax: 2 * rem
    readonly property real homeBottom: 2.5 * rem

    // The window widths from which layouts change.
    readonly property real wideHeader: 640
    readonly property real stackedTiles: 520
    readonly property real sideBySide: 721

    // The width of one content column kind ("standard", "narrow", "catalogue" or "home").
    function columnWidth(kind) {
        switch (kind) {
        case "narrow": return columnNarrow
        case "catalogue": return columnCatalogue
        case "home": return columnHome
        default: return columnStandard
        }
    }

    // Fixed-width text (place codes).
    readonly property string monospaceFamily: Qt.platform.os === "windows" ? "Consolas" : "monospace"

    // The wordmark's rounded face, then the interface font.
    readonly property var wordmarkFamilies: ["Arial Rounded MT Bold", "Nunito", "Varela Round", Qt.application.font.family]
}
