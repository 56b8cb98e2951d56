#pragma once
// TPictureEx: the picture container the viewer, the batch run and the command line load through.
// Content first, then extension.

#include "platform/Picture.h"

namespace vantoric {

class TPictureEx : public TPicture {
public:
    // 1. A content-checking class that accepts the file loads it (a Photoshop file named .jpg
    //    loads as Photoshop). 2. Otherwise the extension decides through the picture registry.
    // A failure raises the error and leaves the picture's current graphic as it was.
    void LoadFromFile(const QString& fileName) override;
};

}  // namespace vantoric
