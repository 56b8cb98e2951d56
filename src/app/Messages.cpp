/*
 * Sends message boxes and questions either to a sink set for the whole process or to a modal
 * QMessageBox. Each sink is a function-local static made on first use, and ShowMessage and
 * AskQuestion look it up on every call, so setting or clearing a sink takes effect at once.
 */
#include "app/Messages.h"

namespace vantoric {

namespace {

MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}

QuestionSink& Questions()
{
    static QuestionSink sink;
    return sink;
}

}  // namespace

void SetMessageSink(MessageSink sink)
{
    Sink() = std::move(sink);
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (Sink()) {
        Sink()(parent, icon, title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void SetQuestionSink(QuestionSink sink)
{
    Questions() = std::move(sink);
}

QMessageBox::StandardButton AskQuestion(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    // The sink gets every argument except defaultButton, and its answer is returned unchanged.
    if (Questions())
        return Questions()(parent, icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // The first offered button among Cancel, Abort and No, checked in that order, becomes the
    // Escape button.
    for (const QMessageBox::StandardButton escape : {QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::No})
        if (buttons.testFlag(escape)) {
            box.setEscapeButton(escape);
            break;
        }
    const int pressed = box.exec();
    // exec gives the pressed standard button; any result that is not one of the offered buttons
    // comes back as NoButton.
    return buttons.testFlag(QMessageBox::StandardButton(pressed)) ? QMessageBox::StandardButton(pressed)
                                                                  : QMessageBox::NoButton;
}

}  // namespace vantoric
