/*
 * Holds the option kind table, the dialog's name lists and the command-line definitions of the
 * save options, and parses option text into a TPictureOption. Each FieldDef pairs a public
 * TOptionField with a setter lambda. PictureOptionFields copies those infos in the same order, so
 * a definition's index is also the public field's index. SetPictureOption finds the definition by
 * name, parses the text according to the field's type and checks the range before it calls the
 * setter, so a failing call leaves the record unchanged. Every table is a function-local static
 * built on its first call.
 */
#include "graphics/PictureOption.h"

#include "platform/Errors.h"

#include <QColor>

#include <cmath>
#include <ostream>

namespace vantoric {

// Takes every member's default from the initialisers in TPictureOption.
const TPictureOption DefaultPictureOption{};

const std::array<TOptionKindInfo, kOptionKindCount>& OptionKinds()
{
    // The rows are listed in enum order, so kinds[Kind] is that kind's row. A new kind needs
    // kOptionKindCount raised and a row added at its index.
    static const std::array<TOptionKindInfo, kOptionKindCount> kinds{{
        {okNone, "none", ""},
        {okJpeg, "JPEG", "JPEG"},
        {okGif, "GIF", "GIF"},
        {okPng, "PNG", "PNG"},
        {okTiff, "TIFF", "TIF"},
        {okIcon, "Windows icon", "Icon"},
        {okCif, "encrypted image file", "CIF"},
        {okAvi, "AVI", "AVI"},
        {okWebp, "WebP", "WebP"},
        {okAvif, "AVIF", "AVIF"},
    }};
    return kinds;
}

const std::vector<QString>& GifDitherModeNames()
{
    // The order matters: the index is the stored GifDitherMode, 0 to 6, which matches the
    // gif-dither range, so "Burkes" is 6.
    static const std::vector<QString> names{
        QStringLiteral("Nearest color"),
        QStringLiteral("Floyd Steinberg dithering"),
        QStringLiteral("Stucki dithering"),
        QStringLiteral("Sierra dithering"),
        QStringLiteral("Jarvis, Judice & Ninke dithering"),
        QStringLiteral("Stevenson & Arche dithering"),
        QStringLiteral("Burkes dithering"),
    };
    return names;
}

const std::vector<QString>& GifColorReductionNames()
{
    // Stored values start at 1. GifColorReduction 7 is index 6, "Optimal 2^n color palette", the
    // value kGifOptimalColorReduction names.
    static const std::vector<QString> names{
        QStringLiteral("Windows 20 color system palette"),
        QStringLiteral("Windows 256 color halftone palette"),
        QStringLiteral("Windows 4 grayscale colors"),
        QStringLiteral("Black/White monochrome palette"),
        QStringLiteral("Uniform 256 shade grayscale palette"),
        QStringLiteral("Netscape 216 color palette"),
        QStringLiteral("Optimal 2^n color palette"),
        QStringLiteral("Optimal 256 color windows palette"),
    };
    return names;
}

const std::vector<QString>& TiffCompressionNames()
{
    // Seven entries, for TiffCompression 0 to 6.
    static const std::vector<QString> names{
        QStringLiteral("Uncompressed"), QStringLiteral("Packbits"), QStringLiteral("Group3.1"),
        QStringLiteral("Group3.2"),     QStringLiteral("Group4"),   QStringLiteral("ZLib"),
        QStringLiteral("JPEG"),
    };
    return names;
}

const std::vector<QString>& CifAlgorithmNames()
{
    // The index is CifAlgorithm minus 4, so value 4 is Blowfish and 7 is Rijndael. The
    // cif-algorithm field's Min of 4 supplies that offset when a name is parsed.
    static const std::vector<QString> names{
        QStringLiteral("448-bit Blowfish"),
        QStringLiteral("256-bit Twofish"),
        QStringLiteral("128-bit Cast128"),
        QStringLiteral("256-bit Rijndael"),
    };
    return names;
}

const std::vector<QString>& PngCompressionNames()
{
    // Index 0, 1 and 2 match the png-compression range.
    static const std::vector<QString> names{QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    return names;
}

std::ostream& operator<<(std::ostream& out, const TPictureOption& o)
{
    // Bytes print as numbers, never as characters.
    auto n = [](unsigned v) { return v; };
    // n widens the uint8_t fields to unsigned, so a quality of 80 prints as 80 rather than the
    // character 'P'. The bool fields print as 1 or 0. For the password only emptiness shows;
    // AviCodec prints as its std::string form.
    out << "{Kind=" << n(o.Kind) << " JpegQuality=" << n(o.JpegQuality) << " JpegProgressive=" << o.JpegProgressive
        << " JpegOptimizeHuffman=" << o.JpegOptimizeHuffman << " GifCompression=" << n(o.GifCompression)
        << " GifDitherMode=" << n(o.GifDitherMode) << " GifColorReduction=" << n(o.GifColorReduction)
        << " GifReductionBits=" << o.GifReductionBits << " GifAnimated=" << o.GifAnimated
        << " GifTransparent=" << o.GifTransparent << " GifOptimizePalette=" << o.GifOptimizePalette
        << " PngGamma=" << o.PngGamma << " PngCompression=" << n(o.PngCompression)
        << " PngProgressive=" << o.PngProgressive << " PngTransparent=" << o.PngTransparent
        << " PngTransparentColor=" << o.PngTransparentColor << " PngBackground=" << o.PngBackground
        << " PngBackgroundColor=" << o.PngBackgroundColor << " TiffCompression=" << n(o.TiffCompression)
        << " IconRenderMethod=" << n(o.IconRenderMethod) << " CifAlgorithm=" << n(o.CifAlgorithm)
        << " CifPassword=" << (o.CifPassword.isEmpty() ? "\"\"" : "***") << " CifMaskPassword=" << o.CifMaskPassword
        << " CifCaseSensitive=" << o.CifCaseSensitive << " AviCompress=" << o.AviCompress
        << " AviCodec=" << o.AviCodec.toStdString() << " WebpQuality=" << n(o.WebpQuality)
        << " WebpLossless=" << o.WebpLossless << " AvifQuality=" << n(o.AvifQuality) << " AvifLossless=" << o.AvifLossless
        << "}";
    return out;
}

namespace {

// A parsed value: the integer form for Integer, Boolean, Color and Choice fields, the decimal for
// Decimal fields, the text for Text fields.
struct Value {
    // Colours arrive here already packed as 0xRRGGBB, and the setter narrows them to uint32_t.
    int64_t integer = 0;
    double decimal = 0;
    QString text;
};
using Setter = void (*)(TPictureOption&, const Value&);

// One row per command-line option. set receives a value that has already been parsed and
// range-checked, and narrows it to the member's type.
struct FieldDef {
    TOptionField info;
    Setter set;
};

const std::vector<QString>& GifCompressionChoices()
{
    // A single entry, so the list lines up with gif-compression's range of 1 to 1: "RLE" parses to
    // 1 + 0 = 1.
    static const std::vector<QString> names{QStringLiteral("RLE")};
    return names;
}

const std::vector<QString>& IconRenderChoices()
{
    // Lower-case names indexed by IconRenderMethod 0 to 2; matching ignores case, so "Stretch"
    // gives 1.
    static const std::vector<QString> names{QStringLiteral("crop"), QStringLiteral("stretch"), QStringLiteral("center")};
    return names;
}

const std::vector<FieldDef>& FieldDefs()
{
    using F = TOptionField;
    // This order is the order of PictureOptionFields and of any usage text built from it. Decimal
    // bounds are in hundredths: png-gamma's 20 to 500 means 0.20 to 5.00. The setters narrow with
    // plain casts; they can do so only because SetPictureOption checks Min and Max first.
    static const std::vector<FieldDef> defs{
        {{"jpeg-quality", okJpeg, F::Integer, 1, 100, nullptr, "JPEG quality, 1 to 100 (80)"},
         [](TPictureOption& o, const Value& v) { o.JpegQuality = uint8_t(v.integer); }},
        {{"jpeg-progressive", okJpeg, F::Boolean, 0, 1, nullptr, "write progressive JPEG (0)"},
         [](TPictureOption& o, const Value& v) { o.JpegProgressive = v.integer != 0; }},
        {{"jpeg-optimize-huffman", okJpeg, F::Boolean, 0, 1, nullptr, "optimise the Huffman tables (0)"},
         [](TPictureOption& o, const Value& v) { o.JpegOptimizeHuffman = v.integer != 0; }},
        {{"gif-compression", okGif, F::Choice, 1, 1, &GifCompressionChoices(), "GIF compression: 1 RLE (1)"},
         [](TPictureOption& o, const Value& v) { o.GifCompression = uint8_t(v.integer); }},
        {{"gif-dither", okGif, F::Choice, 0, 6, &GifDitherModeNames(), "dithering when colours are reduced, 0 to 6 (0)"},
         [](TPictureOption& o, const Value& v) { o.GifDitherMode = uint8_t(v.integer); }},
        {{"gif-color-reduction", okGif, F::Choice, 1, 8, &GifColorReductionNames(), "colour reduction, 1 to 8 (6)"},
         [](TPictureOption& o, const Value& v) { o.GifColorReduction = uint8_t(v.integer); }},
        {{"gif-reduction-bits", okGif, F::Integer, 3, 8, nullptr, "palette bits of the optimal 2^n palette, 3 to 8 (8)"},
         [](TPictureOption& o, const Value& v) { o.GifReductionBits = int32_t(v.integer); }},
        {{"gif-transparent", okGif, F::Boolean, 0, 1, nullptr, "animated GIF: frames after the first transparent (1)"},
         [](TPictureOption& o, const Value& v) { o.GifTransparent = v.integer != 0; }},
        {{"gif-optimize-palette", okGif, F::Boolean, 0, 1, nullptr, "animated GIF: optimise the colour map (1)"},
         [](TPictureOption& o, const Value& v) { o.GifOptimizePalette = v.integer != 0; }},
        {{"png-gamma", okPng, F::Decimal, 20, 500, nullptr, "PNG gamma, 0.2 to 5 (0.5)"},
         [](TPictureOption& o, const Value& v) { o.PngGamma = v.decimal; }},
        {{"png-compression", okPng, F::Choice, 0, 2, &PngCompressionNames(), "PNG compression: 0 low, 1 medium, 2 high (1)"},
         [](TPictureOption& o, const Value& v) { o.PngCompression = uint8_t(v.integer); }},
        {{"png-progressive", okPng, F::Boolean, 0, 1, nullptr, "write interlaced PNG (1)"},
         [](TPictureOption& o, const Value& v) { o.PngProgressive = v.integer != 0; }},
        {{"png-transparent", okPng, F::Boolean, 0, 1, nullptr, "write a transparent colour (0)"},
         [](TPictureOption& o, const Value& v) { o.PngTransparent = v.integer != 0; }},
        {{"png-transparent-color", okPng, F::Color, 0, 0xFFFFFF, nullptr, "the transparent colour, #RRGGBB (#000000)"},
         [](TPictureOption& o, const Value& v) { o.PngTransparentColor = uint32_t(v.integer); }},
        {{"png-background", okPng, F::Boolean, 0, 1, nullptr, "write a background colour (0)"},
         [](TPictureOption& o, const Value& v) { o.PngBackground = v.integer != 0; }},
        {{"png-background-color", okPng, F::Color, 0, 0xFFFFFF, nullptr, "the background colour, #RRGGBB (#000000)"},
         [](TPictureOption& o, const Value& v) { o.PngBackgroundColor = uint32_t(v.integer); }},
        {{"tiff-compression", okTiff, F::Choice, 0, 6, &TiffCompressionNames(), "TIFF compression, 0 to 6 (0)"},
         [](TPictureOption& o, const Value& v) { o.TiffCompression = uint8_t(v.integer); }},
        {{"icon-render-method", okIcon, F::Choice, 0, 2, &IconRenderChoices(), "icon fitting: 0 crop, 1 stretch, 2 center (0)"},
         [](TPictureOption& o, const Value& v) { o.IconRenderMethod = uint8_t(v.integer); }},
        {{"cif-algorithm", okCif, F::Choice, 4, 7, &CifAlgorithmNames(), "cipher: 4 Blowfish, 5 Twofish, 6 Cast128, 7 Rijndael (4)"},
         [](TPictureOption& o, const Value& v) { o.CifAlgorithm = uint8_t(v.integer); }},
        {{"cif-password", okCif, F::Text, 0, 0, nullptr, "the password of the encrypted file"},
         [](TPictureOption& o, const Value& v) { o.CifPassword = v.text; }},
        {{"cif-case-sensitive", okCif, F::Boolean, 0, 1, nullptr, "the password is case-sensitive (0)"},
         [](TPictureOption& o, const Value& v) { o.CifCaseSensitive = v.integer != 0; }},
        {{"webp-quality", okWebp, F::Integer, 0, 100, nullptr, "WebP quality, 0 to 100; lossless: the effort (75)"},
         [](TPictureOption& o, const Value& v) { o.WebpQuality = uint8_t(v.integer); }},
        {{"webp-lossless", okWebp, F::Boolean, 0, 1, nullptr, "write lossless WebP (0)"},
         [](TPictureOption& o, const Value& v) { o.WebpLossless = v.integer != 0; }},
        {{"avif-quality", okAvif, F::Integer, 0, 100, nullptr, "AVIF quality, 0 to 100 (60)"},
         [](TPictureOption& o, const Value& v) { o.AvifQuality = uint8_t(v.integer); }},
        {{"avif-lossless", okAvif, F::Boolean, 0, 1, nullptr, "write lossless AVIF (0)"},
         [](TPictureOption& o, const Value& v) { o.AvifLossless = v.integer != 0; }},
    };
    return defs;
}

const FieldDef* FindDef(const QString& name)
{
    // A linear search by exact, case-sensitive name. It returns a pointer into the static vector,
    // which stays valid for the rest of the process.
    for (const FieldDef& def : FieldDefs())
        if (name == QLatin1String(def.info.Name))
            return &def;
    return nullptr;
}

bool ParseInteger(const QString& text, int64_t& result)
{
    const QString t = text.trimmed();
    // Only digits and signs may appear, so "12abc", "1.5" and "0x10" are refused before
    // toLongLong. A misplaced sign such as "1-2" passes this loop, and toLongLong rejects it. An
    // empty text also fails in toLongLong.
    for (QChar c : t)
        if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('+'))
            return false;
    bool ok = false;
    result = t.toLongLong(&ok, 10);
    return ok;
}

bool ParseBoolean(const QString& text, int64_t& result)
{
    // Case is ignored, so "Yes" and "ON" count as true. Anything else, including "2", is refused.
    static const char* const kTrue[] = {"1", "true", "yes", "on"};
    static const char* const kFalse[] = {"0", "false", "no", "off"};
    const QString t = text.trimmed();
    for (const char* word : kTrue)
        if (t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return result = 1, true;
    for (const char* word : kFalse)
        if (t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return result = 0, true;
    return false;
}

bool ParseColor(const QString& text, int64_t& result)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The hex form: "0xFF8000" gives 16744448. A sign after the prefix is refused, because
    // toLongLong would accept "0x-1".
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        result = t.mid(2).toLongLong(&ok, 16);
        return ok && !t.mid(2).startsWith(QLatin1Char('-')) && !t.mid(2).startsWith(QLatin1Char('+'));
    }
    // A plain decimal is already the packed value: 16744448 is the same orange as #FF8000.
    // Negative numbers pass here and are refused by the caller's Min of 0.
    if (ParseInteger(t, result))
        return true;
    // "#RRGGBB", "#RGB" and the colour names; forms with an alpha part are refused.
    if (t.startsWith(QLatin1Char('#')) && t.size() != 4 && t.size() != 7)
        return false;
    // The names are the colour keywords QColor knows, so "red" yields 255, 0, 0.
    const QColor color = QColor::fromString(t);
    if (!color.isValid())
        return false;
    // Packs the colour as 0xRRGGBB: #FF8000 gives 255 << 16 | 128 << 8 | 0 = 16744448.
    result = int64_t(color.red()) << 16 | int64_t(color.green()) << 8 | color.blue();
    return true;
}

// The value whose list entry is the name, or the one entry that contains it.
bool ParseChoice(const TOptionField& field, const QString& text, int64_t& result)
{
    // A number is taken as the value itself, not as a list index: for cif-algorithm, "4" means
    // Blowfish. The caller then checks it against Min and Max.
    if (ParseInteger(text, result))
        return true;
    if (!field.Choices)
        return false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    int found = -1;
    // An exact name wins at once; a partial match must be the only one. For gif-dither, "stucki"
    // finds index 2. For tiff-compression, "Group3" is in both Group3.1 and Group3.2 and is
    // refused.
    for (size_t i = 0; i < field.Choices->size(); ++i) {
        const QString& name = (*field.Choices)[i];
        if (name.compare(t, Qt::CaseInsensitive) == 0) {
            found = int(i);
            break;
        }
        if (name.contains(t, Qt::CaseInsensitive)) {
            if (found >= 0)
                return false;  // ambiguous
            found = int(i);
        }
    }
    if (found < 0)
        return false;
    // The list index becomes a value by adding Min: "Rijndael" is index 3, giving 4 + 3 = 7.
    result = field.Min + found;
    return true;
}

QString RangeText(const TOptionField& field)
{
    // Builds the "expected ..." part of SetPictureOption's error.
    switch (field.Type) {
    case TOptionField::Integer:
        return QStringLiteral("an integer from %1 to %2").arg(field.Min).arg(field.Max);
    case TOptionField::Boolean:
        return QStringLiteral("1 or 0 (true/false, yes/no, on/off)");
    case TOptionField::Decimal:
        // Bounds are stored in hundredths, so 20 and 500 print as 0.2 and 5.
        return QStringLiteral("a number from %1 to %2").arg(field.Min / 100.0).arg(field.Max / 100.0);
    case TOptionField::Color:
        return QStringLiteral("a colour such as #RRGGBB");
    case TOptionField::Choice: {
        QStringList names;
        // Lists every value in the range with its name where the list has one; gif-compression
        // gives: one of 1 "RLE".
        for (int v = field.Min; v <= field.Max; ++v) {
            const size_t i = size_t(v - field.Min);
            names << (field.Choices && i < field.Choices->size()
                          ? QStringLiteral("%1 \"%2\"").arg(v).arg((*field.Choices)[i])
                          : QString::number(v));
        }
        return QStringLiteral("one of ") + names.join(QStringLiteral(", "));
    }
    case TOptionField::Text:
        break;
    }
    // Text fields fall through to here.
    return QStringLiteral("a text");
}

}  // namespace

const std::vector<TOptionField>& PictureOptionFields()
{
    // Copies only the info half of each definition, so callers see names, ranges and help but no
    // setters.
    static const std::vector<TOptionField> fields = [] {
        std::vector<TOptionField> list;
        for (const FieldDef& def : FieldDefs())
            list.push_back(def.info);
        return list;
    }();
    return fields;
}

const TOptionField* FindPictureOptionField(const QString& name)
{
    const FieldDef* def = FindDef(name);
    if (!def)
        return nullptr;
    // The public table is built from the definitions in the same order.
    return &PictureOptionFields()[size_t(def - FieldDefs().data())];
}

void SetPictureOption(TPictureOption& options, const QString& name, const QString& text)
{
    // Names must match exactly: "--jpeg-quality" and "JPEG-quality" are both unknown.
    const FieldDef* def = FindDef(name);
    if (!def)
        throw Error(QStringLiteral("Unknown save option \"%1\"").arg(name));
    const TOptionField& field = def->info;
    Value value;
    bool ok = false;
    switch (field.Type) {
    case TOptionField::Integer:
    case TOptionField::Choice:
        // Both parse into value.integer and then share the range check. For jpeg-quality, "0"
        // parses but fails Min 1; for gif-dither, "Burkes" gives 6, which is within 0 to 6.
        ok = (field.Type == TOptionField::Integer ? ParseInteger(text, value.integer)
                                                  : ParseChoice(field, text, value.integer))
             && value.integer >= field.Min && value.integer <= field.Max;
        break;
    case TOptionField::Boolean:
        // No range check is needed, since ParseBoolean yields only 0 or 1.
        ok = ParseBoolean(text, value.integer);
        break;
    case TOptionField::Color:
        // The 0 to 0xFFFFFF range refuses negative decimals and hex values longer than six digits.
        ok = ParseColor(text, value.integer) && value.integer >= field.Min && value.integer <= field.Max;
        break;
    case TOptionField::Decimal: {
        const double d = text.trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) {
            // Kept in hundredths, like the dialog's track bar.
            const double hundredths = std::round(d * 100);
            ok = hundredths >= field.Min && hundredths <= field.Max;
            value.decimal = hundredths / 100;
        } else {
            ok = false;
        }
        break;
    }
    case TOptionField::Text:
        // Any text is accepted, including an empty one, which clears the password.
        value.text = text;
        ok = true;
        break;
    }
    if (!ok)
        throw Error(QStringLiteral("Invalid value \"%1\" for %2: expected %3").arg(text, name, RangeText(field)));
    // The setter writes a single member; Kind and every other field stay as they were.
    def->set(options, value);
}

}  // namespace vantoric
