/*
 * Implements the associations, associate and unassociate commands on top of TFileAssociations and
 * the row table from AssociationRows. Listing reads each row's state and MIME types by the row's
 * position. Changing first maps every extension to a row, then ticks or unticks the rows. A
 * warning on err tells the user when no viewer was found.
 */
#include "cli/Associations.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "platform/Associations.h"
#include "platform/Errors.h"

#include <QDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace vantoric::cli {

int ListAssociations(const QStringList& args, QTextStream& out)
{
    // No value options or flags are declared, so any word is positional and refused.
    if (!CommandLine::Parse(args, {}).positional.isEmpty())
        throw UsageError{QStringLiteral("associations takes no arguments")};
    const TFileAssociations associations;
    const auto& rows = AssociationRows();
    // The position in AssociationRows is the row number that TFileAssociations is queried with.
    for (size_t r = 0; r < rows.size(); ++r)
        out << QStringLiteral("%1 %2  %3  %4  %5\n")
                   .arg(rows[r].format, -5)
                   .arg(associations.IsAssociated(int(r)) ? QStringLiteral("[x]") : QStringLiteral("[ ]"),
                        rows[r].description, rows[r].extensions, associations.MimeTypes(int(r)).join(u' '));
    return kOk;
}

int ChangeAssociations(const QStringList& args, bool associate, QTextStream& err)
{
    const QString command = associate ? QStringLiteral("associate") : QStringLiteral("unassociate");
    const CommandLine cl = CommandLine::Parse(args, {});
    if (cl.positional.isEmpty())
        throw UsageError{QStringLiteral("%1 takes one or more extensions").arg(command)};
    std::vector<int> rows;
    // Every extension is resolved before any change, so an unknown one throws with nothing
    // changed; two extensions of one row change that row once.
    for (const QString& ext : cl.positional) {
        const int row = AssociationRowOf(ext);
        if (row < 0)
            throw Error(QStringLiteral("Unknown file extension \"%1\": no format of the associations list has it.")
                            .arg(ext));
        if (std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    TFileAssociations associations;
    for (int row : rows) {
        if (associate)
            associations.Associate(row);
        else
            associations.Unassociate(row);
    }
    // The warning is only advice: the change is made and the result is still kOk.
    if (associate && !QDir::isAbsolutePath(associations.Viewer()))
        err << "vantoric-cli: the viewer \"vantoric\" was found neither beside vantoric-cli nor on PATH; desktops "
               "open the associated files with it once it is installed there.\n";
    return kOk;
}

}  // namespace vantoric::cli
