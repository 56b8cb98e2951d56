#pragma once
// The format table: which extensions the program reads and which graphic class reads each, filled
// once at start (RegisterFormats) and read from then on.

#include "platform/Graphic.h"

#include <QString>

#include <cstdint>
#include <vector>

class QByteArray;
class QIODevice;

namespace vantoric {

// A test of a file's first bytes (up to kSignatureBytes; fewer when the file is shorter) for a format
// that is not claimed by content: whether they begin as that format's files do.
using SignatureTest = bool (*)(const QByteArray& head);
inline constexpr int kSignatureBytes = 64;

struct TClassEntry {
    const TGraphicClass* cls;
    QString description;
    int count = 0;   // extensions that name the class
    SignatureTest signature = nullptr;
};

struct TExtensionEntry {
    QString extension;     // without the dot, as registered
    QString description;   // may be empty
    uint8_t kindFlags = 0; // kept with the entry, read by nothing
    const TGraphicClass* cls;
};

class TFileFormatList {
public:
    // The process-wide table.
    static TFileFormatList& Instance();

    // Adds one row and enters it in the picture registry. Does nothing for an empty extension; a
    // second registration of an extension without `replace` fails with "Attempt to register %s twice.".
    void AddFormat(const QString& extension, const QString& classDescription, const QString& extensionDescription,
                   uint8_t kindFlags, bool replace, const TGraphicClass& cls);
    // With an extension: removes that row (and the class when it was its last one). With an empty
    // extension: removes every row of the class. Unknown extensions are ignored.
    void RemoveFormat(const QString& extension, const TGraphicClass& cls);

    int IndexOfExtension(const QString& extension) const;
    int IndexOfClass(const TGraphicClass& cls) const;

    // The first content-checking class, in class-list order, that accepts the data; nullptr if none.
    // Throws EFileError when the file cannot be opened.
    const TGraphicClass* ClassFromContent(const QString& fileName) const;
    const TGraphicClass* ClassFromContent(QIODevice& stream) const;

    // Gives a registered class its signature test (nothing for a class not in the table).
    void SetSignatureTest(const TGraphicClass& cls, SignatureTest test);
    // The first class, in class-list order and other than `refused`, whose signature test or content
    // check accepts the data; nullptr if none. For a file whose extension's reader refused it.
    // Throws EFileError when the file cannot be opened.
    const TGraphicClass* ClassFromSignature(const QString& fileName, const TGraphicClass* refused) const;
    const TGraphicClass* ClassFromSignature(QIODevice& stream, const TGraphicClass* refused) const;

    const std::vector<TClassEntry>& Classes() const { return classes_; }
    const std::vector<TExtensionEntry>& Extensions() const { return extensions_; }
    // The description of an extension's row: its own, else its class's.
    QString DescriptionOf(const TExtensionEntry& entry) const;
    void Clear();

private:
    void LinkClass(TExtensionEntry& entry, const QString& classDescription, const TGraphicClass& cls);
    void Release(const TGraphicClass& cls);

    std::vector<TClassEntry> classes_;
    std::vector<TExtensionEntry> extensions_;
};

}  // namespace vantoric
