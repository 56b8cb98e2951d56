#pragma once
// Printing the picture: where it goes on the page, and the print dialog (replaceable in tests).

#include <QRect>
#include <QSize>

#include <functional>

class QPrinter;
class QWidget;

namespace vantoric {

// The picture fills the page in one direction and is centred in the other. An empty rectangle when
// the picture has no width.
QRect PrintRect(QSize picture, QSize page);

// Shows the print dialog for printer: true when the person chose to print. Tests replace it (to set a
// PDF output file, say); an empty function restores it.
bool RunPrintDialog(QPrinter& printer, QWidget* parent);
void SetPrintDialogRunner(std::function<bool(QPrinter&)> runner);

}  // namespace vantoric
