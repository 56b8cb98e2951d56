/*
 * Keeps a single registry of file extensions and of the graphic classes that read them. Each
 * extension entry points at one class, and each class entry counts the extensions that point at
 * it. A class entry is erased once its count drops to zero. AddFormat also registers every
 * extension with PictureRegistry, while Release and Clear unregister classes from it. Content
 * detection goes through the class entries in the order they were added and returns the first that
 * accepts the stream, rewinding the stream after each test.
 */
#include "graphics/FormatList.h"

#include "platform/Errors.h"
#include "platform/Picture.h"

#include <QFile>

namespace vantoric {

// A function-local static, built on the first call.
TFileFormatList& TFileFormatList::Instance()
{
    static TFileFormatList list;
    return list;
}

int TFileFormatList::IndexOfExtension(const QString& extension) const
{
    // A case-insensitive linear search: "jpg" finds "JPG".
    for (size_t i = 0; i < extensions_.size(); ++i)
        if (extensions_[i].extension.compare(extension, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int TFileFormatList::IndexOfClass(const TGraphicClass& cls) const
{
    for (size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i].cls == &cls)
            return int(i);
    return -1;
}

// Creates a class entry with count 0 when the class is new. A non-empty description overwrites the
// stored one, and the count then goes up by one. The previous class of the entry is not unlinked
// here; the caller does that.
void TFileFormatList::LinkClass(TExtensionEntry& entry, const QString& classDescription, const TGraphicClass& cls)
{
    int index = IndexOfClass(cls);
    if (index < 0) {
        classes_.push_back({&cls, {}, 0});
        index = int(classes_.size()) - 1;
    }
    TClassEntry& c = classes_[size_t(index)];
    if (!classDescription.isEmpty())
        c.description = classDescription;
    ++c.count;
    entry.cls = &cls;
}

void TFileFormatList::AddFormat(const QString& extension, const QString& classDescription,
                                const QString& extensionDescription, uint8_t kindFlags, bool replace,
                                const TGraphicClass& cls)
{
    // An empty extension is ignored without an error.
    if (extension.isEmpty())
        return;
    const int index = IndexOfExtension(extension);
    if (index < 0) {
        // Linked before it is pushed, because the vector stores a copy.
        TExtensionEntry entry{extension, extensionDescription, kindFlags, nullptr};
        LinkClass(entry, classDescription, cls);
        extensions_.push_back(entry);
    } else {
        // A second registration is an error unless replace is set.
        if (!replace)
            throw Error(QStringLiteral("Attempt to register %1 twice.").arg(extension));
        TExtensionEntry& entry = extensions_[size_t(index)];
        const TGraphicClass* old = entry.cls;
        // When the same class registers the extension again, the entry keeps its old description
        // and flags.
        if (old != &cls) {
            LinkClass(entry, classDescription, cls);
            // Looked up only after LinkClass, because LinkClass may have pushed a new class entry.
            // Example: the old class had one extension, its count falls to 0, and its entry is
            // erased.
            const int oldIndex = IndexOfClass(*old);
            if (oldIndex >= 0 && --classes_[size_t(oldIndex)].count <= 0)
                classes_.erase(classes_.begin() + oldIndex);
        }
    }
    const int classIndex = IndexOfClass(cls);
    // The extension's own description wins; otherwise the class's is used. LinkClass has made sure
    // the class entry exists.
    const QString description = !extensionDescription.isEmpty() ? extensionDescription
                                                                 : classes_[size_t(classIndex)].description;
    PictureRegistry::Instance().Register(extension, description, cls);
}

// Erases the class entry whatever its count, and unregisters the class from PictureRegistry even
// when it has no entry here.
void TFileFormatList::Release(const TGraphicClass& cls)
{
    const int index = IndexOfClass(cls);
    if (index >= 0)
        classes_.erase(classes_.begin() + index);
    PictureRegistry::Instance().Unregister(cls);
}

void TFileFormatList::RemoveFormat(const QString& extension, const TGraphicClass& cls)
{
    // An empty extension removes every extension of the class, and then the class itself.
    if (extension.isEmpty()) {
        std::erase_if(extensions_, [&](const TExtensionEntry& e) { return e.cls == &cls; });
        Release(cls);
        return;
    }
    const int index = IndexOfExtension(extension);
    if (index < 0)
        return;
    // Kept before the erase, because the entry goes away with it.
    const TGraphicClass* owner = extensions_[size_t(index)].cls;
    extensions_.erase(extensions_.begin() + index);
    const int classIndex = IndexOfClass(*owner);
    // When the class's last extension is gone, Release drops it and unregisters it.
    if (classIndex >= 0 && --classes_[size_t(classIndex)].count <= 0)
        Release(*owner);
}

const TGraphicClass* TFileFormatList::ClassFromContent(const QString& fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return ClassFromContent(file);
}

const TGraphicClass* TFileFormatList::ClassFromContent(QIODevice& stream) const
{
    // Each test is followed by a rewind to the start, so every class reads the same bytes; the
    // first class in registration order that accepts wins.
    const qint64 start = stream.pos();
    for (const TClassEntry& c : classes_) {
        if (!c.cls->acceptsContent)
            continue;
        const bool accepted = c.cls->acceptsContent(stream);
        stream.seek(start);
        if (accepted)
            return c.cls;
    }
    return nullptr;
}

void TFileFormatList::SetSignatureTest(const TGraphicClass& cls, SignatureTest test)
{
    const int index = IndexOfClass(cls);
    if (index >= 0)
        classes_[size_t(index)].signature = test;
}

const TGraphicClass* TFileFormatList::ClassFromSignature(const QString& fileName, const TGraphicClass* refused) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return ClassFromSignature(file, refused);
}

const TGraphicClass* TFileFormatList::ClassFromSignature(QIODevice& stream, const TGraphicClass* refused) const
{
    const qint64 start = stream.pos();
    // peek reads the first kSignatureBytes without moving the position. The signature test runs
    // first, and the content test only when the signature does not accept.
    const QByteArray head = stream.peek(kSignatureBytes);
    for (const TClassEntry& c : classes_) {
        // The refused class is never returned, even when it would accept.
        if (c.cls == refused)
            continue;
        bool accepted = c.signature && c.signature(head);
        if (!accepted && c.cls->acceptsContent) {
            accepted = c.cls->acceptsContent(stream);
            stream.seek(start);
        }
        if (accepted)
            return c.cls;
    }
    return nullptr;
}

QString TFileFormatList::DescriptionOf(const TExtensionEntry& entry) const
{
    if (!entry.description.isEmpty())
        return entry.description;
    // Falls back to the class's description, or to an empty string when the class has no entry.
    const int index = IndexOfClass(*entry.cls);
    return index >= 0 ? classes_[size_t(index)].description : QString();
}

void TFileFormatList::Clear()
{
    // Every class is unregistered before both lists are emptied.
    for (const TClassEntry& c : classes_)
        PictureRegistry::Instance().Unregister(*c.cls);
    classes_.clear();
    extensions_.clear();
}

}  // namespace vantoric
