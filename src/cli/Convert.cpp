/*
 * Turns the convert command line into a save through the same writers the window uses. Parse
 * splits the arguments into SRC, DST, save options, drawing options, a password file and the
 * all-frames switch, and checks that the save options belong to the format DST's extension names.
 * Convert then reads a password when a container is involved and sets up headless services. It
 * tries a streaming conversion first; otherwise it loads the whole picture, applies the drawing
 * options, renders a drawing at --size when asked, and hands the result to SaveGraphic.
 * ReadPassword serves convert and other commands alike.
 */
#include "cli/Convert.h"

#include "cli/Cli.h"
#include "cli/Drawing.h"
#include "convert/ConvertFmt.h"
#include "convert/Writers.h"
#include "graphics/PictureEx.h"
#include "graphics/PictureOption.h"
#include "graphics/Services.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <termios.h>
#include <unistd.h>

namespace vantoric::cli {

namespace {

// Shorter spellings some scripts use for the longer option names.
const std::map<QString, QString>& Aliases()
{
    // Keys and values are option names without the leading dashes; Parse looks an alias up after
    // splitting off any =value, so --gif-bits=4 is handled as gif-reduction-bits with the value 4.
    static const std::map<QString, QString> aliases = {
        {QStringLiteral("gif-reduction"), QStringLiteral("gif-color-reduction")},
        {QStringLiteral("gif-bits"), QStringLiteral("gif-reduction-bits")},
        {QStringLiteral("icon-render"), QStringLiteral("icon-render-method")},
        {QStringLiteral("case-sensitive"), QStringLiteral("cif-case-sensitive")},
    };
    return aliases;
}

// Lists every picture option field except Text ones, each name padded to 24 columns, then the
// options Parse handles itself, then the drawing options.
void PrintOptions(QTextStream& out)
{
    out << "DST's extension names the format written: " << TargetExtensions(true) << "\n"
        << "Save options of vantoric-cli convert (a flag alone sets a yes/no option):\n";
    for (const TOptionField& f : PictureOptionFields()) {
        if (f.Type == TOptionField::Text)
            continue;  // the password comes from --password-file or the terminal
        out << "  --" << QString::fromLatin1(f.Name).leftJustified(24) << ' ' << f.Help << '\n';
    }
    out << "  --password-file F          the container password: first line of F (- for standard input);\n"
           "                             without it the password is asked at the terminal\n"
           "  --all-frames               write every frame of an animation: an animated GIF or cursor\n"
           "                             as .avi, an animated cursor or an AVI clip as .gif\n"
           "  --avi-codec NAME           compress the AVI stream with this libavcodec encoder\n"
           "                             (for example mjpeg, mpeg4, msvideo1, cinepak, huffyuv, ffv1)\n";
    PrintDrawingOptions(out);
}

// What Parse makes of a convert line; options.Kind names the format the given save options belong
// to, okNone when none was given.
struct ConvertLine {
    QString source, target;
    TPictureOption options = DefaultPictureOption;
    std::optional<QString> passwordFile;
    bool allFrames = false;
    QStringList drawingArgs;  // the drawing options, parsed by DrawingOptions
};

// Each --name or --name=value is tried in a fixed order: alias, all-frames, avi-codec, drawing
// options, password-file, then the picture option fields; the first match takes it and the loop
// moves on.
ConvertLine Parse(const QStringList& args)
{
    ConvertLine line;
    QStringList positional;
    int kinds = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A bare "--" is taken as a positional argument, like anything without the leading dashes.
        if (!a.startsWith(QLatin1String("--")) || a.size() == 2) {
            positional << a;
            continue;
        }
        QString name = a.mid(2);
        std::optional<QString> value;
        // Only the first = splits, so --name=a=b gives the value "a=b".
        if (const qsizetype eq = name.indexOf(u'='); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        if (auto alias = Aliases().find(name); alias != Aliases().end())
            name = alias->second;
        // all-frames is a pure flag; a value written as --all-frames=x is dropped.
        if (name == QLatin1String("all-frames")) {
            line.allFrames = true;
            continue;
        }
        if (name == QLatin1String("avi-codec")) {
            if (!value && i + 1 >= args.size())
                throw UsageError{QStringLiteral("--avi-codec needs a value")};
            // Naming an encoder also turns AVI compression on and counts as an AVI option when the
            // format kinds are checked.
            line.options.AviCodec = value ? *value : args[++i];
            line.options.AviCompress = true;
            if (line.options.Kind != okAvi) {
                kinds += line.options.Kind != okNone;
                line.options.Kind = okAvi;
            }
            continue;
        }
        // Drawing options are only collected here, put back into "--name" "value" form so
        // CommandLine::Parse can read them in Convert; --name=v becomes the two arguments "--name"
        // and "v".
        if (const QString option = QStringLiteral("--") + name; DrawingOptions::FlagNames().contains(option)) {
            line.drawingArgs << option;
            continue;
        } else if (DrawingOptions::ValueNames().contains(option)) {
            if (!value && i + 1 >= args.size())
                throw UsageError{QStringLiteral("%1 needs a value").arg(a)};
            line.drawingArgs << option << (value ? *value : args[++i]);
            continue;
        }
        if (name == QLatin1String("password-file")) {
            if (!value && i + 1 >= args.size())
                throw UsageError{QStringLiteral("--password-file needs a value")};
            line.passwordFile = value ? *value : args[++i];
            continue;
        }
        const TOptionField* field = FindPictureOptionField(name);
        if (!field)
            throw UsageError{QStringLiteral("unknown option %1").arg(a)};
        // Text fields hold the password, which is only read through ReadPassword.
        if (field->Type == TOptionField::Text)
            throw UsageError{QStringLiteral("--%1 is not taken on the command line, where others could read it; "
                                            "use --password-file F or type it when asked")
                                 .arg(name)};
        // A yes/no option alone means "1"; any other type takes the next argument as it is, even
        // one that starts with --.
        if (!value) {
            if (field->Type == TOptionField::Boolean)
                value = QStringLiteral("1");
            else if (i + 1 < args.size())
                value = args[++i];
            else
                throw UsageError{QStringLiteral("%1 needs a value").arg(a)};
        }
        // A bad value becomes a UsageError so that RunCli prints it with the usage text.
        try {
            SetPictureOption(line.options, name, *value);
        } catch (const Error& e) {
            throw UsageError{e.message()};
        }
        // The first option moves Kind away from okNone and adds nothing; a later option of another
        // format adds 1, so JPEG then GIF options leave kinds at 1 and the line is refused.
        if (line.options.Kind != field->Kind) {
            kinds += line.options.Kind != okNone;
            line.options.Kind = field->Kind;
        }
    }
    // Checked after the loop, so options may come before, between or after SRC and DST.
    if (positional.size() != 2)
        throw UsageError{QStringLiteral("convert takes SRC and DST")};
    if (kinds > 0)
        throw UsageError{QStringLiteral("the options given belong to more than one format")};
    line.source = positional[0];
    line.target = positional[1];
    // The options must be those of the format written; anything else would be silently ignored.
    const TOptionKind targetKind = OptionKindForExtension(QFileInfo(line.target).suffix());
    if (line.options.Kind != okNone && line.options.Kind != targetKind)
        throw UsageError{QStringLiteral("the %1 options do not apply to a .%2 file")
                             .arg(QLatin1String(OptionKinds()[line.options.Kind].Format), QFileInfo(line.target).suffix())};
    // Writing a .cif makes Kind okCif even with no container options, so that Convert reads a
    // password and puts it in CifPassword.
    if (targetKind == okCif)
        line.options.Kind = okCif;
    return line;
}

}  // namespace

// Only the first line counts, with its trailing newline and carriage return characters removed.
QString ReadPassword(const QString& fileName, const char* prompt)
{
    QByteArray line;
    if (fileName == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read the password from standard input."));
        line = in.readLine();
    } else if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read the password file \"%1\". %2").arg(fileName, file.errorString()));
        line = file.readLine();
    } else {
        // The terminal is opened directly, so the prompt still works when standard input and
        // output are redirected; with no terminal the caller has to give --password-file.
        FILE* tty = std::fopen("/dev/tty", "r+");
        if (!tty)
            throw Error(QStringLiteral("A password is needed: give --password-file F."));
        termios saved{};
        const int fd = fileno(tty);
        // Echo is turned off only when the terminal settings could be read, and those same
        // settings are restored after reading; TCSAFLUSH drops input typed before the change.
        const bool echoOff = tcgetattr(fd, &saved) == 0;
        if (echoOff) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(fd, TCSAFLUSH, &quiet);
        }
        std::fputs(prompt, tty);
        std::fflush(tty);
        char buffer[1024];
        // fgets keeps at most 1023 bytes of the typed line.
        if (std::fgets(buffer, sizeof buffer, tty))
            line = buffer;
        std::fputs("\n", tty);
        if (echoOff)
            tcsetattr(fd, TCSAFLUSH, &saved);
        std::fclose(tty);
        // The stack buffer, and further down the byte copy, are overwritten with zeros once the
        // QString holds the password.
        std::fill(std::begin(buffer), std::end(buffer), '\0');
    }
    // "secret\r\n" becomes "secret".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    line.fill('\0');
    return password;
}

