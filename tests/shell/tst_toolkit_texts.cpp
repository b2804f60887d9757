#include "TextCatalogue.h"
#include "ToolkitTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

using namespace norvy;

// Qt's own dialogs speak French: Qt's translations from the system, the catalogue's words
// for what those lack, and French sizes and dates.
class TestToolkitTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installToolkitTexts(); }

    void qtWordsInFrench_data() {
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("french");
        // From the catalogue: Qt 6.4's translations lack the file dialog's two labels.
        QTest::addRow("file name") << QByteArray("FileDialog") << QByteArray("File name")
                                   << catalogueText("dialogFileName");
        QTest::addRow("filter") << QByteArray("FileDialog") << QByteArray("Filter")
                                << catalogueText("dialogFileFilter");
        // From the system's translations of Qt itself.
        QTest::addRow("cancel") << QByteArray("QPlatformTheme") << QByteArray("Cancel")
                                << QStringLiteral("Annuler");
        QTest::addRow("file size column")
            << QByteArray("QFileSystemModel") << QByteArray("Size") << QStringLiteral("Taille");
    }
    void qtWordsInFrench() {
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(QString, french);
        QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), french);
    }

    void sizesAndDatesInFrench() {
        QCOMPARE(QLocale().language(), QLocale::French);
        QCOMPARE(QLocale().formattedDataSize(1536), QStringLiteral("1,50 Kio"));
        QCOMPARE(QLocale().toString(QDate(2026, 12, 16), QLocale::LongFormat),
                 QStringLiteral("mercredi 16 décembre 2026"));
    }
};

QTEST_GUILESS_MAIN(TestToolkitTexts)
#include "tst_toolkit_texts.moc"
