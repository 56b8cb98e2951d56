#include "app/Messages.h"

namespace vantoric {

namespace {

MessageSink& Sink()
{
    static MessageSink sink;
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

}  // namespace vantoric
