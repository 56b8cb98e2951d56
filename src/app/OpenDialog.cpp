/*
 * Shows a file dialog for opening one existing picture, or passes the call to a runner set for the
 * whole process, looked up on each call. The dialog lists the filters from OpenDialogFilters and
 * gains a preview pane as an extra column that follows the highlighted file.
 */
#include "app/OpenDialog.h"

#include "app/FileFilters.h"
#include "app/PictureFileDialog.h"
#include "app/PreviewPane.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

namespace vantoric {

namespace {

std::function<QString(QWidget*)>& Runner()
{
    static std::function<QString(QWidget*)> runner;
    return runner;
}

}  // namespace

QStringList OpenDialogNameFilters()
{
    QStringList filters;
    // Each entry becomes "text (pattern pattern ...)", the form QFileDialog parses;
    // HideNameFilterDetails then shows only the text.
    for (const FileFilter& filter : OpenDialogFilters())
        filters << QStringLiteral("%1 (%2)").arg(filter.text, filter.patterns.join(QLatin1Char(' ')));
    return filters;
}

void SetOpenDialogRunner(std::function<QString(QWidget*)> runner)
{
    Runner() = std::move(runner);
}

QString RunOpenPictureDialog(QWidget* parent)
{
    if (Runner())
        return Runner()(parent);

    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
    // Qt's own dialog is needed because the preview is added to its grid layout below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(OpenDialogNameFilters());
    dialog.setDirectory(QDir::currentPath());
    SetUpPictureFileDialog(dialog);
    dialog.resize(900, 500);

    auto* preview = new TPreviewPane(&dialog);
    // The pane spans every row in a new last column; it is a child of the dialog and is destroyed
    // with it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) { preview->Show(path); });

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

}  // namespace vantoric
