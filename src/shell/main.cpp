/*
 * Hands the process arguments to runNorvy and exits with its result.
 */
#include "Startup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvyPlugin)

int main(int argc, char *argv[]) {
    return norvy::runNorvy(argc, argv);
}
