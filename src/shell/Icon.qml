import QtQuick
import Norvy

// One icon of the program's solid icon set, by what it shows ("car", "gear", …).
Text {
    id: icon

    property string name
    property real size: Theme.iconSize
    property bool spinning: false

    text: IconSet.glyph(name)
    color: Theme.primary
    font.family: IconSet.fontFamily
    font.weight: Font.Black
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true

    RotationAnimation on rotation {
        running: icon.spinning
        from: 0
        to: 360
        duration: Theme.spinnerTurnMs
        loops: Animation.Infinite
    }
}
