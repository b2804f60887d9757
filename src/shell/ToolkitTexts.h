#pragma once

#include <QTranslator>

namespace norvy {

// Qt's own dialogs (the file dialog, where the desktop offers none) carry English words of
// their own. Qt's French translations come from the system (Debian's qt6-translations-l10n);
// the two labels of the file dialog that those lack in Qt 6.4 read French from the catalogue.
class ToolkitTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Once per application; later calls do nothing. Qt's translations are loaded when the system
// has them; the catalogue's labels are asked first either way.
void installToolkitTexts();

} // namespace norvy
