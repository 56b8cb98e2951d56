/*
 * Picks the reader by content check, then by extension, then by signature. Whatever the fallback
 * does, the error shown is the one from the extension's reader.
 */
#include "graphics/PictureEx.h"

#include "graphics/FormatList.h"
#include "platform/Errors.h"

#include <exception>

namespace vantoric {

void TPictureEx::LoadFromFile(const QString& fileName)
{
    const TFileFormatList& formats = TFileFormatList::Instance();
    if (const TGraphicClass* cls = formats.ClassFromContent(fileName)) {
        LoadWithClass(*cls, fileName);
        return;
    }
    try {
        TPicture::LoadFromFile(fileName);
    } catch (const EFileError&) {
        throw;
    } catch (const Error&) {
        // Content beats a wrong extension: another format's reader may know the bytes.
        const PictureRegistryEntry* byExtension = PictureRegistry::Instance().Find(FileExtension(fileName));
        // The class that just refused the file is excluded, so the signature pass offers only
        // other readers.
        const TGraphicClass* other = formats.ClassFromSignature(fileName, byExtension ? byExtension->cls : nullptr);
        if (!other)
            throw;
        // If the signature's reader fails as well, the extension reader's error is raised again,
        // not the second one.
        const std::exception_ptr refused = std::current_exception();
        try {
            LoadWithClass(*other, fileName);
        } catch (const Error&) {
            std::rethrow_exception(refused);
        }
    }
}

}  // namespace vantoric
