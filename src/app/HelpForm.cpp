/*
 * Shows the help page in a dialog holding a text browser and a Close button; the constructor picks
 * the page once and ShowAt moves within it.
 */
#include "app/HelpForm.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace vantoric {

THelpForm::THelpForm(const QString& helpFile, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Vantoric help"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Closing only hides the dialog, so the same form can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    // Links to other sites go to the desktop's browser; the page's own anchors stay here.
    browser_->setOpenExternalLinks(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(720, 560);
    page_ = QFileInfo::exists(helpFile) ? QUrl::fromLocalFile(helpFile) : QUrl(QStringLiteral("qrc:/help/help.html"));
}

void THelpForm::ShowAt(const QString& fragment)
{
    QUrl url = page_;
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    // The page is loaded only when another one is showing; the comparison ignores the fragment, so
    // a later call on the same page only scrolls.
    if (browser_->source().adjusted(QUrl::RemoveFragment) != page_)
        browser_->setSource(url);
    if (fragment.isEmpty())
        browser_->verticalScrollBar()->setValue(0);
    else
        browser_->scrollToAnchor(fragment);
    show();
    raise();
    activateWindow();
}

}  // namespace vantoric
