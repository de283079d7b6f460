// The simulated provider as a program: for the demo (scripts/run) and for tests
// that run the clients as separate processes. Controlled through /_sim/.
#include "provider-sim/providersimulator.h"
#include "core/platform/terminationwatch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("provider-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated messaging provider on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Start with the demo accounts, packages and messages."));
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral("Keep packages, reports, credit and messages in FILE across runs (default: "
                       "$TEXTORIA_SIM_STATE; neither: in memory only)."),
        QStringLiteral("FILE"), qEnvironmentVariable("TEXTORIA_SIM_STATE"));
    parser.addOption(portOption);
    parser.addOption(demoOption);
    parser.addOption(stateOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream err(stderr);
    if (!ok || port > 65535) {
        err << "provider-sim: --port takes a number from 0 to 65535\n";
        return 2;
    }

    ProviderSimulator sim;
    if (parser.isSet(demoOption))
        sim.answerCurrentVersions(); // a demo login is not asked to update at every start
    else
        sim.clearState();
    QString error;
    if (const QString state = parser.value(stateOption); !state.isEmpty() && !sim.setStateFile(state, &error)) {
        err << "provider-sim: " << error << "\n";
        return 1;
    }
    if (!sim.start(quint16(port))) {
        err << "provider-sim: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // Ended by the demo's script, Ctrl+C or a log-out: the state file is left
    // whole, so deleting it alone starts afresh and a copy of it holds everything.
    TerminationWatch ending;
    QObject::connect(&ending, &TerminationWatch::requested, &app, [&sim, &app] {
        QString why;
        if (!sim.writeWholeStateFile(&why))
            QTextStream(stderr) << "provider-sim: " << why << "; the journal keeps every change" << Qt::endl;
        app.quit();
    });
    QTextStream(stdout) << "provider-sim listening on " << sim.baseUrl().toString() << Qt::endl;
    return app.exec();
}
