/*
 * Fixes the rules that turn a written plate into a key for comparison: letters and digits stay,
 * case and look-alike forms are folded, and the rest is dropped. Each spelling is checked twice,
 * the second time by feeding the key back in. washPlateKey() is checked on top of this: when a
 * plate has no letter or digit, it uses the wash's client id behind a # sign, so such washes do
 * not all share one empty key.
 */
#include "PlateKey.h"

#include <QTest>

using namespace norvy;

class TestPlateKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Spellings of a plate and the key each gives; escapes name the characters that look
    // alike on screen.
    void spellings_data() {
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("key");
        QTest::addRow("spaces") << QStringLiteral("RB 4521 A") << QStringLiteral("rb4521a");
        QTest::addRow("small letters, no spaces")
            << QStringLiteral("rb4521a") << QStringLiteral("rb4521a");
        QTest::addRow("dashes") << QStringLiteral("RB-4521-A") << QStringLiteral("rb4521a");
        QTest::addRow("mixed, around")
            << QStringLiteral("  Rb - 4521a ") << QStringLiteral("rb4521a");
        QTest::addRow("dots and underscores")
            << QStringLiteral("RB.4521_A") << QStringLiteral("rb4521a");
        QTest::addRow("slash, tab") << QStringLiteral("RB/4521\tA") << QStringLiteral("rb4521a");
        QTest::addRow("non-breaking spaces")
            << QStringLiteral("RB\u00A04521\u202FA") << QStringLiteral("rb4521a");
        // U+200B has no width and is not a space for QChar::isSpace(), so removing only spaces
        // would leave it in the key.
        QTest::addRow("other spaces")
            << QStringLiteral("RB\u20034521\u3000A\u200B") << QStringLiteral("rb4521a");
        // U+2212 is a mathematical symbol, not a dash or other punctuation, so a filter on
        // punctuation alone would miss it.
        QTest::addRow("en and em dashes, minus sign")
            << QStringLiteral("RB\u20134521\u2014A\u2212") << QStringLiteral("rb4521a");
        // These are code points of their own; lower-casing alone would give full-width small
        // letters, not ASCII ones.
        QTest::addRow("full-width letters and digits")
            << QStringLiteral("\uFF32\uFF22\uFF14\uFF15\uFF12\uFF11\uFF21")
            << QStringLiteral("rb4521a");
        QTest::addRow("accented capital") << QStringLiteral("ÉB 12") << QStringLiteral("éb12");
        // The combining accent must be joined to its letter before non-letters are dropped.
        // Otherwise it would vanish and leave eb12, the key of a different plate.
        QTest::addRow("accent written apart")
            << QStringLiteral("E\u0301B 12") << QStringLiteral("éb12");
        QTest::addRow("an accent is a letter of its own")
            << QStringLiteral("EB 12") << QStringLiteral("eb12");
        // This takes case folding, not lower-casing: ß becomes ss, so a key can be longer than its
        // plate.
        QTest::addRow("sharp s") << QStringLiteral("STRAßE 1") << QStringLiteral("strasse1");
        QTest::addRow("capital sharp s")
            << QStringLiteral("STRA\u1E9EE 1") << QStringLiteral("strasse1");
        QTest::addRow("ligature") << QStringLiteral("\uFB01 9") << QStringLiteral("fi9");
        QTest::addRow("greek final sigma") << QStringLiteral("ΟΔΟΣ 7") << QStringLiteral("οδοσ7");
        // The final ς folds to σ, so the small spelling meets the capital one; lower-casing would
        // keep them apart.
        QTest::addRow("greek, small") << QStringLiteral("οδος-7") << QStringLiteral("οδοσ7");
        QTest::addRow("arabic-indic digits stay themselves")
            << QStringLiteral("RB ٤٥") << QStringLiteral("rb٤٥");
        // U+1D400 takes two QChars. Testing one QChar at a time would see two halves that are not
        // letters and lose the character.
        QTest::addRow("letters beyond the basic plane")
            << QStringLiteral("A\U0001D400") << QStringLiteral("aa");
        QTest::addRow("only separators") << QStringLiteral(" - . _ ") << QStringLiteral("");
        QTest::addRow("empty") << QStringLiteral("") << QStringLiteral("");
        // The # is dropped from plates, which is what lets washPlateKey() use it as a mark that no
        // plate's key contains.
        QTest::addRow("symbols are not letters") << QStringLiteral("#*+°") << QStringLiteral("");
    }
    void spellings() {
        QFETCH(QString, plate);
        QFETCH(QString, key);
        QCOMPARE(plateKey(plate), key);
        // A key is its own key: what the look-up computes from a typed plate matches what a
        // wash stored.
        QCOMPARE(plateKey(key), key);
    }

    // The key a wash stores: a plate's key, or one of the wash's own that no plate gives.
    void washKeys_data() {
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("key");
        QTest::addRow("a plate") << QStringLiteral("RB-4521-A") << QStringLiteral("w-1")
                                 << QStringLiteral("rb4521a");
        QTest::addRow("only a dash")
            << QStringLiteral("-") << QStringLiteral("w-1") << QStringLiteral("#w-1");
        QTest::addRow("another wash, only a dash")
            << QStringLiteral("-") << QStringLiteral("w-2") << QStringLiteral("#w-2");
        QTest::addRow("nothing") << QStringLiteral("") << QStringLiteral("w-3")
                                 << QStringLiteral("#w-3");
        // Without the # this wash would share its key with the real plate RB-4521-A.
        QTest::addRow("a client id that looks like a plate")
            << QStringLiteral("--") << QStringLiteral("rb4521a") << QStringLiteral("#rb4521a");
    }
    void washKeys() {
        QFETCH(QString, plate);
        QFETCH(QString, clientId);
        QFETCH(QString, key);
        QCOMPARE(washPlateKey(plate, clientId), key);
    }
};

QTEST_MAIN(TestPlateKey)
#include "tst_plate_key.moc"
