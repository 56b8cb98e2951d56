/*
 * Runs the command-line tool: RunCli strips the run-wide switches, registers the formats and hands
 * the first remaining word to a command function. Each command parses its own options with
 * CommandLine::Parse, fills a THeadlessServices from them and installs it through a
 * TInstallServices object that lives until the command returns. The command then loads the picture
 * with Load, optionally picks a page and frame, and writes the result with WriteByExtension or a
 * TGIFImage. Failures travel as exceptions that RunCli turns into exit codes: UsageError gives the
 * usage text and kUsage, Error gives its message and kFailure, and std::bad_alloc gives "Out of
 * memory". NeedsGuiApplication decides beforehand whether a plain info call can be answered by a
 * header reader alone.
 */
#include "cli/Cli.h"

#include "cli/Associations.h"
#include "cli/Batch.h"
#include "cli/CommandLine.h"
#include "cli/Convert.h"
#include "cli/DisplayModes.h"
#include "cli/Drawing.h"
#include "cli/Effect.h"
#include "cli/Startup.h"

#include "codecs/BitmapGraphic.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/cif/CifGraphic.h"
#include "codecs/Formats.h"
#include "codecs/gif/GifImage.h"
#include "convert/Writers.h"
#include "graphics/BitmapRotate.h"
#include "graphics/ColorReduction.h"
#include "graphics/DibGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "graphics/PictureHeader.h"
#include "graphics/Services.h"
#include "graphics/Transforms.h"
#include "photo/ColorProfile.h"
#include "photo/ExifFields.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Icon.h"
#include "platform/Limits.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace vantoric::cli {

