#pragma once
// vantoric-cli batch and album: the batch dialog's two runs from the command line.

#include <QStringList>

class QTextStream;

namespace vantoric::cli {

// batch [OPTIONS] FILE...: convert, rename or both (batch --help lists the options).
int Batch(const QStringList& args, QTextStream& out, QTextStream& err);

// album [OPTIONS] FILE...: thumbnails and HTML pages (album --help lists the options).
int Album(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace vantoric::cli
