import QtQuick
import Norvy

// The hint line under a title: 0.8125rem, near-black at 52 %.
BodyText {
    color: Theme.muted
    font.pixelSize: Theme.hintSize
}
