#pragma once
// An X server of the test's own (Xvfb) on a free display, which DISPLAY names while it lives (it names
// the one before again when it goes).

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>

namespace vantoric::test {

class XvfbDisplay {
public:
    // Starts Xvfb with one screen of the given geometry ("64x48x24"). Ok() is false when Xvfb is not
    // installed or did not take a connection within five seconds.
    explicit XvfbDisplay(const QString& screen);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool Ok() const { return ok_; }
    QString Name() const { return name_; }  // ":N"
    // The root window as ImageMagick's import grabs it.
    QImage Root() const;

private:
    QProcess server_;
    QString name_;
    bool ok_ = false;
    const bool hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
    const QByteArray previousDisplay_ = qgetenv("DISPLAY");
};

}  // namespace vantoric::test
