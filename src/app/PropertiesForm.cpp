/*
 * Collects the properties of a file and its picture as label and value pairs, then shows them
 * read-only in a two-column table. Rows always starts with the file name and folder taken from the
 * path. It adds the file size only when the file exists, then the picture's size, then a colour
 * row when the reported format lies in the known range. Only a TDibGraphic adds photo metadata: a
 * colour profile row when ICC data is present, and one row per field that ExifFields returns. The
 * constructor uses Rows as it is, so the table lists the rows in the order they are added here.
 */
#include "app/PropertiesForm.h"

#include "graphics/DibGraphic.h"
#include "photo/ColorProfile.h"
#include "photo/ExifFields.h"
#include "platform/Graphic.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantoric {

std::vector<std::pair<QString, QString>> TPropertiesForm::Rows(const QString& fileName, const TGraphic& graphic)
{
    std::vector<std::pair<QString, QString>> rows;
    const QFileInfo info(fileName);
    rows.emplace_back(QStringLiteral("File"), info.fileName());
    rows.emplace_back(QStringLiteral("Folder"), info.absolutePath());
    // Name and folder come from the path alone; the size row needs the file to exist, so a path
    // with nothing behind it shows no size.
    if (info.exists())
        rows.emplace_back(QStringLiteral("File size"),
                          QStringLiteral("%1 bytes").arg(QLocale::c().toString(info.size())));
    rows.emplace_back(QStringLiteral("Picture"),
                      QStringLiteral("%1 x %2 pixels").arg(graphic.Width()).arg(graphic.Height()));
    const int format = graphic.ReportedPixelFormat();
    // A format value outside the range from pfBlackWhite to pfTrueColor gets no Colors row rather
    // than a description.
    if (format >= pfBlackWhite && format <= pfTrueColor)
        rows.emplace_back(QStringLiteral("Colors"), PixelFormatDescription(format));

    // Only the DIB graphic carries photo metadata; any other graphic stops at the basic rows.
    const auto* dib = dynamic_cast<const TDibGraphic*>(&graphic);
    if (!dib)
        return rows;
    const TPhotoMetadata& photo = dib->PhotoMetadata();
    if (!photo.icc.isEmpty()) {
        const QString name = ProfileDescription(photo.icc);
        // A profile whose description is empty still gets a row, shown as "(unnamed)".
        rows.emplace_back(QStringLiteral("Color profile"), name.isEmpty() ? QStringLiteral("(unnamed)") : name);
    }
    for (const TExifField& field : ExifFields(photo.exif))
        rows.emplace_back(field.label, field.value);
    return rows;
}

TPropertiesForm::TPropertiesForm(const QString& fileName, const TGraphic& graphic, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PropertiesForm"));
    setWindowTitle(QStringLiteral("Properties"));
    const auto rows = Rows(fileName, graphic);
    // The row count comes from Rows, so each index the loop below fills already exists.
    table_ = new QTableWidget(int(rows.size()), 2, this);
    table_->setObjectName(QStringLiteral("tblProperties"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    table_->verticalHeader()->hide();
    // Rows as high as a line of text, so the usual dozen fields show without scrolling.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < int(rows.size()); ++i) {
        table_->setItem(i, 0, new QTableWidgetItem(rows[size_t(i)].first));
        table_->setItem(i, 1, new QTableWidgetItem(rows[size_t(i)].second));
    }
    // The label column fits its longest label; the stretched last section gives the values the
    // rest of the width.
    table_->resizeColumnToContents(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close sends rejected, so the dialog closes through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(480, 460);
}

}  // namespace vantoric
