/*
 * Turns icon names into one-character strings and loads the font that draws them. A view needs
 * both halves: the text from glyph() and the family from fontFamily(). The name table and the
 * family are function-local statics, built on first use and kept until the program ends.
 */
#include "IconSet.h"

#include <QFontDatabase>
#include <QHash>

namespace norvy {

namespace {
// The names are the keys callers use, so renaming one makes glyph() return an empty string
// wherever the old name is still used. Each code must exist in the bundled font.
const QHash<QString, char32_t> &glyphs() {
    static const QHash<QString, char32_t> table = {
        {QStringLiteral("person-suit-tie"), 0xf508},
        {QStringLiteral("identity-card"), 0xf2c2},
        {QStringLiteral("trash"), 0xf2ed},
        {QStringLiteral("building"), 0xf1ad},
        {QStringLiteral("location-pin"), 0xf3c5},
        {QStringLiteral("clipboard-list"), 0xf46d},
        {QStringLiteral("price-tags"), 0xf02c},
        {QStringLiteral("tag"), 0xf02b},
        {QStringLiteral("car"), 0xf1b9},
        {QStringLiteral("address-card"), 0xf2bb},
        {QStringLiteral("pie-chart"), 0xf200},
        {QStringLiteral("line-chart"), 0xf201},
        {QStringLiteral("people"), 0xf0c0},
        {QStringLiteral("gear"), 0xf013},
        {QStringLiteral("receipt"), 0xf543},
        {QStringLiteral("magic-wand"), 0xf0d0},
        {QStringLiteral("check-circle"), 0xf058},
        {QStringLiteral("check"), 0xf00c},
        {QStringLiteral("clock"), 0xf017},
        {QStringLiteral("warning"), 0xf071},
        {QStringLiteral("sign-out"), 0xf2f5},
        {QStringLiteral("eye"), 0xf06e},
        {QStringLiteral("pen"), 0xf304},
        {QStringLiteral("plus"), 0x2b},
        {QStringLiteral("floppy-disk"), 0xf0c7},
        {QStringLiteral("copy"), 0xf0c5},
        {QStringLiteral("calendar"), 0xf133},
        {QStringLiteral("xmark"), 0xf00d},
        {QStringLiteral("chevron-down"), 0xf078},
        {QStringLiteral("chevron-left"), 0xf053},
        {QStringLiteral("chevron-right"), 0xf054},
        {QStringLiteral("magnifying-glass"), 0xf002},
        {QStringLiteral("banknote"), 0xf0d6},
        {QStringLiteral("cash-register"), 0xf788},
        {QStringLiteral("sparkle"), 0xe2ca},
        {QStringLiteral("employee"), 0xf183},
        {QStringLiteral("arrow-left"), 0xf060},
        {QStringLiteral("spinner"), 0xf110},
        {QStringLiteral("arrows-rotate"), 0xf021},
        {QStringLiteral("mobile"), 0xf3cd},
        {QStringLiteral("download"), 0xf019},
        {QStringLiteral("file-spreadsheet"), 0xf1c3},
        {QStringLiteral("file-pdf"), 0xf1c1},
        {QStringLiteral("bar-chart"), 0xf080},
    };
    return table;
}
} // namespace

QString IconSet::glyph(const QString &name) {
    const auto it = glyphs().constFind(name);
    if (it == glyphs().constEnd()) {
        return {};
    }
    const char32_t code = it.value();
    // The length 1 is required: code is a single value with no terminator after it. For example,
    // "trash" gives a string holding just U+F2ED.
    return QString::fromUcs4(&code, 1);
}

// QHash keeps no fixed order, so a caller that needs a stable list must sort it.
QStringList IconSet::names() {
    return glyphs().keys();
}

QString IconSet::fontFamily() {
    // The lambda runs once, so the font is registered a single time however often the property is
    // read. The first call must come after the QGuiApplication exists, as the font database needs
    // it.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/Norvy/shell/resources/icons/fa-solid-900.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A font that fails to load has no families. The empty result is then kept as well, and
        // later calls do not try again.
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace norvy
