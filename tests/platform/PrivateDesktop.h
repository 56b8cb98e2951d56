#pragma once
// A desktop of the test's own: the XDG configuration and data folders point into a temporary folder
// for the object's lifetime, so associations are made, and read by the desktop tools, there and never
// on the real desktop. The system's MIME database (/usr/share) stays visible after the private system
// folder unless the test asks for a private one only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace vantoric::test {

class PrivateDesktop {
public:
    explicit PrivateDesktop(bool withSystemMimeDatabase = true)
    {
        const QString root = dir_.path();
        Set("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
        Set("XDG_CONFIG_DIRS", root + QStringLiteral("/xdg"));
        Set("XDG_DATA_HOME", root + QStringLiteral("/data"));
        Set("XDG_DATA_DIRS", root + QStringLiteral("/system") +
                                 (withSystemMimeDatabase ? QStringLiteral(":/usr/share") : QString()));
        // xdg-utils reads mimeapps.list itself only on a desktop it has no tool of its own for.
        Set("XDG_CURRENT_DESKTOP", QStringLiteral("X-Generic"));
        for (const char* name : {"DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG"})
            Set(name, {});
        Set("PATH", root + QStringLiteral("/bin:") + qEnvironmentVariable("PATH"));
        for (const char* sub : {"config", "xdg", "data/applications", "system/applications", "bin"})
            QDir().mkpath(root + u'/' + QLatin1String(sub));
    }
    ~PrivateDesktop()
    {
        for (const auto& [name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // root + "/" + relative
    QString Path(const QString& relative) const { return dir_.path() + u'/' + relative; }

    void Write(const QString& relative, const QByteArray& data, bool executable = false) const
    {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(data);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
    QByteArray Read(const QString& relative) const
    {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A program the desktop tools can find, and an installed application that starts it.
    QString FakeProgram(const QString& name) const
    {
        Write(QStringLiteral("bin/") + name, "#!/bin/sh\nexit 0\n", true);
        return Path(QStringLiteral("bin/") + name);
    }
    void InstallApplication(const QString& desktopId) const
    {
        Write(QStringLiteral("system/applications/") + desktopId,
              "[Desktop Entry]\nType=Application\nName=Other\nExec=" + FakeProgram(QStringLiteral("other")).toUtf8() +
                  " %F\n");
    }

private:
    void Set(const char* name, const QString& value)
    {
        if (!saved_.contains(name))
            saved_[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }

    QTemporaryDir dir_;
    std::map<QByteArray, QByteArray> saved_;  // a null value: the variable was not set
};

}  // namespace vantoric::test
