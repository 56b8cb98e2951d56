#pragma once
// vantoric-cli associations, associate and unassociate: the options dialog's "File Associations" page
// on the command line.

#include <QStringList>

class QTextStream;

namespace vantoric::cli {

// associations: one line per row, in the page's order: the format, "[x]" when associated or "[ ]",
// the description, the extensions and the row's MIME types.
int ListAssociations(const QStringList& args, QTextStream& out);

// associate EXT... / unassociate EXT...: ticks (associate) or unticks each row that holds one of the
// extensions, with all its extensions, as the page's "&Associate" does. An unknown extension fails
// before anything changes.
int ChangeAssociations(const QStringList& args, bool associate, QTextStream& err);

}  // namespace vantoric::cli
