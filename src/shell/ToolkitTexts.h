#pragma once

#include <QTranslator>

namespace norvy {

// Qt's own dialogs (the file dialog, where the desktop offers none) carry a few English
// words of their own. They read French from the catalogue, without shipping Qt's
// translation files for two labels.
class ToolkitTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Once per application; later calls do nothing.
void installToolkitTexts();

} // namespace norvy
