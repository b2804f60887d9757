import QtQuick
import Norvy

// Secondary text at the base size, near-black at 52 %.
BodyText {
    color: Theme.muted
    font.pixelSize: Theme.baseSize
}
