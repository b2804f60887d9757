import QtQuick
import Norvy

Text {
    color: Theme.muted
    font.pixelSize: Theme.rem
    wrapMode: Text.WordWrap
}
