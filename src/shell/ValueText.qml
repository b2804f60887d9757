import QtQuick
import Norvy

// A value the user came to read (a code, an amount, a count): bold, in the primary colour.
BodyText {
    color: Theme.primary
    font.weight: Font.Bold
}
