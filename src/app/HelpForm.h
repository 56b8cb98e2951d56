#pragma once
// THelpForm: the help page in a window of the program, so that help shows without a browser. The page
// is the help file beside the program when there is one, else the page bundled in the program.

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace vantoric {

class THelpForm : public QDialog {
    Q_OBJECT
public:
    THelpForm(const QString& helpFile, QWidget* parent);

    // Shows the page at the anchor named fragment (the top for an empty one) and brings the window up.
    void ShowAt(const QString& fragment);
    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
    QUrl page_;
};

}  // namespace vantoric
