/*
 * Implements the batch and album commands. Each declares its value options and flags, then parses
 * them through ParseRun. It turns them into TBatchSettings or TAlbumSettings and fills a TPathList
 * in command-line order or sorted. A password is read only when a container is read or written.
 * The headless services are installed, the run is started with a TTerminalHost, and Report gives
 * the exit status. TTerminalHost answers the run's questions at the terminal when stdin and stderr
 * are both terminals, and with standing answers otherwise.
 */
#include "cli/Batch.h"

#include "batch/AlbumRun.h"
#include "batch/BatchRun.h"
#include "batch/PathList.h"
#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "convert/Writers.h"
#include "graphics/Services.h"
#include "platform/Errors.h"

#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace vantoric::cli {

namespace {

// Options that both commands accept, added by ParseRun.
const QString kOverwrite = QStringLiteral("--overwrite"), kSkipExisting = QStringLiteral("--skip-existing"),
              kDeleteSource = QStringLiteral("--delete-source"), kSort = QStringLiteral("--sort"),
              kOut = QStringLiteral("--out"), kPasswordFile = QStringLiteral("--password-file");

// The options of the two rename pages; one command line may use one page only.
const QStringList& RenamePage()
{
    // Built once on first use and shared by Batch's option lists and by its page check.
    static const QStringList names = {
        QStringLiteral("--prefix"),  QStringLiteral("--suffix"),          QStringLiteral("--search"),
        QStringLiteral("--replace"), QStringLiteral("--all-occurrences"), QStringLiteral("--case-sensitive"),
        QStringLiteral("--ext"),     QStringLiteral("--add-ext"),         QStringLiteral("--case")};
    return names;
}
const QStringList& RenumberPage()
{
    static const QStringList names = {QStringLiteral("--prefix-num"), QStringLiteral("--suffix-num"),
                                      QStringLiteral("--ext-num"),    QStringLiteral("--from"),
                                      QStringLiteral("--to-num"),     QStringLiteral("--replace-num"),
                                      QStringLiteral("--increase"),   QStringLiteral("--remove"),
                                      QStringLiteral("--leading"),    QStringLiteral("--trailing")};
    return names;
}
// These three rename options take no value; every other option of the two pages takes one.
const QStringList kRenameFlags = {QStringLiteral("--all-occurrences"), QStringLiteral("--case-sensitive"),
                                  QStringLiteral("--add-ext")};

// The save options' flags, as convert takes them: every field but the password takes a value; a yes/no
// field alone means yes.
QStringList SaveOptionValues()
{
    // Fields of type Text are left out, so they cannot be set from the command line.
    QStringList names;
    for (const TOptionField& f : PictureOptionFields())
        if (f.Type != TOptionField::Text)
            names << QStringLiteral("--") + QLatin1String(f.Name);
    return names;
}
// Boolean fields appear in both lists, so "--name" alone and "--name VALUE" are both accepted.
QStringList SaveOptionFlags()
{
    QStringList names;
    for (const TOptionField& f : PictureOptionFields())
        if (f.Type == TOptionField::Boolean)
            names << QStringLiteral("--") + QLatin1String(f.Name);
    return names;
}

// The save options of the command line for files with extension ext (".PNG"). Options of another
// format, or of more than one, are refused rather than ignored.
TPictureOption SaveOptions(const CommandLine& cl, const QString& ext)
{
    TPictureOption options = DefaultPictureOption;
    int kind = okNone;
    for (const TOptionField& f : PictureOptionFields()) {
        const QString name = QStringLiteral("--") + QLatin1String(f.Name);
        QString value;
        // An explicit value wins; a bare flag stands for "1".
        if (auto it = cl.options.find(name); it != cl.options.end())
            value = it->second;
        else if (cl.Flag(name))
            value = QStringLiteral("1");
        else
            continue;
        // Every option given must belong to the same format kind as the first one seen.
        if (kind != okNone && kind != f.Kind)
            throw UsageError{QStringLiteral("the options given belong to more than one format")};
        kind = f.Kind;
        // A bad value is reported as a usage error, like any other command-line mistake.
        try {
            SetPictureOption(options, QLatin1String(f.Name), value);
        } catch (const Error& e) {
            throw UsageError{e.message()};
        }
    }
    // The options given must be those of the format that the files will be written in.
    const TOptionKind target = OptionKindForExtension(ext);
    if (kind != okNone && kind != target)
        throw UsageError{QStringLiteral("the %1 options do not apply to %2 files")
                             .arg(QLatin1String(OptionKinds()[kind].Format), ext)};
    // A CIF target always gets the CIF kind. Otherwise Kind is the kind of the options given, or
    // okNone when none were given.
    options.Kind = target == okCif ? uint8_t(okCif) : uint8_t(kind);
    return options;
}

QString Value(const CommandLine& cl, const QString& name, const QString& fallback = QString())
{
    const auto it = cl.options.find(name);
    return it == cl.options.end() ? fallback : it->second;
}

// The value of name, which must be one of choices (compared without regard to case); its position.
int Choice(const CommandLine& cl, const QString& name, const QStringList& choices, int fallback)
{
    // The value is lower-cased before the lookup, so the choices must be lower case. The returned
    // position is cast to an enum by callers, so the order of the choices must follow the enum.
    const auto it = cl.options.find(name);
    if (it == cl.options.end())
        return fallback;
    const int i = int(choices.indexOf(it->second.toLower()));
    if (i < 0)
        throw UsageError{QStringLiteral("%1 takes %2, not \"%3\"").arg(name, choices.join(u'|'), it->second)};
    return i;
}

bool Given(const CommandLine& cl, const QString& name)
{
    // True for a flag given or for a value option given, even one with an empty value.
    return cl.Flag(name) || cl.options.count(name) != 0;
}

// The questions of a run at the terminal, or the standing answers of the command line.
class TTerminalHost final : public TBatchHost {
public:
    TTerminalHost(QTextStream& err, const QString& word, bool skipExisting)
        : err_(err), word_(word), skipExisting_(skipExisting), terminal_(isatty(0) && isatty(2))
    {
    }

