#include "support/XvfbDisplay.h"

#include "support/TestSupport.h"

#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>

namespace vantoric::test {

XvfbDisplay::XvfbDisplay(const QString& screen)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return;
    // The server picks a free display and writes its number to standard output. -noreset: by default
    // it starts over whenever its last client leaves, and refuses connections meanwhile, so a client
    // that came just after another one left (the wait below, the program under test, the screen grab)
    // could find no display.
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                            QStringLiteral("-noreset")});
    QByteArray number;
    while (!number.contains('\n') && server_.waitForReadyRead(10000))
        number += server_.readAllStandardOutput();
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    if (!ok)
        return;
    name_ = QStringLiteral(":%1").arg(n);
    // On a busy machine the number can come before the server takes connections: wait for one.
    for (int i = 0; i < 100 && !ok_; ++i) {
        if (Display* d = XOpenDisplay(name_.toUtf8().constData())) {
            XCloseDisplay(d);
            ok_ = true;
        } else {
            QThread::msleep(50);
        }
    }
    qputenv("DISPLAY", name_.toUtf8());
}

XvfbDisplay::~XvfbDisplay()
{
    if (!name_.isEmpty() && hadDisplay_)
        qputenv("DISPLAY", previousDisplay_);
    else if (!name_.isEmpty())
        qunsetenv("DISPLAY");
    // A terminated server removes its lock file and socket; a killed one leaves them behind.
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished();
    }
}

QImage XvfbDisplay::Root() const
{
    const ProcessResult r = RunProcess(QStringLiteral("import"), {QStringLiteral("-display"), name_, QStringLiteral("-window"),
                                                                  QStringLiteral("root"), QStringLiteral("-depth"),
                                                                  QStringLiteral("8"), QStringLiteral("ppm:-")});
    return ParseNetpbm(r.out);
}

}  // namespace vantoric::test
