#pragma once
// TPicture: the platform's picture container (one graphic, owned, with its notifications passed on),
// and the platform's picture registry, which maps extensions to graphic classes for loading by
// extension and for the open dialog's filters and preview.

#include "platform/Graphic.h"

#include <QString>

#include <memory>
#include <vector>

namespace vantoric {

struct PictureRegistryEntry {
    QString extension;   // lower case, without the dot
    QString description;
    const TGraphicClass* cls;
};

// Registration order is kept; lookups go from the newest entry to the oldest.
class PictureRegistry {
public:
    static PictureRegistry& Instance();

    void Register(const QString& extension, const QString& description, const TGraphicClass& cls);
    // Removes every entry of the class.
    void Unregister(const TGraphicClass& cls);
    // The newest entry for the extension (case-insensitive, without the dot), or nullptr.
    const PictureRegistryEntry* Find(const QString& extension) const;
    const std::vector<PictureRegistryEntry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<PictureRegistryEntry> entries_;
};

class TPicture {
public:
    using ChangeHandler = std::function<void(TPicture&)>;
    using ProgressHandler = std::function<void(TPicture&, ProgressStage, int percent, const QRect&)>;

    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    virtual ~TPicture() = default;

    TGraphic* Graphic() const { return graphic_.get(); }
    // Takes ownership of graphic (nullptr empties the picture), routes its notifications to the
    // picture's and reports a change.
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    // Gives up the graphic without reporting a change.
    std::unique_ptr<TGraphic> ReleaseGraphic();
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // Loads by extension through the picture registry: "Unknown picture file extension (.%s)" when
    // no class is registered for it. A failed load leaves the picture as it was.
    virtual void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    void SetOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }
    void SetOnProgress(ProgressHandler handler) { onProgress_ = std::move(handler); }

protected:
    // Creates an instance of cls, routes its progress to the picture, loads the file into it and,
    // on success, makes it the picture's graphic.
    void LoadWithClass(const TGraphicClass& cls, const QString& fileName);
    void Changed();
    void ForwardProgress(ProgressStage stage, int percent, const QRect& rect);

private:
    std::unique_ptr<TGraphic> graphic_;
    ChangeHandler onChange_;
    ProgressHandler onProgress_;
};

// The extension of a path without the dot: the part after the last "." of the file name, or empty.
QString FileExtension(const QString& fileName);

}  // namespace vantoric