    bool AskCreateDirectory(const QString& message, const QString& directory) override
    {
        // Without a terminal, a missing output directory is never created, so the run does not
        // start and Report fails.
        if (!terminal_)
            return false;
        for (;;) {
            const QString a = Ask(message + QStringLiteral(" (") + directory + QStringLiteral(") [y]es, [n]o: "));
            // End of input counts as no; any other answer asks again.
            if (a.isNull() || a == QLatin1String("n") || a == QLatin1String("no"))
                return false;
            if (a == QLatin1String("y") || a == QLatin1String("yes"))
                return true;
        }
    }

    TOverwriteAnswer AskOverwrite(const QString& message, const QString&) override
    {
        // Answering No to All makes the run base stop asking, and every existing file goes to
        // Declined.
        if (skipExisting_)
            return TOverwriteAnswer::NoToAll;
        // Without a terminal each existing file is kept, and each one is listed as not
        // overwritten.
        if (!terminal_)
            return TOverwriteAnswer::No;
        for (;;) {
            const QString a = Ask(message + QStringLiteral(" [y]es, [n]o, [c]ancel, no to all [s], yes to [a]ll: "));
            // End of input counts as No; "s" and "a" are accepted only as single letters.
            if (a.isNull() || a == QLatin1String("n") || a == QLatin1String("no"))
                return TOverwriteAnswer::No;
            if (a == QLatin1String("y") || a == QLatin1String("yes"))
                return TOverwriteAnswer::Yes;
            if (a == QLatin1String("c") || a == QLatin1String("cancel"))
                return TOverwriteAnswer::Cancel;
            if (a == QLatin1String("s"))
                return TOverwriteAnswer::NoToAll;
            if (a == QLatin1String("a"))
                return TOverwriteAnswer::YesToAll;
        }
    }

