/*
 * Keeps the registry that maps extensions to graphic classes, and the picture container that owns
 * one graphic. Loading by file name finds the newest class registered for the extension, creates a
 * graphic of it and loads into it. Only then does it install the graphic, so a load that throws
 * leaves the old graphic in place. The owned graphic's change and progress notifications are
 * forwarded to the picture's own handlers.
 */
#include "platform/Picture.h"

#include "platform/Errors.h"

#include <QFileInfo>

namespace vantoric {

PictureRegistry& PictureRegistry::Instance()
{
    static PictureRegistry registry;
    return registry;
}

void PictureRegistry::Register(const QString& extension, const QString& description, const TGraphicClass& cls)
{
    // Duplicates are kept. The extension is lower-cased here and in Find, which makes lookups
    // case-insensitive.
    entries_.push_back({extension.toLower(), description, &cls});
}

void PictureRegistry::Unregister(const TGraphicClass& cls)
{
    std::erase_if(entries_, [&](const PictureRegistryEntry& e) { return e.cls == &cls; });
}

const PictureRegistryEntry* PictureRegistry::Find(const QString& extension) const
{
    const QString wanted = extension.toLower();
    // Searching from the back makes a later registration of the same extension win over an earlier
    // one.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->extension == wanted)
            return &*it;
    return nullptr;
}

QString FileExtension(const QString& fileName)
{
    // Taking the file name first keeps a dot in a directory name from counting. "a.tar.gz" gives
    // "gz", and "name." gives an empty extension.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic)
{
    graphic_ = std::move(graphic);
    if (graphic_) {
        // These handlers capture this, so they forward to the picture only while it owns the
        // graphic; ReleaseGraphic clears them.
        graphic_->SetOnChange([this](TGraphic&) { Changed(); });
        graphic_->SetOnProgress([this](TGraphic&, ProgressStage s, int p, const QRect& r) { ForwardProgress(s, p, r); });
    }
    Changed();
}

std::unique_ptr<TGraphic> TPicture::ReleaseGraphic()
{
    if (graphic_) {
        graphic_->SetOnChange({});
        graphic_->SetOnProgress({});
    }
    return std::move(graphic_);
}

void TPicture::LoadFromFile(const QString& fileName)
{
    const QString ext = FileExtension(fileName);
    const PictureRegistryEntry* entry = PictureRegistry::Instance().Find(ext);
    if (!entry)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    LoadWithClass(*entry->cls, fileName);
}

void TPicture::LoadWithClass(const TGraphicClass& cls, const QString& fileName)
{
    std::unique_ptr<TGraphic> graphic = cls.create();
    // Progress is routed before loading so that the load can report it. The change handler is
    // attached only in SetGraphic, after the load has succeeded.
    graphic->SetOnProgress([this](TGraphic&, ProgressStage s, int p, const QRect& r) { ForwardProgress(s, p, r); });
    graphic->LoadFromFile(fileName);  // on failure the new instance is destroyed, the old one kept
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const QString& fileName) const
{
    // With no graphic nothing is written and no file is created.
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

void TPicture::Changed()
{
    if (onChange_)
        onChange_(*this);
}

void TPicture::ForwardProgress(ProgressStage stage, int percent, const QRect& rect)
{
    if (onProgress_)
        onProgress_(*this, stage, percent, rect);
}

}  // namespace vantoric
