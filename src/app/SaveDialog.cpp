/*
 * Extends the non-native save file dialog with a preview pane on the right and an Option button
 * under the button box. SetFilter turns a filter string of text and pattern pairs into Qt name
 * filters with patterns that ignore case. It also keeps the plain texts, so FilterIndex can map
 * the selected filter back to a number counted from 1. A change of filter and a click on the
 * option button are passed on as signals that carry the dialog itself. RunSaveDialog shows the
 * dialog modally unless SetSaveDialogRunner has installed a runner, which then decides the result.
 */
#include "app/SaveDialog.h"

#include "app/PictureFileDialog.h"
#include "app/PreviewPane.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>

namespace vantoric {

namespace {

std::function<bool(TSaveDialog&)>& Runner()
{
    // A function-local static: one runner for the whole process, empty until one is set.
    static std::function<bool(TSaveDialog&)> runner;
    return runner;
}

// "*.JPG" matches "x.jpg" too, as the file system's wildcards do.
QString AnyCasePattern(const QString& pattern)
{
    QString out;
    for (QChar c : pattern)
        out += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower()) : QString(c);
    return out;
}

}  // namespace

TSaveDialog::TSaveDialog(QWidget* parent, int tag)
    : QFileDialog(parent, QStringLiteral("Save As")), tag_(tag)
{
    setObjectName(QStringLiteral("SaveDialog"));
    // The widget dialog is used because the preview and the button are added to its grid layout.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    SetUpPictureFileDialog(*this);
    resize(920, 520);

    optionButton_ = new QPushButton(QStringLiteral("&Option"), this);
    optionButton_->setObjectName(QStringLiteral("btnOption"));
    optionButton_->setToolTip(QStringLiteral("Set the options for image types"));
    auto* preview = new TPreviewPane(this);
    // The preview and the button are placed only when the dialog's layout is a grid.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int rows = grid->rowCount();
        // The preview takes a new column on the right that spans every existing row.
        grid->addWidget(preview, 0, grid->columnCount(), rows, 1);
        // Below Cancel, in the buttons' column.
        auto* buttons = findChild<QDialogButtonBox*>();
        // The column used when no button box is found.
        int column = grid->columnCount() - 2;
        if (buttons) {
            int row = 0, span = 0, colSpan = 0;
            grid->getItemPosition(grid->indexOf(buttons), &row, &column, &span, &colSpan);
        }
        // A new row below all the existing ones, in the button box's column.
        grid->addWidget(optionButton_, rows, column, Qt::AlignRight | Qt::AlignTop);
    }
    connect(this, &QFileDialog::currentChanged, preview, [preview](const QString& path) { preview->Show(path); });
    connect(this, &QFileDialog::filterSelected, this, [this] { emit TypeChanged(this); });
    connect(optionButton_, &QPushButton::clicked, this, [this] { emit OptionClicked(this); });
}

void TSaveDialog::showEvent(QShowEvent* event)
{
    // The base class runs first, so the buttons are laid out before their size is copied.
    QFileDialog::showEvent(event);
    // As wide and high as the dialog's OK button.
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        const QList<QAbstractButton*> list = buttons->buttons();
        if (!list.isEmpty())
            optionButton_->setFixedSize(list.first()->size());
    }
}

void TSaveDialog::SetFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    texts_.clear();
    QStringList nameFilters;
    // Text and pattern are read as a pair; a trailing text with no pattern is dropped. Example:
    // "JPEG|*.jpg;*.jpeg" gives the text "JPEG" and the filter "JPEG (*.[Jj][Pp][Gg]
    // *.[Jj][Pp][Ee][Gg])".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        texts_ << parts[i];
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            patterns << AnyCasePattern(p.trimmed());
        nameFilters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
    }
    setNameFilters(nameFilters);
}

int TSaveDialog::FilterIndex() const
{
    // With the patterns hidden, the dialog reports the shown text of the filter.
    const QString selected = selectedNameFilter();
    qsizetype index = nameFilters().indexOf(selected);
    // Otherwise the bare text is looked up; when neither is found the index stays -1 and the
    // result is 0.
    if (index < 0)
        index = texts_.indexOf(selected.trimmed());
    return int(index) + 1;
}

void TSaveDialog::SetFilterIndex(int index)
{
    const QStringList filters = nameFilters();
    // An index out of range is ignored and sends no TypeChanged.
    if (index < 1 || index > filters.size())
        return;
    selectNameFilter(filters[index - 1]);
    // Listeners hear of the change just as they do for a choice made in the dialog.
    emit TypeChanged(this);
}

QString TSaveDialog::ChosenFile() const
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return QString();
    QString file = files.first();
    // Only a name with no suffix at all gets the default; "photo.png" stays as it is even when the
    // default is JPG.
    if (QFileInfo(file).suffix().isEmpty() && !defaultSuffix().isEmpty())
        file += u'.' + defaultSuffix();
    return file;
}

bool RunSaveDialog(TSaveDialog& dialog)
{
    if (Runner())
        return Runner()(dialog);
    // An accepted dialog with no selected file counts as no choice.
    return dialog.exec() == QDialog::Accepted && !dialog.ChosenFile().isEmpty();
}

void SetSaveDialogRunner(std::function<bool(TSaveDialog&)> runner)
{
    Runner() = std::move(runner);
}

}  // namespace vantoric