    // A file named twice is taken once.
    TDuplicateAnswer AskDuplicate(const QString&, const QString& path) override
    {
        err_ << "vantoric-cli: " << path << " is named more than once; it is taken once\n";
        return TDuplicateAnswer::Yes;
    }

    void Progress(int position, int maximum) override
    {
        if (!terminal_)
            return;
        // The carriage return rewrites the same line, and lineOpen_ records that the line is still
        // unfinished.
        err_ << '\r' << word_ << ' ' << position << '/' << maximum;
        err_.flush();
        lineOpen_ = true;
    }

    // Ends the progress line before the report.
    void EndLine()
    {
        if (lineOpen_)
            err_ << '\n';
        lineOpen_ = false;
    }

private:
    // The answer typed, trimmed and in lower case; a null text at the end of the input.
    QString Ask(const QString& prompt)
    {
        // Ends any progress line first, so the prompt starts on a line of its own.
        EndLine();
        err_ << prompt;
        err_.flush();
        char line[256];
        // fgets returns null at end of input or on a read error, and both give the null text.
        if (!std::fgets(line, sizeof line, stdin))
            return QString();
        return QString::fromLocal8Bit(line).trimmed().toLower();
    }

    QTextStream& err_;
    QString word_;
    bool skipExisting_;
    bool terminal_;
    bool lineOpen_ = false;
};

// What both commands share: the path list, the services, the report and the exit status.
struct TRunLine {
    CommandLine cl;
    TPathList list;
    THeadlessServices services;
};

TRunLine ParseRun(const QStringList& args, const char* command, QStringList values, QStringList flags)
{
    values << kOut << kPasswordFile << SaveOptionValues();
    flags << kOverwrite << kSkipExisting << kDeleteSource << kSort << SaveOptionFlags();
    TRunLine line;
    // The photo settings are copied from the viewer's services into the headless services before
    // parsing.
    line.services.TakePhotoSettings(ViewerServices());
    line.cl = CommandLine::Parse(args, values, flags);
    if (line.cl.positional.isEmpty())
        throw UsageError{QStringLiteral("%1 takes one or more FILEs").arg(QLatin1String(command))};
    // Both give a standing answer to the overwrite question, so together they cannot hold.
    if (line.cl.Flag(kOverwrite) && line.cl.Flag(kSkipExisting))
        throw UsageError{QStringLiteral("--overwrite and --skip-existing contradict each other")};
    return line;
}

// Reads the password once when a container is written or read.
QString Password(TRunLine& line, bool needed)
{
    // The password is read when needed, or whenever --password-file is given; otherwise no prompt
    // is made.
    if (!needed && !line.cl.options.count(kPasswordFile))
        return QString();
    // Stored in the services as well, so that loads of encrypted sources can use it.
    line.services.Password = ReadPassword(Value(line.cl, kPasswordFile), "Password: ");
    return line.services.Password;
}

bool AnyContainer(const QStringList& paths)
{
    // Containers are recognised by the ".cif" extension in any case.
    return std::any_of(paths.begin(), paths.end(),
                       [](const QString& p) { return p.endsWith(QLatin1String(".cif"), Qt::CaseInsensitive); });
}

int Report(const TRunResult& result, TTerminalHost& host, QTextStream& err, const QString& outDir)
{
    host.EndLine();
    // A run that did not start had its missing output directory left uncreated.
    if (!result.Started) {
        err << "The specified directory does not exist: " << outDir << '\n';
        return kFailure;
    }
    for (const QString& path : result.Declined)
        err << "Not overwritten: " << path << '\n';
    // Aborted means Cancel was chosen in an overwrite question.
    if (result.Aborted)
        err << "Cancelled after " << result.Position << " files.\n";
    QString message = result.Message();
    // The final message separates errors with carriage returns; the terminal gets newlines
    // instead.
    message.replace(u'\r', u'\n');
    err << message << '\n';
    // Declined files and a stopped run do not count as failure; only errors and a cancel do.
    return result.Errors.isEmpty() && !result.Aborted ? kOk : kFailure;
}

void PrintBatchHelp(QTextStream& out)
{
    out << "Usage: vantoric-cli batch [OPTIONS] FILE...\n"
           "Converts, renames or both every FILE, in the order given.\n"
           "  --action convert|rename|both   what to do (convert)\n"
           "  --to TYPE                      the target type by extension: "
        << TargetExtensions(true)
        << "\n"
           "                                 (the save options of vantoric-cli convert --help apply)\n"
           "  --out DIR                      write into DIR (default: beside each source)\n"
           "  --overwrite                    replace existing files without asking\n"
           "  --skip-existing                keep existing files without asking\n"
           "  --delete-source                delete each source after its conversion; a rename moves\n"
           "  --simulate                     change nothing; print each FILE, a tab and its new path\n"
           "  --sort                         process the files sorted by path, ignoring case\n"
           "  --jobs N                       conversions at once (default: the cores, at most 4)\n"
           "  --password-file F              the password of encrypted files (first line of F)\n"
           "Rename page (with --action rename or both):\n"
           "  --prefix T, --suffix T         text before and after the base name\n"
           "  --search T, --replace T        replace T in the name (first occurrence)\n"
           "  --all-occurrences, --case-sensitive\n"
           "  --ext T [--add-ext]            rename the extension to T (or add T)\n"
           "  --case upper|lower             change the case of ASCII letters\n"
           "Renumber page (with --action rename or both; numbers as 12, $1E or 0x1E):\n"
           "  --prefix-num N, --suffix-num N, --ext-num N   numbers from N, one step per file\n"
           "  --from N, --to-num N, --replace-num N         replace a number between the two found in the name\n"
           "  --increase N                                  the step (default 0)\n"
           "  --remove name|ext                             drop the name or the extension for the numbers\n"
           "  --leading T, --trailing T                     text before and after the base name at the end\n";
}

void PrintAlbumHelp(QTextStream& out)
{
    out << "Usage: vantoric-cli album [OPTIONS] FILE...\n"
           "Writes a thumbnail of every FILE and HTML pages showing them, linked to the pictures.\n"
           "  --out DIR                 thumbnails, copies and pages go here (default: current directory)\n"
           "  --type jpg|gif            thumbnail type (jpg); its save options of convert --help apply\n"
           "  --size WxH                thumbnail box, 16 to 256 each (128x96)\n"
           "  --no-fix-aspect           stretch to the box instead of keeping the proportions\n"
           "  --filter N                resize filter 0 None, 1 Linear, 2 Hermite, 3 Bell, 4 BSpline,\n"
           "                            5 Lanczos3, 6 Mitchell (0)\n"
           "  --columns C, --rows R     thumbnails per page, 1 to 64 each (5 x 4)\n"
           "  --label KIND|TEXT         name, size, name-size, name-no-ext, index, absolute-index (name),\n"
           "                            or any other text, shown under every thumbnail\n"
           "  --align left|center|right label alignment (center)\n"
           "  --border N                thumbnail border width, 0 to 99 (0)\n"
           "  --title T                 page title (none)\n"
           "  --base NAME               page files NAME_001.htm, ... (Page)\n"
           "  --optimize                pages without line breaks\n"
           "  --first-link T, --prev-link T, --next-link T, --last-link T, --index-link T\n"
           "                            link texts (First, Previous, Next, Last, Page:); empty leaves one out\n"
           "  --background #RRGGBB      page colour (#FFFFFF)\n"
           "  --text-color #RRGGBB      text (#000099)\n"
           "  --link-color #RRGGBB      links (#660066)\n"
           "  --vlink-color #RRGGBB     visited links (#CC99CC)\n"
           "  --alink-color #RRGGBB     active links (#33FF99)\n"
           "  --copy-source             copy each picture into DIR (moved with --delete-source)\n"
           "  --overwrite, --skip-existing, --delete-source, --sort, --password-file F  as for batch\n";
}

}  // namespace

