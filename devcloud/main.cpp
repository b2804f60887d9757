// norvy-devcloud: the reference cloud on loopback.
//   norvy-devcloud [--port N] [--db FILE] [--without-closings]     (port 0 picks a free port)

#include "DevCloudServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

// Exits with 2 for a bad port, with 1 when the server cannot start or an exception gets here, and
// otherwise with the event loop's own code.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvy-devcloud"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Norvy cloud contract on loopback."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("SQLite file."),
                                      QStringLiteral("file"), QStringLiteral("devcloud.db"));
    const QCommandLineOption withoutClosings(
        QStringLiteral("without-closings"),
        QStringLiteral("Answer 404 on /sync/closings, as a cloud that does not take till closings "
                       "yet (also NORVY_DEVCLOUD_WITHOUT_CLOSINGS=1)."));
    parser.addOption(portOption);
    parser.addOption(dbOption);
    parser.addOption(withoutClosings);
    // Ends the program itself on --help or an unknown option.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range has to be checked before the cast to quint16 below: 65536 would wrap to 0 and ask
    // for any free port. Text such as abc or -1 already fails in toUInt.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "norvy-devcloud: invalid port\n");
        return 2;
    }
    try {
        norvy::devcloud::DevCloudServer server(parser.value(dbOption));
        // Either the option or the variable turns closings off. An unset or non-numeric variable
        // reads as 0 and leaves them on.
        server.setClosingsEnabled(!parser.isSet(withoutClosings) &&
                                  qEnvironmentVariableIntValue("NORVY_DEVCLOUD_WITHOUT_CLOSINGS") !=
                                      1);
        const quint16 bound = server.listen(QHostAddress::LocalHost, quint16(port));
        if (bound == 0) {
            std::fprintf(stderr, "norvy-devcloud: cannot listen on 127.0.0.1:%u\n", port);
            return 1;
        }
        // Prints the port really taken, which differs from the one asked for when that was 0.
        std::printf("norvy-devcloud listening on http://127.0.0.1:%u\n", unsigned(bound));
        // Output to a pipe is usually held in a buffer, and exec does not return while the server
        // runs, so a process waiting for this line might not see it without the flush.
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "norvy-devcloud: %s\n", e.what());
        return 1;
    }
}
