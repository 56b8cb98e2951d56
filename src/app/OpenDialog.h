#pragma once
// The open dialog: the picture filters and a preview of the picture under the cursor.

#include <QString>

#include <functional>

class QWidget;

namespace vantoric {

// The dialog's name filters: each entry's text followed by its patterns in the form the dialog reads,
// shown with the patterns hidden so that the texts read as they stand.
QStringList OpenDialogNameFilters();

// Shows the dialog and returns the chosen existing file, or an empty string when cancelled.
QString RunOpenPictureDialog(QWidget* parent);

// Replaces the dialog for the whole process (tests answer it without a modal window); an empty
// function restores it.
void SetOpenDialogRunner(std::function<QString(QWidget*)> runner);

}  // namespace vantoric