int Batch(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.contains(QLatin1String("--help"))) {
        PrintBatchHelp(out);
        return kOk;
    }
    const QString action = QStringLiteral("--action"), to = QStringLiteral("--to"), jobs = QStringLiteral("--jobs");
    QStringList values = {action, to, jobs};
    QStringList flags = {QStringLiteral("--simulate")};
    // Each page option goes into the flag list or the value list, following kRenameFlags.
    for (const QString& name : RenamePage() + RenumberPage())
        (kRenameFlags.contains(name) ? flags : values) << name;
    TRunLine line = ParseRun(args, "batch", values, flags);
    const CommandLine& cl = line.cl;

    TBatchSettings s;
    // The choices follow TBatchAction's order: convert 0, rename 1, both 2.
    s.Action = TBatchAction(
        Choice(cl, action, {QStringLiteral("convert"), QStringLiteral("rename"), QStringLiteral("both")}, 0));
    // Both Convert and ConvertAndRename write pictures, so both need --to.
    const bool converting = s.Action != TBatchAction::Rename;
    if (converting) {
        if (!cl.options.count(to))
            throw UsageError{
                QStringLiteral("batch needs --to TYPE to convert (one of %1)").arg(TargetExtensions(true))};
        // The type may be given as "jpg" or ".JPG", in any case.
        s.TargetType = BatchTargetTypeOf(Value(cl, to));
        if (s.TargetType < 0)
            throw UsageError{
                QStringLiteral("--to takes one of %1, not \"%2\"").arg(TargetExtensions(true), Value(cl, to))};
        // The save options are checked against the chosen type's extension.
        s.Options = SaveOptions(cl, BatchTargetTypes()[s.TargetType].Extension);
    } else if (cl.options.count(to)) {
        throw UsageError{QStringLiteral("--to does not apply to --action rename")};
    } else {
        // A plain rename writes no picture, so any save option given is refused.
        for (const QString& name : SaveOptionValues())
            if (Given(cl, name))
                throw UsageError{
                    QStringLiteral("%1 does not apply to --action rename, which writes no picture").arg(name)};
    }

    // Returns the first option of the page that was given, or an empty text.
    const auto given = [&](const QStringList& page) {
        for (const QString& name : page)
            if (Given(cl, name))
                return name;
        return QString();
    };
    const QString renameFlag = given(RenamePage()), renumberFlag = given(RenumberPage());
    if (!renameFlag.isEmpty() && !renumberFlag.isEmpty())
        throw UsageError{QStringLiteral("%1 is of the rename page and %2 of the renumber page; use one page")
                             .arg(renameFlag, renumberFlag)};
    // At most one of the two names is non-empty after the check above, so the sum is the one
    // given.
    if (s.Action == TBatchAction::Convert && !(renameFlag + renumberFlag).isEmpty())
        throw UsageError{QStringLiteral("%1 needs --action rename or both").arg(renameFlag + renumberFlag)};
    // Both pages are always filled; Naming.Renumber chooses one. With no page option the empty
    // rename rules apply and leave names unchanged.
    TRenameRules& r = s.Naming.Rename;
    r.Prefix = Value(cl, QStringLiteral("--prefix"));
    r.Suffix = Value(cl, QStringLiteral("--suffix"));
    r.Search = Value(cl, QStringLiteral("--search"));
    r.Replace = Value(cl, QStringLiteral("--replace"));
    r.AllOccurrences = cl.Flag(QStringLiteral("--all-occurrences"));
    r.CaseSensitive = cl.Flag(QStringLiteral("--case-sensitive"));
    r.Ext = Value(cl, QStringLiteral("--ext"));
    r.AddExt = cl.Flag(QStringLiteral("--add-ext"));
    // keep, upper and lower follow the order of TRenameRules::Case.
    r.ChangeCase = TRenameRules::Case(Choice(
        cl, QStringLiteral("--case"), {QStringLiteral("keep"), QStringLiteral("upper"), QStringLiteral("lower")}, 0));
    TRenumberRules& n = s.Naming.Number;
    s.Naming.Renumber = !renumberFlag.isEmpty();
    n.PrefixNum = Value(cl, QStringLiteral("--prefix-num"));
    n.SuffixNum = Value(cl, QStringLiteral("--suffix-num"));
    n.ExtNum = Value(cl, QStringLiteral("--ext-num"));
    n.StartNum = Value(cl, QStringLiteral("--from"));
    n.EndNum = Value(cl, QStringLiteral("--to-num"));
    n.ReplaceNum = Value(cl, QStringLiteral("--replace-num"));
    n.IncNum = Value(cl, QStringLiteral("--increase"));
    // "name" maps to Remove::FileName and "ext" to Remove::Ext, by position.
    n.RemoveMode = TRenumberRules::Remove(Choice(
        cl, QStringLiteral("--remove"), {QStringLiteral("keep"), QStringLiteral("name"), QStringLiteral("ext")}, 0));
    n.Leading = Value(cl, QStringLiteral("--leading"));
    n.Tailing = Value(cl, QStringLiteral("--trailing"));

    s.OutputDir = Value(cl, kOut);
    s.Overwrite = cl.Flag(kOverwrite);
    s.DeleteSource = cl.Flag(kDeleteSource);
    s.Simulate = cl.Flag(QStringLiteral("--simulate"));
    // The default is the thread count clamped to 1 to 4; 1 to 16 are passed to Ranged as the
    // limits.
    s.Workers = cl.Ranged(jobs, std::clamp(QThread::idealThreadCount(), 1, 4), 1, 16);

    TTerminalHost host(err, BatchActionWord(s.Action), cl.Flag(kSkipExisting));
    // Sorting is set before the paths are added, so each path is placed at its sorted position.
    line.list.SetSorted(cl.Flag(kSort));
    // The host always answers Yes, so duplicates are skipped and the result cannot be an abort.
    line.list.Add(cl.positional, host);
    // A password is needed to write CIF or to read any .cif source, but not when simulating or
    // only renaming.
    const bool container = converting && !s.Simulate && (s.Options.Kind == okCif || AnyContainer(line.list.Paths()));
    const QString password = Password(line, container);
    // CIF output is written with the same password that reads the sources.
    if (s.Options.Kind == okCif)
        s.Options.CifPassword = password;
    // The services stay installed for the rest of the command, while installed lives.
    const TInstallServices installed(line.services);

    TBatchRun run(host);
    const TBatchResult result = run.Run(line.list.Paths(), s);
    // Simulation is filled only with --simulate; each line holds the source, a tab and the new
    // path.
    for (const TSimulatedName& name : result.Simulation)
        out << name.Source << '\t' << name.Target << '\n';
    // stdout is flushed first, so its lines come before the report on err.
    out.flush();
    return Report(result, host, err, s.OutputDir);
}

