#pragma once
// Where the window's message boxes go. The program shows them as modal boxes; tests install a sink
// that records them instead, so that nothing waits for a click.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace vantoric {

using MessageSink = std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)>;

// Replaces the sink for the whole process; an empty sink restores the modal boxes.
void SetMessageSink(MessageSink sink);
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// Where the window's questions go: the button pressed, or NoButton when the box was closed otherwise.
using QuestionSink = std::function<QMessageBox::StandardButton(QWidget* parent, QMessageBox::Icon icon,
                                                               const QString& title, const QString& text,
                                                               QMessageBox::StandardButtons buttons)>;

// Replaces the question sink for the whole process; an empty sink restores the modal boxes.
void SetQuestionSink(QuestionSink sink);
// Asks text with buttons (in the platform's order) and returns the one pressed. Escape or closing the box
// gives the Cancel, Abort or No button when it is offered, else NoButton. defaultButton is the one Enter
// presses (the platform's choice when NoButton).
QMessageBox::StandardButton AskQuestion(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

}  // namespace vantoric
