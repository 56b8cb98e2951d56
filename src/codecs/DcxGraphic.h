#pragma once
// TDcxGraphic: multi-page PCX. The file starts with the number 987654321 and a table of up to 1023
// page offsets ending with a 0 entry; each page is a PCX picture that runs from its offset to the
// next page's offset, the last one to the end of the file. Loading reads the page given by
// PageNumber(); writing produces one page.

#include "codecs/PcxGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TDcxGraphic : public TPcxGraphic {
public:
    static constexpr uint32_t kMagic = 987654321;
    static constexpr int kMaxPages = 1023;
    // The written table: 1024 entries, so the first page starts at 4 + 1024 * 4.
    static constexpr uint32_t kFirstPageOffset = 4100;

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Throws EInvalidGraphic "The DCX file header is not valid" for a wrong number, a page past the
    // table or page data of the wrong length; errors in the page's PCX data name DCX.
    void LoadFromStream(QIODevice& stream) override;
    void SaveToStream(QIODevice& stream) const override;

    // The number of pages of the file loaded last (1 before any load).
    int PageCount() const override { return pageCount_; }
    // The number of pages of the DCX file in the stream, from its current position, which is put
    // back afterwards. Throws the header error when the stream holds no DCX file.
    static int CountPages(QIODevice& stream);

private:
    int pageCount_ = 1;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& DcxFormat();

}  // namespace vantoric
