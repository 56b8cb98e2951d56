/*
 * Default behaviour behind every format class. Setters and stream operations that a subclass does
 * not override throw EInvalidGraphicOperation naming the class. Assignment fails with
 * EConvertError unless the source's AssignTo handles the target. File load and save go through the
 * stream methods, and the change and progress notices reach the handlers only when they are set.
 */
#include "platform/Graphic.h"

#include "platform/Errors.h"
#include "platform/SaveFile.h"

#include <QFile>


namespace vantoric {

void TGraphic::Assign(const TGraphic* source)
{
    // A null source has no AssignTo to call, so it always raises with "nil" as the source name;
    // AssignError never returns.
    if (!source)
        AssignError(nullptr);
    source->AssignTo(*this);
}

void TGraphic::AssignTo(TGraphic& target) const
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(ClassName(), target.ClassName()));
}

void TGraphic::AssignError(const TGraphic* source) const
{
    const QString sourceName = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(sourceName, ClassName()));
}

void TGraphic::NotSupported(const char* operation) const
{
    throw EInvalidGraphicOperation(
        QStringLiteral("%1 does not support %2").arg(ClassName(), QString::fromLatin1(operation)));
}

void TGraphic::SetTransparent(bool) { NotSupported("SetTransparent"); }
void TGraphic::SetWidth(int) { NotSupported("SetWidth"); }
void TGraphic::SetHeight(int) { NotSupported("SetHeight"); }
void TGraphic::SetFrameIndex(int index)
{
    // Frame 0 always exists, so selecting it is accepted and changes nothing.
    if (index != 0)
        NotSupported("SetFrameIndex");
}
void TGraphic::LoadFromStream(QIODevice&) { NotSupported("LoadFromStream"); }
void TGraphic::SaveToStream(QIODevice&) const { NotSupported("SaveToStream"); }

void TGraphic::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    // The message joins the file name with Qt's reason for the failed open.
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

void TGraphic::SaveToFile(const QString& fileName) const
{
    WriteFileReplacing(fileName, [this](QIODevice& file) { SaveToStream(file); });
}

void TGraphic::Changed()
{
    if (onChange_)
        onChange_(*this);
}

void TGraphic::Progress(ProgressStage stage, int percent, const QRect& rect)
{
    if (onProgress_)
        onProgress_(*this, stage, percent, rect);
}

}  // namespace vantoric
