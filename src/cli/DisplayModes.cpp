/*
 * Runs display-modes: it lists the modes the XRandR backend reports, or changes to one named by
 * --set, optionally storing it with --store, or restores the default with --default. The mode list
 * is filled from the backend and asks its questions through prompts that always agree, because the
 * command line already states what the user wants. Report turns the change result into its message
 * on standard output and kOk, or on standard error and kFailure.
 */
#include "cli/DisplayModes.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "platform/DisplayModes.h"
#include "platform/Errors.h"

#include <QTextStream>

namespace vantoric::cli {

namespace {

// Naming the change on the command line is the answer to the page's questions; the report is printed
// by the command from the result.
class TCommandLinePrompts : public TDisplayModePrompts {
public:
    // Every confirmation is answered yes and every notice is dropped, so a change goes ahead
    // without waiting; the outcome reaches the user only through Report.
    bool Confirm(const QString&, const QString&, TMessageIcon) override { return true; }
    void Show(const QString&, const QString&, TMessageIcon) override {}
};

// The message text for every result comes from DisplayChangeMessage; only Successful goes to out
// and returns kOk.
int Report(DisplayChangeResult result, QTextStream& out, QTextStream& err)
{
    const QString text = DisplayChangeMessage(result).text;
    if (result == DisplayChangeResult::Successful) {
        out << text << '\n';
        return kOk;
    }
    err << text << '\n';
    return kFailure;
}

}  // namespace

int DisplayModes(const QStringList& argsIn, QTextStream& out, QTextStream& err)
{
    // --store and --default take no value.
    QStringList args = argsIn;
    // removeAll drops every copy, so a repeated flag counts once, and the flags are gone before
    // CommandLine::Parse, which would reject them as unknown options.
    const bool store = args.removeAll(QStringLiteral("--store")) > 0;
    const bool restore = args.removeAll(QStringLiteral("--default")) > 0;
    const QString setName = QStringLiteral("--set"), displayName = QStringLiteral("--display");
    const CommandLine cl = CommandLine::Parse(args, {setName, displayName});
    if (!cl.positional.isEmpty())
        throw UsageError{QStringLiteral("display-modes takes no FILE")};
    // --set and --default cannot be combined, and --store makes sense only together with --set.
    const auto set = cl.options.find(setName);
    if (set != cl.options.end() && restore)
        throw UsageError{QStringLiteral("display-modes takes --set or --default, not both")};
    if (store && set == cl.options.end())
        throw UsageError{QStringLiteral("--store needs --set TEXT")};
    const auto display = cl.options.find(displayName);

    // An empty name is passed when --display is not given.
    const std::unique_ptr<TDisplayBackend> backend =
        MakeXRandRBackend(display == cl.options.end() ? QString() : display->second);
    TCommandLinePrompts prompts;
    TDisplayModeList list(*backend, prompts);
    list.Fill();
    // An empty list means there is nothing to list or change, so it is reported as an error.
    if (list.Entries().isEmpty())
        throw Error(QStringLiteral("No display modes: the X display cannot be reached, has no XRandR 1.2, or has no "
                                   "connected output."));

    if (set != cl.options.end()) {
        // The mode is found by its listed text; -1 means none matched, and the message points to
        // the listing.
        const int entry = list.IndexOf(set->second);
        if (entry < 0)
            throw Error(QStringLiteral("No display mode reads \"%1\"; vantoric-cli display-modes lists them.")
                            .arg(set->second));
        return Report(*list.Change(entry, store), out, err);
    }
    if (restore)
        return Report(*list.RestoreDefault(), out, err);

    // With neither --set nor --default the modes are listed, the current one marked with "* ".
    for (int i = 0; i < list.Entries().size(); ++i)
        out << (i == list.ItemIndex() ? "* " : "  ") << list.Entries()[i] << '\n';
    return kOk;
}

}  // namespace vantoric::cli
