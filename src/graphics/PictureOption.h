#pragma once
// Save options: one plain record of every writer's options, the format the options were last set
// for (Kind), the constant default record, the item lists the options dialog offers, and the
// command-line form of each option.
//
// The record is copied by value; its one owned member is the password, which nothing here prints
// (operator<< shows it masked).

#include <QString>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace vantoric {

// Kind: which format's options the record was last set for. The same numbering orders the first
// entries of every save type list.
enum TOptionKind : uint8_t {
    okNone = 0,
    okJpeg = 1,
    okGif = 2,
    okPng = 3,
    okTiff = 4,
    okIcon = 5,
    okCif = 6,
    okAvi = 7,
    okWebp = 8,
    okAvif = 9,
};
constexpr int kOptionKindCount = 10;

struct TPictureOption {
    uint8_t Kind = okNone;
    uint8_t JpegQuality = 80;        // 1 to 100, higher is better quality
    bool JpegProgressive = false;
    bool JpegOptimizeHuffman = false;
    uint8_t GifCompression = 1;      // 1 run-length; the writer takes any other value as LZW
    uint8_t GifDitherMode = 0;       // 0 to 6, GifDitherModeNames
    uint8_t GifColorReduction = 6;   // 1 to 8, GifColorReductionNames()[value - 1]
    int32_t GifReductionBits = 8;    // 3 to 8, palette size of the optimal 2^n method
    bool GifAnimated = false;        // set by the caller, never by the dialog
    bool GifTransparent = true;
    bool GifOptimizePalette = true;
    double PngGamma = 0.5;           // 0.20 to 5.00 in steps of 0.01
    uint8_t PngCompression = 1;      // 0 low, 1 medium, 2 high
    bool PngProgressive = true;
    bool PngTransparent = false;
    uint32_t PngTransparentColor = 0;  // 0x00RRGGBB, meaningful while PngTransparent is set
    bool PngBackground = false;
    uint32_t PngBackgroundColor = 0;   // 0x00RRGGBB, meaningful while PngBackground is set
    uint8_t TiffCompression = 0;     // 0 to 6, TiffCompressionNames
    uint8_t IconRenderMethod = 0;    // 0 crop, 1 stretch, 2 centre
    uint8_t CifAlgorithm = 4;        // 4 to 7, CifAlgorithmNames()[value - 4]
    QString CifPassword;
    bool CifMaskPassword = true;
    bool CifCaseSensitive = false;
    bool AviCompress = false;
    QString AviCodec;                // the encoder of a compressed AVI stream; empty: ask the person
    // The web formats come after every older field, so records of the older formats keep their layout.
    uint8_t WebpQuality = 75;        // 0 to 100: the lossy quality, or the lossless encoder's effort
    bool WebpLossless = false;
    uint8_t AvifQuality = 60;        // 0 to 100, higher is better quality; ignored when lossless
    bool AvifLossless = false;

    bool operator==(const TPictureOption&) const = default;
};

// Every owner starts from a copy of this.
extern const TPictureOption DefaultPictureOption;

// Every field but the password, which shows as "***" when set; for test output and diagnostics.
std::ostream& operator<<(std::ostream& out, const TPictureOption& options);

struct TOptionKindInfo {
    TOptionKind Kind;
    const char* Format;     // "JPEG", "GIF", ...
    const char* Tab;        // caption of the dialog's tab; empty for okNone
};
// Indexed by Kind. Which writer takes which kind is its format's (OptionKindForExtension, convert/Writers.h).
const std::array<TOptionKindInfo, kOptionKindCount>& OptionKinds();

// The dialog's item lists.
const std::vector<QString>& GifDitherModeNames();       // index = GifDitherMode
const std::vector<QString>& GifColorReductionNames();   // index = GifColorReduction - 1
const std::vector<QString>& TiffCompressionNames();     // index = TiffCompression
const std::vector<QString>& CifAlgorithmNames();        // index = CifAlgorithm - 4
const std::vector<QString>& PngCompressionNames();      // index = PngCompression: "Low", "Medium", "High"
constexpr uint8_t kGifOptimalColorReduction = 7;        // "Optimal 2^n color palette"

// The options as command-line settings ("--jpeg-quality 90"). Kind, GifAnimated and the two
// dialog-only fields (CifMaskPassword, AviCompress) have none: the caller sets Kind and
// GifAnimated from what it writes.
struct TOptionField {
    enum TType { Integer, Boolean, Decimal, Color, Choice, Text };
    const char* Name;    // "jpeg-quality"
    TOptionKind Kind;    // the format whose writer takes the field
    TType Type;
    int Min;             // Integer and Choice: the range of values
    int Max;
    const std::vector<QString>* Choices;  // Choice: the names of Min, Min + 1, ... (may be null)
    const char* Help;    // one line for a usage text
};
const std::vector<TOptionField>& PictureOptionFields();
// Looks a field up by its command-line name (without leading dashes); null when there is none.
const TOptionField* FindPictureOptionField(const QString& name);

// Sets one field from its text. Integers are decimal; Booleans 1/0, true/false, yes/no, on/off;
// the gamma a decimal with a point, rounded to 0.01; colours "#RRGGBB", "0xRRGGBB", a decimal
// red * 65536 + green * 256 + blue, or a colour name; choices their number or a name of the list
// (case ignored; a part that only one name contains is enough). Throws Error naming the field and
// its range for an unknown name or a value that is not valid or out of range, and leaves the
// record untouched then.
void SetPictureOption(TPictureOption& options, const QString& name, const QString& value);

}  // namespace vantoric