namespace {

// Builds the help text; %1 lists the extensions render can write and %2 those convert can write,
// the second also taking formats that wrap the source file.
QString UsageText()
{
    return QStringLiteral(
               "Usage: vantoric-cli [--max-megapixels N] [--no-auto-orient] [--no-color-manage] COMMAND ...\n"
               "\n"
               "  --no-auto-orient   photographs are read as stored, not turned by their orientation tag\n"
               "  --no-color-manage  embedded colour profiles are not converted to sRGB\n"
               "\n"
               "Commands:\n"
               "  info FILE [--photo-size N] [--exif] [--verify]\n"
               "                                     print class, size, pixel format, pages and frames\n"
               "                                     (and an AVI clip's frame period in ms); --exif adds the\n"
               "                                     colour profile and the main EXIF fields (exif-...);\n"
               "                                     --verify decodes the pixels and adds \"damaged: yes\"\n"
               "                                     when part of the picture could not be read\n"
               "  render FILE OUT [--page N] [--frame N] [--gif-compression C]\n"
               "                                     write the picture (page and frame counted from 1)\n"
               "                                     in the format named by OUT's extension\n"
               "                                     (%1);\n"
               "                                     a .gif with compression C (1 run-length, else LZW);\n"
               "                                     a drawing is drawn at --size WxH (its own size) on\n"
               "                                     --background #RRGGBB (white), with the DXF and HP-GL\n"
               "                                     options that convert --help lists\n"
               "  rotate FILE OUT --turn 90|180|270 [--page N] [--frame N]\n"
               "                                     turn the picture as the window turns it (90 a quarter\n"
               "                                     turn clockwise) and write it in the format named by\n"
               "                                     OUT's extension; a quarter turn keeps the pixel format\n"
               "  reduce FILE OUT --method M --dither D [--bits B]\n"
               "                                     reduce the picture to a palette (method 0 to 8,\n"
               "                                     dither mode 0 to 6, bits 3 to 8 for method 7) and\n"
               "                                     write it with its palette (.bmp)\n"
               "  convert SRC DST [OPTIONS] [--all-frames] [--avi-codec NAME] [--password-file F]\n"
               "                                     save SRC as DST in the format of DST's extension\n"
               "                                     (%2),\n"
               "                                     with that format's save options\n"
               "                                     (vantoric-cli convert --help lists them)\n"
               "  effect NEW OUT --code C [--progress P] [--step S] [--seed N] [--background #RRGGBB]\n"
               "         [--start PICTURE] [--frames DIR]\n"
               "                                     run transition effect C (1 to 138; 0 shows NEW at once)\n"
               "                                     over the background (default black) or PICTURE, with\n"
               "                                     progress 0, S, 2S, ... up to P (defaults 4 and 100), and\n"
               "                                     write the result; DIR gets step-000.png, step-001.png...\n"
               "                                     after every step; one seed gives one result\n"
               "  display-modes [--display NAME] [--set TEXT [--store] | --default]\n"
               "                                     list the modes of the X display's primary output (else\n"
               "                                     the first connected one), * marking the one in force;\n"
               "                                     --set tests and applies the mode that reads TEXT, --store\n"
               "                                     also keeps it as the default, --default returns to it\n"
               "  associations                       list the file types the viewer can be made to open,\n"
               "                                     [x] where it opens them\n"
               "  associate EXT...                   make the viewer open the files of the formats that\n"
               "  unassociate EXT...                 have these extensions (all of each format's\n"
               "                                     extensions), or give them back to the program that\n"
               "                                     opened them before\n"
               "  batch [OPTIONS] FILE...            convert (--to TYPE), rename or both every FILE in order,\n"
               "                                     beside it or into --out DIR; --simulate prints the new\n"
               "                                     names (vantoric-cli batch --help lists the options)\n"
               "  album [OPTIONS] FILE...            thumbnails and HTML pages of the FILEs in --out DIR\n"
               "                                     (vantoric-cli album --help lists the options)\n"
               "  --photo-size N (info, render, rotate): Photo CD resolution, 0 Base/16, 1 Base/4, 2 Base (default)\n"
               "  --password-file F (info, render, rotate): an encrypted picture's password, the first line of F\n")
        .arg(TargetExtensions(false), TargetExtensions(true));
}

// The first line of a file, without its line end. Passwords never come from the command line, where
// other users could see them.
QString PasswordFromFile(const QString& fileName)
{
    // Any open failure becomes an Error that carries Qt's own reason, so a missing or unreadable
    // file stops the command before anything is loaded.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the password file \"%1\". %2").arg(fileName, file.errorString()));
    // Only the first line is read; an empty file yields an empty password.
    QByteArray line = file.readLine();
    // Both line-end characters are stripped in a loop, so a file written with CRLF gives the same
    // password as one written with LF.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    // The raw bytes are overwritten once the QString holds the password.
    line.fill('\0');
    return password;
}

// The settings readers ask for, from the command's options.
void SetServices(THeadlessServices& services, const CommandLine& cl)
{
    // The photo settings of the installed services come first, so the run-wide --no-auto-orient
    // and --no-color-manage reach the command's own services.
    services.TakePhotoSettings(ViewerServices());
    // Without --photo-size the value taken above stays.
    services.PhotoSize = cl.Int(QStringLiteral("--photo-size")).value_or(services.PhotoSize);
    if (auto it = cl.options.find(QStringLiteral("--password-file")); it != cl.options.end())
        services.Password = PasswordFromFile(it->second);
}

// Prints one "key: value" line per property; the damaged, frame-period, colour-profile and exif
// lines appear only when the picture was loaded whole.
int Info(const QStringList& args, QTextStream& out)
{
    const CommandLine cl = CommandLine::Parse(args, {QStringLiteral("--photo-size"), QStringLiteral("--password-file")},
                                              {QStringLiteral("--exif"), QStringLiteral("--verify")});
    // Exactly one FILE; none or two is a usage error.
    if (cl.positional.size() != 1)
        throw UsageError{QStringLiteral("info takes one FILE")};
    THeadlessServices services;
    SetServices(services, cl);
    // Installed before any read so the readers see the photo size and password.
    const TInstallServices installed(services);
    // The header alone where the format allows it; other formats are loaded whole, and so is every
    // format with --verify, which decodes the pixels to tell whether the file is damaged, or with
    // --exif, whose metadata comes with the picture.
    std::unique_ptr<TPictureEx> loaded;
    const bool exif = cl.Flag(QStringLiteral("--exif"));
    if (exif || cl.Flag(QStringLiteral("--verify")))
        loaded = Load(cl.positional[0]);
    // The &loaded argument lets the header reader hand back a whole load for formats it cannot
    // read by header alone, so later lines can still use it.
    const TPictureHeader h = loaded ? HeaderOf(*loaded) : ReadPictureHeader(cl.positional[0], &loaded);
    out << "class: " << h.className << '\n'
        << "width: " << h.width << '\n'
        << "height: " << h.height << '\n'
        << "pixel-format: " << h.pixelFormat << '\n'
        << "pages: " << h.pages << '\n'
        << "frames: " << h.frames << '\n';
    // Only a whole load can tell whether the pixels were damaged.
    if (loaded && loaded->Graphic()->Damaged())
        out << "damaged: yes\n";
    // The frame period is printed only for an AVI clip, and only when it was loaded whole.
    if (const auto* clip = loaded ? dynamic_cast<const TAVIGraphic*>(loaded->Graphic()) : nullptr)
        out << "frame-period-ms: " << clip->FramePeriod() << '\n';
    if (exif) {
        // exif forced a whole load above, so loaded is never null here.
        const auto* dib = dynamic_cast<const TDibGraphic*>(loaded->Graphic());
        // Graphics that are not TDibGraphic use empty metadata, so they print no profile and
        // "exif: none".
        const TPhotoMetadata none;
        const TPhotoMetadata& photo = dib ? dib->PhotoMetadata() : none;
        if (!photo.icc.isEmpty())
            out << "color-profile: " << ProfileDescription(photo.icc) << '\n';
        const auto fields = ExifFields(photo.exif);
        if (fields.empty())
            out << "exif: none\n";
        for (const TExifField& field : fields)
            out << "exif-" << field.key << ": " << field.value << '\n';
    }
    return kOk;
}

// Page 1 is the one a load already shows; any other page needs a TDibGraphic, which is told the
// page and then reloaded from the file, in that order. A request for page 3 of a two-page file
// fails with "Page 3 is out of range (the picture has 2)."
void SelectPage(TPictureEx& picture, const QString& file, int page)
{
    TGraphic& g = *picture.Graphic();
    if (page < 1 || page > g.PageCount())
        throw Error(QStringLiteral("Page %1 is out of range (the picture has %2).").arg(page).arg(g.PageCount()));
    if (page == 1)
        return;
    auto* dib = dynamic_cast<TDibGraphic*>(&g);
    if (!dib)
        throw Error(QStringLiteral("%1 pictures have no pages.").arg(g.ClassName()));
    dib->SetPageNumber(page);
    dib->LoadFromFile(file);
}

// Checks the 1-based frame against FrameCount and stores it 0-based: --frame 1 sets index 0, and
// --frame 0 is refused.
void SelectFrame(TGraphic& g, int frame)
{
    if (frame < 1 || frame > g.FrameCount())
        throw Error(QStringLiteral("Frame %1 is out of range (the picture has %2).").arg(frame).arg(g.FrameCount()));
    g.SetFrameIndex(frame - 1);
}

// FILE loaded with the page and frame that --page and --frame name (both counted from 1).
std::unique_ptr<TPictureEx> LoadSelected(const CommandLine& cl, const QString& file)
{
    const auto page = cl.Int(QStringLiteral("--page"));
    const auto frame = cl.Int(QStringLiteral("--frame"));
    // The page is chosen before the frame, because choosing a page reloads the graphic from the
    // file.
    auto picture = Load(file);
    if (page)
        SelectPage(*picture, file, *page);
    if (frame)
        SelectFrame(*picture->Graphic(), *frame);
    return picture;
}

int Render(const QStringList& args)
{
    // The drawing options are added to the accepted names, so render takes them for any file and
    // only refuses them later for raster pictures.
    const CommandLine cl = CommandLine::Parse(
        args,
        QStringList{QStringLiteral("--page"), QStringLiteral("--frame"), QStringLiteral("--gif-compression"),
                    QStringLiteral("--photo-size"), QStringLiteral("--password-file")}
            + DrawingOptions::ValueNames(),
        DrawingOptions::FlagNames());
    if (cl.positional.size() != 2)
        throw UsageError{QStringLiteral("render takes FILE and OUT")};
    THeadlessServices services;
    SetServices(services, cl);
    // DrawingOptions::Read receives the services before TInstallServices takes them.
    const DrawingOptions drawing = DrawingOptions::Read(cl, services);
    const TInstallServices installed(services);
    const auto gifCompression = cl.Int(QStringLiteral("--gif-compression"));
    // Checked before loading; the test ignores case, so OUT.GIF passes.
    if (gifCompression && !cl.positional[1].endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        throw UsageError{QStringLiteral("--gif-compression needs an OUT ending in .gif")};
    const auto picture = LoadSelected(cl, cl.positional[0]);
    // A drawing is first given its options and then drawn into a bitmap, which is what gets
    // written.
    if (picture->Graphic()->Kind() == TGraphicKind::Vector) {
        ApplyDrawingOptions(*picture->Graphic(), drawing);
        TBitmap drawn(RenderDrawing(*picture->Graphic(), drawing));
        if (gifCompression) {
            TGIFImage gif;
            gif.SetCompression(*gifCompression);
            gif.Assign(&drawn);
            gif.SaveToFile(cl.positional[1]);
        } else {
            WriteByExtension(drawn, cl.positional[1]);
        }
        return kOk;
    }
    // drawing.Given rejects drawing options on a raster picture instead of ignoring them.
    if (drawing.Given)
        throw UsageError{QStringLiteral("the drawing options apply to drawings; %1 is a raster picture").arg(cl.positional[0])};
    // With --gif-compression the TGIFImage encoder is used directly so the compression value (1
    // run-length, anything else LZW) reaches it.
    if (gifCompression) {
        TGIFImage gif;
        gif.SetCompression(*gifCompression);
        gif.Assign(picture->Graphic());
        gif.SaveToFile(cl.positional[1]);
        return kOk;
    }
    WriteByExtension(*picture->Graphic(), cl.positional[1]);
    return kOk;
}

// The picture's raster as the converter takes it, turned as the window turns it. A library picture
// also keeps its pixel format through a quarter turn, its resolution (the two swapped by a quarter
// turn) and its alpha channel, turned with it.
int Rotate(const QStringList& args)
{
    const CommandLine cl = CommandLine::Parse(
        args, {QStringLiteral("--turn"), QStringLiteral("--page"), QStringLiteral("--frame"),
               QStringLiteral("--photo-size"), QStringLiteral("--password-file")});
    if (cl.positional.size() != 2)
        throw UsageError{QStringLiteral("rotate takes FILE and OUT")};
    const auto turn = cl.options.find(QStringLiteral("--turn"));
    const QString degrees = turn == cl.options.end() ? QString() : turn->second;
    // Only the exact texts 90, 180 and 270 pick a rotation; any other text, or no --turn, leaves
    // nullptr.
    void (*const rotate)(Raster&) = degrees == QLatin1String("90")    ? RotateBitmap90
                                    : degrees == QLatin1String("180") ? RotateBitmap180
                                    : degrees == QLatin1String("270") ? RotateBitmap270
                                                                      : nullptr;
    // The turn is checked before loading, so a bad value fails without reading the file.
    if (!rotate)
        throw UsageError{QStringLiteral("rotate needs --turn 90, 180 or 270")};
    THeadlessServices services;
    SetServices(services, cl);
    const TInstallServices installed(services);
    const auto picture = LoadSelected(cl, cl.positional[0]);

    const TGraphic& g = *picture->Graphic();
    Raster raster = RasterOf(g);
    rotate(raster);
    const auto* dib = dynamic_cast<const TDibGraphic*>(&g);
    // A graphic that is not a TDibGraphic keeps only its turned raster, written as a plain bitmap.
    if (!dib) {
        WriteByExtension(TBitmap(std::move(raster)), cl.positional[1]);
        return kOk;
    }
    // quarter is true for 90 and 270.
    const bool quarter = rotate != RotateBitmap180;
    TDibGraphic turned;
    // A quarter turn keeps the source pixel format; a half turn writes the raster as true colour
    // instead.
    if (quarter)
        turned.SetRaster(std::move(raster), dib->PixelFormat());
    else
        turned.SetRaster(ToTrueColorRaster(raster), pfTrueColor);
    // A quarter turn swaps the resolutions: XDpi 300 and YDpi 150 become 150 and 300.
    turned.SetResolution(quarter ? dib->YDpi() : dib->XDpi(), quarter ? dib->XDpi() : dib->YDpi());
    if (dib->HasAlpha()) {
        // One byte per pixel, rows without padding: a half turn reverses it, a quarter turn goes
        // through an 8-bit raster.
        std::vector<uint8_t> alpha = dib->AlphaChannel();
        if (quarter) {
            // The alpha bytes are laid into a w by h 8-bit raster, turned with the same function,
            // and read back as w rows of h bytes. A 4 by 2 picture gives 2 rows of 4 going in and
            // 4 rows of 2 coming out, the same 8 bytes in total.
            const int w = dib->Width(), h = dib->Height();
            Raster a(w, h, 8);
            for (int y = 0; y < h; ++y)
                std::copy_n(alpha.begin() + ptrdiff_t(y) * w, w, a.ScanLine(y));
            rotate(a);
            for (int y = 0; y < w; ++y)
                std::copy_n(a.ScanLine(y), h, alpha.begin() + ptrdiff_t(y) * h);
        } else {
            // Reversing the row-major bytes maps index y*w+x to w*h-1-(y*w+x), which is the byte
            // of pixel (w-1-x, h-1-y), a half turn.
            std::reverse(alpha.begin(), alpha.end());
        }
        turned.SetAlphaChannel(std::move(alpha));
    }
    WriteByExtension(turned, cl.positional[1]);
    return kOk;
}

// Reduces the first picture of FILE to a palette with the given method, dither mode and bits, and
// writes it through a TBitmapGraphic.
int Reduce(const QStringList& args)
{
    const CommandLine cl =
        CommandLine::Parse(args, {QStringLiteral("--method"), QStringLiteral("--dither"), QStringLiteral("--bits")});
    if (cl.positional.size() != 2)
        throw UsageError{QStringLiteral("reduce takes FILE and OUT")};
    const auto method = cl.Int(QStringLiteral("--method"));
    const auto dither = cl.Int(QStringLiteral("--dither"));
    // Method and dither are required; bits defaults to 8 when absent.
    if (!method || !dither)
        throw UsageError{QStringLiteral("reduce needs --method and --dither")};
    const int bits = cl.Int(QStringLiteral("--bits")).value_or(8);
    const auto picture = Load(cl.positional[0]);
    // Builds the failure message; trimmed() drops the trailing space when the reason is empty.
    const auto cannot = [&](const QString& reason) {
        return Error(QStringLiteral("Cannot reduce the picture with method %1, dither mode %2 and %3 bits. %4")
                         .arg(*method)
                         .arg(*dither)
                         .arg(bits)
                         .arg(reason)
                         .trimmed());
    };
    Raster reduced;
    try {
        // A rejected operation from the reducer becomes an Error that keeps the reducer's message.
        reduced = ReduceToPalette(RasterOf(*picture->Graphic()), *method, *dither, {}, bits);
    } catch (const EInvalidGraphicOperation& e) {
        throw cannot(e.message());
    }
    // An empty raster with no exception is also treated as failure, with no reason given.
    if (reduced.IsEmpty())
        throw cannot(QString());
    TBitmapGraphic out;
    out.SetRaster(std::move(reduced));
    WriteByExtension(out, cl.positional[1]);
    return kOk;
}

}  // namespace

// Throws Error when the file holds no picture, so every caller can dereference Graphic() without
// checking.
std::unique_ptr<TPictureEx> Load(const QString& file)
{
    auto picture = std::make_unique<TPictureEx>();
    picture->LoadFromFile(file);
    if (!picture->Graphic())
        throw Error(QStringLiteral("Cannot load image. The file holds no picture."));
    return picture;
}

QString TargetExtensions(bool withContainer)
{
    // Lower-cased with a leading dot and joined by spaces: an extension stored as PNG comes out as
    // .png.
    QStringList names;
    for (const WriterInfo* w : SaveTypes())
        if (withContainer || !w->wrapsSourceFile)
            names << u'.' + QString::fromLatin1(w->extension).toLower();
    return names.join(u' ');
}

// Returns false only for exactly "info FILE", optionally after --max-megapixels N, whose format
// has a header reader; any other command line returns true.
bool NeedsGuiApplication(const QStringList& argsIn)
{
    QStringList args = argsIn;
    if (args.size() >= 2 && args[0] == QLatin1String("--max-megapixels"))
        args = args.mid(2);
    // A second word starting with -- is an option, not a file, so such calls also return true.
    if (args.size() != 2 || args[0] != QLatin1String("info") || args[1].startsWith(QLatin1String("--")))
        return true;
    try {
        RegisterFormats();
        // The file's content decides the class first; its extension is the fallback when the
        // content matches no format.
        const TGraphicClass* cls = TFileFormatList::Instance().ClassFromContent(args[1]);
        if (!cls)
            if (const PictureRegistryEntry* entry = PictureRegistry::Instance().Find(FileExtension(args[1])))
                cls = entry->cls;
        // True when the class is unknown or has no header reader, since such a file must then be
        // loaded whole.
        return !cls || !HeaderReaderOf(*cls);
    } catch (const Error&) {
        return true;  // the command itself reports it
    }
}

int RunCli(const QStringList& argsIn, QTextStream& out, QTextStream& err)
{
    QStringList args = argsIn;
    try {
        // Switches for the whole run, before the command, in any order.
        THeadlessServices runServices;
        // The loop consumes switches until the first word that is not one, so they may come in any
        // order and repeat, the last one winning.
        for (;;) {
            if (args.size() >= 2 && args[0] == QLatin1String("--max-megapixels")) {
                bool ok = false;
                const qint64 mp = args[1].toLongLong(&ok);
                // Text that is not a whole number, or is zero or negative, is refused.
                if (!ok || mp <= 0)
                    throw UsageError{QStringLiteral("--max-megapixels needs a positive whole number")};
                // Megapixels become pixels: 50 gives a limit of 50,000,000.
                SetMaxPixels(mp * 1000000);
                args = args.mid(2);
            } else if (!args.isEmpty() && args[0] == QLatin1String("--no-auto-orient")) {
                runServices.AutoOrient = false;
                args.removeFirst();
            } else if (!args.isEmpty() && args[0] == QLatin1String("--no-color-manage")) {
                runServices.ColorManage = false;
                args.removeFirst();
            } else {
                break;
            }
        }
        // Commands that read with their own services take the photo settings from the installed ones.
        std::optional<TInstallServices> installed;
        // With both switches at their defaults no services are installed for the run.
        if (!runServices.AutoOrient || !runServices.ColorManage)
            installed.emplace(runServices);
        // No command at all throws a UsageError with an empty message, which prints only the usage
        // text.
        if (args.isEmpty())
            throw UsageError{};
        // Formats are registered once here, before any command reads a file.
        RegisterFormats();
        const QString command = args.takeFirst();
        if (command == QLatin1String("info"))
            return Info(args, out);
        if (command == QLatin1String("render"))
            return Render(args);
        if (command == QLatin1String("rotate"))
            return Rotate(args);
        if (command == QLatin1String("reduce"))
            return Reduce(args);
        if (command == QLatin1String("convert"))
            return Convert(args, out, err);
        if (command == QLatin1String("effect"))
            return Effect(args);
        if (command == QLatin1String("batch"))
            return Batch(args, out, err);
        if (command == QLatin1String("album"))
            return Album(args, out, err);
        if (command == QLatin1String("display-modes"))
            return DisplayModes(args, out, err);
        if (command == QLatin1String("associations"))
            return ListAssociations(args, out);
        // Both words share one function; the flag tells which way to change the associations.
        if (command == QLatin1String("associate") || command == QLatin1String("unassociate"))
            return ChangeAssociations(args, command == QLatin1String("associate"), err);
        if (command == QLatin1String("--help") || command == QLatin1String("help")) {
            out << UsageText();
            return kOk;
        }
        // An unknown command, or a switch placed after the command position, ends here as a usage
        // error.
        throw UsageError{QStringLiteral("unknown command %1").arg(command)};
    } catch (const UsageError& e) {
        // A message is printed with the program prefix only when there is one; the usage text
        // follows either way.
        if (!e.message.isEmpty())
            err << "vantoric-cli: " << e.message << '\n';
        err << UsageText();
        return kUsage;
    } catch (const Error& e) {
        // Error messages are printed as they are, without the usage text.
        err << e.message() << '\n';
        return kFailure;
    } catch (const std::bad_alloc&) {
        err << "Out of memory\n";
        return kFailure;
    }
}

}  // namespace vantoric::cli
