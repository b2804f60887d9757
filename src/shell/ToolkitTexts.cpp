#include "ToolkitTexts.h"

#include "TextCatalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

#include <cstring>

namespace norvy {

namespace {

Q_LOGGING_CATEGORY(lcToolkit, "norvy.toolkit")

struct ToolkitText {
    const char *context; // the QML file of Qt's dialog that asks
    const char *source;
    const char *key;
};

const ToolkitText kTexts[] = {
    {"FileDialog", "File name", "dialogFileName"},
    {"FileDialog", "Filter", "dialogFileFilter"},
};

} // namespace

QString ToolkitTexts::translate(const char *context, const char *sourceText, const char *,
                                int) const {
    if (!context || !sourceText) {
        return {};
    }
    for (const ToolkitText &text : kTexts) {
        if (std::strcmp(context, text.context) == 0 && std::strcmp(sourceText, text.source) == 0) {
            return catalogueText(text.key);
        }
    }
    return {};
}

void installToolkitTexts() {
    static QPointer<ToolkitTexts> installed;
    QCoreApplication *application = QCoreApplication::instance();
    if (installed || !application) {
        return;
    }
    // The dialog's sizes and dates follow the default locale: the program's is French.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // "qt_fr" names Qt's modules' own files (qtbase, qtdeclarative…), which load with it.
    auto *system = new QTranslator(application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (system->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"),
                     QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(system);
    } else {
        qCInfo(lcToolkit) << "Qt's French translations are not installed in" << folder;
        delete system;
    }
    // Installed last, asked first.
    installed = new ToolkitTexts(application);
    QCoreApplication::installTranslator(installed);
}

} // namespace norvy
