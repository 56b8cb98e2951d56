// The main window's Save As, print and wallpaper commands.

#include "app/MainForm.h"

#include "app/AviCodecForm.h"
#include "app/FilePanel.h"
#include "app/Messages.h"
#include "app/OptionForm.h"
#include "app/PrintLayout.h"
#include "app/SaveDialog.h"
#include "codecs/Formats.h"
#include "convert/ConvertFmt.h"
#include "platform/Desktop.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Utils.h"

#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <cmath>

namespace vantoric {

namespace {

// "JPEG images(*.JPG)|*.JPG|..." in the order of the save types.
QString SaveFilter()
{
    // Each type adds two entries, its description with its pattern and then the pattern alone, in
    // SaveTypes order. That order lets the dialog handlers map the filter index back to
    // types[index - 1].
    QStringList parts;
    for (const WriterInfo* w : SaveTypes()) {
        const QString pattern = QStringLiteral("*.") + QLatin1String(w->extension);
        parts << QLatin1String(w->description) + u'(' + pattern + u')' << pattern;
    }
    return parts.join(u'|');
}

// The name an animation target has in the animated save types: "CompuServe (87a, 89a)".
QString TypeName(const char* extension)
{
    // An extension with no writer gives an empty name.
    const WriterInfo* w = WriterOfExtension(QLatin1String(extension));
    return w ? QLatin1String(w->description) : QString();
}

std::function<bool(QPrinter&)>& PrintRunner()
{
    // The runner lives in a function-local static and is empty by default, so RunPrintDialog shows
    // the real dialog unless one has been installed.
    static std::function<bool(QPrinter&)> runner;
    return runner;
}

// The wallpaper values are strings; a missing one reads as empty.
QString DesktopString(const RegistryTree& tree, const QString& name)
{
    // A value that is missing or is not a string reads as empty.
    const RegValue* v = tree.Find(kDesktopKey, name);
    return v && v->type == RegValueType::String ? v->string : QString();
}

void SetDesktopString(RegistryTree& tree, const QString& name, const QString& value)
{
    tree.Set(kDesktopKey, name, RegValue::String(value));
}

}  // namespace

// The picture is fitted inside the page with its aspect ratio kept, then centred.
QRect PrintRect(QSize picture, QSize page)
{
    const int w = picture.width(), h = picture.height();
    const int pw = page.width(), ph = page.height();
    float scale;
    // Cross-multiplying in 64 bits compares the aspect ratios without dividing and without int
    // overflow. With a 400x300 picture on a 1000x1000 page, 300000 > 400000 is false, so scale =
    // 2.5, giving 1000x750 at (0, 125).
    if (int64_t(h) * pw > int64_t(w) * ph)
        scale = float(ph) / float(h);
    else if (w > 0)
        scale = float(pw) / float(w);
    else
        return {};
    const int printedW = int(std::trunc(double(w) * double(scale)));
    const int printedH = int(std::trunc(double(h) * double(scale)));
    // Integer halving centres the picture; an odd leftover pixel goes to the right or bottom
    // margin.
    return {(pw - printedW) / 2, (ph - printedH) / 2, printedW, printedH};
}

bool RunPrintDialog(QPrinter& printer, QWidget* parent)
{
    // An installed runner stands in for the dialog, and its result is taken as accepted or
    // cancelled.
    if (PrintRunner())
        return PrintRunner()(printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Passing an empty function brings the real dialog back.
void SetPrintDialogRunner(std::function<bool(QPrinter&)> runner)
{
    PrintRunner() = std::move(runner);
}

void TMainForm::FileSaveAsActionExecute(int tag)
{
    TSaveDialog dialog(this, tag);
    // Tag 1 saves the animation: PictureKind 2 offers AVI only, 3 offers GIF then AVI, and 4
    // offers GIF only. Any other kind gets no filter set here.
    if (tag == 1) {
        switch (PictureKind) {
        case 2:
            dialog.SetFilter(TypeName("AVI") + QStringLiteral("(*.AVI)|*.AVI"));
            dialog.SetDefaultExt(QStringLiteral("AVI"));
            break;
        case 3:
            dialog.SetFilter(TypeName("GIF") + QStringLiteral("(*.GIF)|*.GIF|") + TypeName("AVI") + QStringLiteral("(*.AVI)|*.AVI"));
            dialog.SetDefaultExt(QStringLiteral("GIF"));
            break;
        case 4:
            dialog.SetFilter(TypeName("GIF") + QStringLiteral("(*.GIF)|*.GIF"));
            dialog.SetDefaultExt(QStringLiteral("GIF"));
            break;
        }
    } else {
        dialog.SetFilter(SaveFilter());
        dialog.SetDefaultExt(QStringLiteral("JPG"));
    }
    // The dialog opens in the current file's folder with its base name filled in.
    if (!FileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(FileName).absolutePath());
        dialog.selectFile(BaseName(FileName));
    }
    dialog.OptionButton()->setEnabled(true);
    connect(&dialog, &TSaveDialog::TypeChanged, this, &TMainForm::SaveDialogTypeChange);
    connect(&dialog, &TSaveDialog::OptionClicked, this, &TMainForm::SaveDialogOptionClick);
    if (!RunSaveDialog(dialog))
        return;

    const QString target = dialog.ChosenFile();
    try {
        // The last argument asks SaveGraphic to write the animation when tag is 1. A false result
        // and an exception are both reported as a failure.
        if (SaveGraphic(Picture.Graphic(), target, SaveOptions, FileName, GetBackgroundColor(), tag == 1))
            ShowMessage(this, QMessageBox::Information, QStringLiteral("System Information"),
                        QStringLiteral("File saved successfully"));
        else  // nothing was written (a container whose source file is gone): not a success
            ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Cannot save file"));
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Cannot save file") + u'\n' + QString::fromUtf8(e.what()));
    }
    // The file list is refreshed after a save attempt whether it succeeded or failed, but not when
    // the dialog was cancelled.
    RefreshFileList();
}

bool TMainForm::ChooseAviCodec(QString& codec)
{
    // codec is an in-out value that starts from the last accepted choice; only an accepted dialog
    // stores the new choice in aviCodec_.
    codec = aviCodec_;
    if (!RunAviCodecDialog(this, codec))
        return false;
    aviCodec_ = codec;
    return true;
}

void TMainForm::SaveDialogTypeChange(TSaveDialog* dialog)
{
    // The filter index counts from 1, as the types[index - 1] lookups below show.
    const int index = dialog->FilterIndex();
    if (dialog->Tag() == 1) {
        dialog->OptionButton()->setEnabled(true);
        if (PictureKind == 2)
            dialog->SetDefaultExt(QStringLiteral("AVI"));
        else if (PictureKind == 3)
            dialog->SetDefaultExt(index == 1 ? QStringLiteral("GIF") : QStringLiteral("AVI"));
        else if (PictureKind == 4)
            dialog->SetDefaultExt(QStringLiteral("GIF"));
        return;
    }
    // The types whose writers take options come first, numbered as their option kinds.
    const std::vector<const WriterInfo*> types = SaveTypes();
    // The Options button is enabled only for an in-range type whose writer takes options; an
    // out-of-range index disables it and leaves the default extension as it was.
    dialog->OptionButton()->setEnabled(index >= 1 && index <= int(types.size()) && types[size_t(index - 1)]->optionKind != okNone);
    if (index >= 1 && index <= int(types.size()))
        dialog->SetDefaultExt(QLatin1String(types[size_t(index - 1)]->extension));
}

void TMainForm::SaveDialogOptionClick(TSaveDialog* dialog)
{
    const int index = dialog->FilterIndex();
    if (dialog->Tag() == 0) {
        // The first types are numbered as their option kinds; the web formats come later in the list.
        const std::vector<const WriterInfo*> types = SaveTypes();
        // An index beyond the listed types is used as the option kind itself.
        SaveOptions.Kind = index >= 1 && index <= int(types.size()) ? uint8_t(types[size_t(index - 1)]->optionKind)
                                                                    : uint8_t(index);
    }
    else if (PictureKind == 2)
        SaveOptions.Kind = okAvi;
    else if (PictureKind == 3)
        SaveOptions.Kind = index == 1 ? okGif : okAvi;
    else if (PictureKind == 4)
        SaveOptions.Kind = okGif;
    // The animated GIF options appear only when saving an animation as GIF.
    SaveOptions.GifAnimated = SaveOptions.Kind == okGif && dialog->Tag() == 1;
    // The form edits SaveOptions, which the later SaveGraphic call uses.
    TOptionForm form(dialog, SaveOptions);
    form.exec();
}

QPrinter& TMainForm::Printer()
{
    // The printer is created on first use and kept, so print-setup choices carry over to later
    // prints.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void TMainForm::FilePrintActionExecute()
{
    const TGraphic* graphic = Picture.Graphic();
    if (!graphic)
        return;
    QPrinter& printer = Printer();
    if (!RunPrintDialog(printer, this))
        return;
    const QRect target = PrintRect(QSize(graphic->Width(), graphic->Height()), QSize(printer.width(), printer.height()));
    // A null rect means there is nothing to print, so no print job is started.
    if (target.isNull())
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Cannot start printing"));
        return;
    }
    graphic->Draw(painter, target);
    painter.end();
}

void TMainForm::FilePrintSetupActionExecute()
{
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
}

void TMainForm::ToolWallPaperActionExecute(int tag)
{
    // The wallpaper is written to the same file every time, replacing the previous one.
    const QString path = WindowsDirectory() + QStringLiteral("/PL_WallPaper.BMP");
    bool saved = false;
    try {
        saved = SaveGraphic(Picture.Graphic(), path, SaveOptions, FileName, 0, false);
    } catch (const std::exception&) {
        LogCurrentException("Cannot save the wallpaper");
    }
    // A false result and an exception both end here with one message; the exception has also been
    // logged.
    if (!saved) {
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Cannot convert file format"));
        return;
    }
    EnsureDesktopKey();
    RegistryStore::User().Update([&](RegistryTree& tree) {
        if (!tree.HasKey(kDesktopKey))
            return;
        // The wallpaper from before the first change is the one Restore brings back.
        if (DesktopString(tree, QStringLiteral("WallPaper")) != path) {
            SetDesktopString(tree, QStringLiteral("PrevWallpaper"), DesktopString(tree, QStringLiteral("WallPaper")));
            SetDesktopString(tree, QStringLiteral("PrevTileWallPaper"), DesktopString(tree, QStringLiteral("TileWallPaper")));
            SetDesktopString(tree, QStringLiteral("PrevWallPaperStyle"), DesktopString(tree, QStringLiteral("WallPaperStyle")));
            SetDesktopString(tree, QStringLiteral("WallPaper"), path);
        }
        // Tag 1 sets TileWallPaper to 1, tag 2 sets WallPaperStyle to 2, and any other tag sets
        // both to 0.
        SetDesktopString(tree, QStringLiteral("TileWallPaper"), tag == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        SetDesktopString(tree, QStringLiteral("WallPaperStyle"), tag == 2 ? QStringLiteral("2") : QStringLiteral("0"));
    });
    ReloadDesktopWallpaper();
}

void TMainForm::ToolWallPaperRestoreActionExecute()
{
    RegistryStore::User().Update([](RegistryTree& tree) {
        if (!tree.HasKey(kDesktopKey))
            return;
        // The values saved by ToolWallPaperActionExecute are copied back, and the desktop is then
        // told to reload.
        SetDesktopString(tree, QStringLiteral("Wallpaper"), DesktopString(tree, QStringLiteral("PrevWallPaper")));
        SetDesktopString(tree, QStringLiteral("TileWallPaper"), DesktopString(tree, QStringLiteral("PrevTileWallPaper")));
        SetDesktopString(tree, QStringLiteral("WallPaperStyle"), DesktopString(tree, QStringLiteral("PrevWallPaperStyle")));
    });
    ReloadDesktopWallpaper();
}

}  // namespace vantoric
