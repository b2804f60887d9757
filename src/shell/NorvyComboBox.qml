import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A drop-down list styled like the text fields.
ComboBox {
    id: combo

    implicitHeight: Theme.fieldHeight
    font.pixelSize: Theme.fieldTextSize
    // The name says what is chosen (set by the screen); the description reads the choice.
    Accessible.description: displayText
    // A border of mid-teal at 40 % under the mouse (the owner header's place selector).
    property bool hoverBorder: false

    // The room of the choice is set once, on the control: the style already keeps the
    // indicator's width out of it, and a second padding inside the text left a narrow list
    // (the dial code) no room at all.
    leftPadding: Theme.fieldPaddingX
    rightPadding: (indicator && indicator.visible ? indicator.width + spacing : 0) + padding

    // The choice on one line, cut with "…" when the list is narrower than it.
    contentItem: Text {
        text: combo.displayText
        font: combo.font
        color: Theme.nearBlack
        opacity: combo.enabled ? 1 : Theme.disabledOpacity
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    // The open list shows every entry whole, so that two names that begin alike are told
    // apart: it grows wider than the field up to the window (kept inside it), and an entry
    // longer still wraps onto more lines rather than ending in "…".
    FontMetrics {
        id: metrics
        font.family: combo.font.family
        font.pixelSize: combo.font.pixelSize
        // The chosen entry is drawn semi-bold: measured so, none is narrower than its room.
        font.weight: Font.DemiBold
    }
    readonly property real widestEntry: {
        // Read again whenever the entries are.
        const entries = combo.model
        let widest = 0
        for (let i = 0; i < combo.count; ++i) {
            widest = Math.max(widest, metrics.advanceWidth(combo.textAt(i)))
        }
        return Math.ceil(widest)
    }
    readonly property real popupMargin: Theme.spaceS
    readonly property real popupWidth: {
        const room = combo.Window.width > 0 ? combo.Window.width - 2 * popupMargin : combo.width
        return Math.max(combo.width,
                        Math.min(widestEntry + 2 * Theme.fieldPaddingX + Theme.spaceS, room))
    }
    popup.width: combo.popupWidth
    popup.leftMargin: combo.popupMargin
    popup.rightMargin: combo.popupMargin

    delegate: ItemDelegate {
        id: entry
        required property int index
        width: ListView.view ? ListView.view.width : combo.popupWidth
        text: combo.textAt(index)
        highlighted: combo.highlightedIndex === index
        hoverEnabled: combo.hoverEnabled
        leftPadding: Theme.fieldPaddingX
        rightPadding: Theme.fieldPaddingX
        font.pixelSize: combo.font.pixelSize
        font.weight: combo.currentIndex === index ? Font.DemiBold : Font.Normal
        contentItem: Text {
            text: entry.text
            font: entry.font
            color: Theme.nearBlack
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        Accessible.name: text
    }

    background: Rectangle {
        radius: Theme.fieldRadius
        color: combo.enabled ? Theme.white : Theme.fieldDisabled
        border.width: 1
        border.color: combo.activeFocus ? Theme.midTeal
                                         : combo.hoverBorder && combo.hovered ? Theme.midTealTint40 : Theme.fieldBorder
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: Theme.fieldRadius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.focusRing
            visible: combo.activeFocus
        }
    }
}
