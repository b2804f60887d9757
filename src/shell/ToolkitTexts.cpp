#include "ToolkitTexts.h"

#include "TextCatalogue.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstring>

namespace norvy {

namespace {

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
    if (installed || !QCoreApplication::instance()) {
        return;
    }
    installed = new ToolkitTexts(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
}

} // namespace norvy
