/*
 * Builds a modal dialog listing the encoders from AviEncoders, each row showing "description
 * (name)" and keeping the bare name under Qt::UserRole, which Codec reads back from the current
 * row. RunAviCodecDialog preselects the caller's codec, or "mjpeg" when it is empty, then runs the
 * dialog through the replaceable runner or through exec. It writes the choice back only when the
 * dialog is accepted with a row selected. The runner is one function-local static shared by every
 * call and set by SetAviCodecDialogRunner.
 */
#include "app/AviCodecForm.h"

#include "codecs/avi/AviWriter.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantoric {

namespace {

// Created on first use and shared by every dialog; while it is empty, RunAviCodecDialog falls back
// to exec.
std::function<bool(TAviCodecForm&)>& Runner()
{
    static std::function<bool(TAviCodecForm&)> runner;
    return runner;
}

}  // namespace

TAviCodecForm::TAviCodecForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AviCodecForm"));
    setWindowTitle(QStringLiteral("Video Compression"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Compressor:"), this);
    lstCodec = new QListWidget(this);
    lstCodec->setObjectName(QStringLiteral("lstCodec"));
    label->setBuddy(lstCodec);
    for (const TAviCodecInfo& codec : AviEncoders()) {
        auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(codec.description, codec.name), lstCodec);
        item->setData(Qt::UserRole, codec.name);
    }
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lstCodec, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // OK follows whether a row is current; row -1 (none) disables it, and it starts disabled until
    // SelectCodec or a click makes a row current.
    connect(lstCodec, &QListWidget::currentRowChanged, this, [this](int row) { btnOK->setEnabled(row >= 0); });
    btnOK->setEnabled(false);
    layout->addWidget(label);
    layout->addWidget(lstCodec);
    layout->addWidget(buttons);
    resize(420, 360);
}

QString TAviCodecForm::Codec() const
{
    const QListWidgetItem* item = lstCodec->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void TAviCodecForm::SelectCodec(const QString& codec)
{
    // When several rows hold the name, the last one stays current; with no match no row is current
    // and OK stays disabled.
    for (int row = 0; row < lstCodec->count(); ++row)
        if (lstCodec->item(row)->data(Qt::UserRole).toString() == codec)
            lstCodec->setCurrentRow(row);
}

bool RunAviCodecDialog(QWidget* parent, QString& codec)
{
    TAviCodecForm form(parent);
    form.SelectCodec(codec.isEmpty() ? QStringLiteral("mjpeg") : codec);
    const bool accepted = Runner() ? Runner()(form) : form.exec() == QDialog::Accepted;
    // An accepted dialog with no current row counts as cancelled, so the caller's codec is never
    // overwritten with an empty name.
    if (!accepted || form.Codec().isEmpty())
        return false;
    codec = form.Codec();
    return true;
}

void SetAviCodecDialogRunner(std::function<bool(TAviCodecForm&)> runner)
{
    Runner() = std::move(runner);
}

}  // namespace vantoric
