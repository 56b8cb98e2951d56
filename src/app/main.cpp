// The viewer's process: formats registered, the stored current directory restored, the main window
// run until it closes, the current directory stored.

#include "app/MainForm.h"
#include "app/Setting.h"
#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "platform/Errors.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantoric"));

    vantoric::RegisterFormats();
    vantoric::RestoreCurrentDir();
    QApplication::setApplicationDisplayName(QStringLiteral("Vantoric v1.6"));

    int code = 0;
    {
        vantoric::TMainForm form(QApplication::arguments().mid(1));
        form.showMaximized();
        code = app.exec();
    }
    try {
        vantoric::SaveCurrentDir();
    } catch (const vantoric::Error& e) {
        qWarning("%s", e.what());  // the settings store cannot be written; nothing else is lost
    }
    return code;
}
