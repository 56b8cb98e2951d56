#include "cli/Cli.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

// The tool speaks through its own messages and exit status; Qt's notes about the session it runs in
// (no runtime directory, no fonts configured, ...) are not the user's concern and would mix with them.
static void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(QuietQtNotes);
    // Pictures are drawn (vector formats, text) without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int code = vantoric::cli::RunCli(args, out, err);
    out.flush();
    err.flush();
    return code;
}
