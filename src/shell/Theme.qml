pragma Singleton
import QtQuick

// Colours, fonts and sizes shared by every screen (1rem = 16 px). Light scheme only.
QtObject {
    readonly property real rem: 16

    readonly property color primary: "#0c6e55"
    readonly property color midTeal: "#1d9e75"
    readonly property color accent: "#5dcaa5"
    readonly property color surface: "#f3f4f6"
    readonly property color nearBlack: "#111311"
    readonly property color white: "#ffffff"
    readonly property color danger: "#b42318"
    readonly property color dangerDark: "#7a271a"
    readonly property color offline: "#9d1c20"
    readonly property color entryBackground: "#f9f9f9"

    readonly property color label: Qt.rgba(0.067, 0.075, 0.067, 0.72)
    readonly property color muted: Qt.rgba(0.067, 0.075, 0.067, 0.52)
    readonly property color note: Qt.rgba(0.067, 0.075, 0.067, 0.48)
    readonly property color cardBorder: Qt.rgba(0.047, 0.431, 0.333, 0.11)
    readonly property color fieldBorder: Qt.rgba(0.047, 0.431, 0.333, 0.22)
    readonly property color focusRing: Qt.rgba(0.047, 0.431, 0.333, 0.15)
    readonly property color dangerSoft: Qt.rgba(0.706, 0.137, 0.094, 0.08)

    readonly property real cardRadius: 14
    readonly property real fieldRadius: 12
    readonly property real fieldHeight: 3 * rem
    readonly property real baseSize: rem
    readonly property real titleSize: 1.2 * rem
    readonly property real hintSize: 0.8125 * rem
    readonly property real fieldTextSize: 0.9375 * rem

    // Fixed-width text (place codes).
    readonly property string monospaceFamily: Qt.platform.os === "windows" ? "Consolas" : "monospace"

    // The wordmark's rounded face, then the interface font.
    readonly property var wordmarkFamilies: ["Arial Rounded MT Bold", "Nunito", "Varela Round", Qt.application.font.family]
}
