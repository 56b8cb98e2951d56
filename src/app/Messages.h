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

}  // namespace vantoric
