#include "graphics/PictureEx.h"

#include "graphics/FormatList.h"

namespace vantoric {

void TPictureEx::LoadFromFile(const QString& fileName)
{
    if (const TGraphicClass* cls = TFileFormatList::Instance().ClassFromContent(fileName))
        LoadWithClass(*cls, fileName);
    else
        TPicture::LoadFromFile(fileName);
}

}  // namespace vantoric
