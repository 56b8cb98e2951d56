/*
 * Builds the about dialog: the program's icon, its name and version, and a homepage and a support
 * e-mail link, laid out in a grid above an OK button. The links are TLinkLabel, a QLabel subclass
 * that styles itself as a hyperlink and hands its URL to QDesktopServices when a left click is
 * released over it. Each of the two address constants supplies both a link's visible text and its
 * URL; the e-mail one gets a mailto: prefix. Every widget is created with the dialog as parent, so
 * the dialog owns and deletes them.
 */
#include "app/AboutForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

namespace vantoric {

// Shown as link text and also turned into the link's URL.
const char* const TAboutForm::kHomepage = "https://vantoric.example.org/";
const char* const TAboutForm::kSupportEmail = "support@vantoric.example.org";

namespace {

// A blue, bold, underlined label with a hand pointer that opens a URL when clicked.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString& text, QUrl url, QWidget* parent)
        : QLabel(text, parent)
        , url_(std::move(url))
    {
        QFont f = font();
        f.setBold(true);
        f.setUnderline(true);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        setPalette(p);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Opening only when the release is still inside the label lets a press that is dragged off
        // it cancel the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            QDesktopServices::openUrl(url_);
    }

private:
    QUrl url_;
};

}  // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About Vantoric"));
    // The size is fixed, so the grid must fit its rows into 321 x 212.
    setFixedSize(321, 212);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The program's icon on the button-face colour, stretched into a 50 x 50 frame.
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setFixedSize(50, 50);
    icon->setFrameShape(QFrame::Box);
    // Filling with the button colour first makes the icon's transparent parts show the button
    // face; setScaledContents later stretches these 32 x 32 pixels to 50 x 50.
    QPixmap face(32, 32);
    face.fill(palette().color(QPalette::Button));
    {
        QPainter painter(&face);
        QIcon appIcon = QApplication::windowIcon();
        // A parent's window icon takes precedence over the application-wide one.
        if (parent)
            appIcon = parent->windowIcon();
        appIcon.paint(&painter, face.rect());
    }
    icon->setPixmap(face);
    icon->setScaledContents(true);

    auto* product = new QLabel(QStringLiteral("Vantoric"), this);
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont productFont(QStringLiteral("Times New Roman"));
    productFont.setPixelSize(19);
    productFont.setBold(true);
    product->setFont(productFont);
    QPalette black = product->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    product->setPalette(black);
    product->setAlignment(Qt::AlignCenter);
    product->setWordWrap(true);

    auto* version = new QLabel(QStringLiteral("Version 1.6"), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setAlignment(Qt::AlignCenter);

    auto* homeLabel = new QLabel(QStringLiteral("Homepage:"), this);
    auto* home = new TLinkLabel(QString::fromLatin1(kHomepage), QUrl(QString::fromLatin1(kHomepage)), this);
    home->setObjectName(QStringLiteral("lblHomepage"));
    auto* mailLabel = new QLabel(QStringLiteral("Support E-Mail:"), this);
    auto* mail = new TLinkLabel(QString::fromLatin1(kSupportEmail),
                                QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kSupportEmail)), this);
    mail->setObjectName(QStringLiteral("lblEmail"));

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);  // Escape rejects, which closes too

    // The icon spans rows 0 and 1 of column 0, next to the name and version; the link rows span
    // both columns, and stretching column 1 gives any spare width to the name and version text.
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(product, 0, 1);
    grid->addWidget(version, 1, 1);
    grid->addWidget(homeLabel, 2, 0, 1, 2);
    grid->addWidget(home, 3, 0, 1, 2);
    grid->addWidget(mailLabel, 4, 0, 1, 2);
    grid->addWidget(mail, 5, 0, 1, 2);
    grid->addWidget(ok, 6, 0, 1, 2, Qt::AlignHCenter);
    grid->setColumnStretch(1, 1);
}

}  // namespace vantoric