int Album(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.contains(QLatin1String("--help"))) {
        PrintAlbumHelp(out);
        return kOk;
    }
    const QString columns = QStringLiteral("--columns"), rows = QStringLiteral("--rows"),
                  size = QStringLiteral("--size"), type = QStringLiteral("--type"), filter = QStringLiteral("--filter"),
                  label = QStringLiteral("--label"), base = QStringLiteral("--base"), title = QStringLiteral("--title"),
                  border = QStringLiteral("--border"), align = QStringLiteral("--align");
    const QString links[] = {QStringLiteral("--first-link"), QStringLiteral("--prev-link"),
                             QStringLiteral("--next-link"), QStringLiteral("--last-link"),
                             QStringLiteral("--index-link")};
    const QString colours[] = {QStringLiteral("--background"), QStringLiteral("--text-color"),
                               QStringLiteral("--link-color"), QStringLiteral("--vlink-color"),
                               QStringLiteral("--alink-color")};
    QStringList values = {columns, rows, size, type, filter, label, base, title, border, align};
    for (const QString& name : links)
        values << name;
    for (const QString& name : colours)
        values << name;
    TRunLine line =
        ParseRun(args, "album", values,
                 {QStringLiteral("--no-fix-aspect"), QStringLiteral("--copy-source"), QStringLiteral("--optimize")});
    const CommandLine& cl = line.cl;

    TAlbumSettings s;
    // jpg is position 0 and gif is position 1.
    s.GifThumbnails = Choice(cl, type, {QStringLiteral("jpg"), QStringLiteral("gif")}, 0) == 1;
    // The save options must belong to the thumbnail format.
    s.Options = SaveOptions(cl, s.GifThumbnails ? QStringLiteral(".GIF") : QStringLiteral(".JPG"));
    // Without --size, the default box in TAlbumSettings stays.
    if (const auto box = cl.Size(size, 16, 256)) {
        s.Width = box->width();
        s.Height = box->height();
    }
    s.FixAspect = !cl.Flag(QStringLiteral("--no-fix-aspect"));
    s.Filter = cl.Ranged(filter, 0, 0, 6);
    s.Columns = cl.Ranged(columns, 5, 1, 64);
    s.Rows = cl.Ranged(rows, 4, 1, 64);
    s.Border = cl.Ranged(border, 0, 0, 99);
    // "none" is accepted at position 0 although the help leaves it out; the default 2 is center.
    s.Align = TAlbumAlign(
        Choice(cl, align,
               {QStringLiteral("none"), QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")}, 2));
    if (cl.options.count(label)) {
        const QStringList kinds = {QStringLiteral("name"),      QStringLiteral("size"),
                                   QStringLiteral("name-size"), QStringLiteral("name-no-ext"),
                                   QStringLiteral("index"),     QStringLiteral("absolute-index")};
        // The match is exact, unlike Choice: "Name" is not a kind and becomes the label text
        // "Name".
        const int kind = int(kinds.indexOf(Value(cl, label)));
        s.Label = kind >= 0 ? TAlbumLabel(kind) : TAlbumLabel::Text;
        s.LabelText = kind >= 0 ? QString() : Value(cl, label);
    }
    // The fallback is the current default, so leaving --base out keeps it.
    s.BaseName = Value(cl, base, s.BaseName);
    s.Title = Value(cl, title);
    // The pointers follow the order of links[], so index i pairs each option with its field.
    QString* linkTexts[] = {&s.FirstLink, &s.PrevLink, &s.NextLink, &s.LastLink, &s.IndexLink};
    // A value given empty replaces the default text, which leaves that link out.
    for (int i = 0; i < 5; ++i)
        *linkTexts[i] = Value(cl, links[i], *linkTexts[i]);
    // s.Colors follows the order of colours[]: background, text, link, visited, active.
    for (int i = 0; i < 5; ++i)
        s.Colors[i] = cl.Color(colours[i], s.Colors[i]);
    s.Optimize = cl.Flag(QStringLiteral("--optimize"));
    s.OutputDir = Value(cl, kOut);
    s.CopySource = cl.Flag(QStringLiteral("--copy-source"));
    s.Overwrite = cl.Flag(kOverwrite);
    s.DeleteSource = cl.Flag(kDeleteSource);

    TTerminalHost host(err, AlbumActionWord(), cl.Flag(kSkipExisting));
    line.list.SetSorted(cl.Flag(kSort));
    line.list.Add(cl.positional, host);
    // Only sources are read as containers here; the password lands in line.services.Password, so
    // the return value is not needed.
    Password(line, AnyContainer(line.list.Paths()));
    const TInstallServices installed(line.services);

    TAlbumRun run(host);
    const TAlbumResult result = run.Run(line.list.Paths(), s);
    out.flush();
    return Report(result, host, err, s.OutputDir);
}

}  // namespace vantoric::cli
