#pragma once
// TPictureEx: the picture container the viewer, the batch run and the command line load through.
// Content first, then extension.

#include "platform/Picture.h"

namespace vantoric {

class TPictureEx : public TPicture {
public:
    // 1. A content-checking class that accepts the file loads it (a Photoshop file named .jpg
    //    loads as Photoshop). 2. Otherwise the extension decides through the picture registry.
    // 3. When that reader refuses the content (or the extension names no reader), the class whose
    //    signature the first bytes show loads it (a JPEG named .png loads as JPEG).
    // A failure raises the error of step 2 and leaves the picture's current graphic as it was.
    void LoadFromFile(const QString& fileName) override;
};

}  // namespace vantoric