// The password is read before the drawing options and the load, and the same password serves both
// to open a .cif source and to encrypt a .cif target.
int Convert(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // Looked for before Parse, so --help works even on a line that would otherwise be refused.
    if (args.contains(QLatin1String("--help"))) {
        PrintOptions(out);
        return kOk;
    }
    ConvertLine line = Parse(args);
    // A container source is recognised by its .cif suffix in any letter case.
    const bool sourceIsContainer = QFileInfo(line.source).suffix().compare(QLatin1String("cif"), Qt::CaseInsensitive) == 0;
    THeadlessServices services;
    services.TakePhotoSettings(ViewerServices());
    if (line.options.Kind == okCif || sourceIsContainer || line.passwordFile) {
        const QString password = ReadPassword(line.passwordFile.value_or(QString()), "Password: ");
        services.Password = password;
        if (line.options.Kind == okCif)
            line.options.CifPassword = password;
    }
    const DrawingOptions drawing = DrawingOptions::Read(
        CommandLine::Parse(line.drawingArgs, DrawingOptions::ValueNames(), DrawingOptions::FlagNames()), services);
    // install exists until the function returns, so every load and save below runs while it is in
    // place.
    TInstallServices install(services);

    // A raw Netpbm map to JPEG goes row by row, in a few megabytes whatever its size.
    bool damaged = false;
    // Streaming is tried only when no container, drawing option or all-frames is involved; when
    // ConvertStreaming returns false the full load below is used instead.
    if (!sourceIsContainer && line.drawingArgs.isEmpty() && !line.allFrames &&
        ConvertStreaming(line.source, line.target, line.options, &damaged)) {
        if (damaged)
            err << "vantoric-cli: " << line.source << " is damaged; converting the part that could be read\n";
        return kOk;
    }

    TPictureEx picture;
    picture.LoadFromFile(line.source);
    if (!picture.Graphic())
        throw Error(QStringLiteral("Cannot load image. The file holds no picture."));
    const TGraphic* source = picture.Graphic();
    if (source->Damaged())
        err << "vantoric-cli: " << line.source << " is damaged; converting the part that could be read\n";
    // Drawing options act on the loaded graphic before any rendering at --size, so the rendered
    // raster shows them.
    ApplyDrawingOptions(*picture.Graphic(), drawing);
    // A drawing at another size than its own is drawn at that size first, and converted as that raster.
    std::unique_ptr<TBitmap> sized;
    // sized owns the rendered bitmap and lives until the save, so the source pointer stays valid
    // through SaveGraphic.
    if (drawing.Size) {
        if (source->Kind() != TGraphicKind::Vector)
            throw UsageError{QStringLiteral("--size applies to drawings; %1 is a raster picture").arg(line.source)};
        sized = std::make_unique<TBitmap>(RenderDrawing(*source, drawing));
        source = sized.get();
    }
    // SaveGraphic also gets the source path, the background colour and the all-frames switch; a
    // false result is reported as the source file having disappeared.
    if (!SaveGraphic(source, line.target, line.options, line.source, drawing.Background, line.allFrames))
        throw Error(QStringLiteral("Nothing was written: the source file \"%1\" is gone.").arg(line.source));
    return kOk;
}

}  // namespace vantoric::cli
