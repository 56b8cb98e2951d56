#include "cli/Cli.h"
#include "cli/Startup.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

// The tool speaks through its own messages and exit status; Qt's notes about the session it runs in
// (no runtime directory, no fonts configured, ...) are not the user's concern and would mix with them.
static void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// What vantoric-cli's launcher (cli/main.cpp) calls for every command it does not do alone.
extern "C" __attribute__((visibility("default"))) int VantoricCliMain(int argc, char** argv)
{
    qInstallMessageHandler(QuietQtNotes);
    // Pictures are drawn (vector formats, text) without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const std::unique_ptr<QCoreApplication> app = vantoric::cli::NeedsGuiApplication(args)
                                                      ? std::make_unique<QGuiApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = vantoric::cli::RunCli(args, out, err);
    out.flush();
    err.flush();
    return code;
}
