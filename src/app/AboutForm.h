#pragma once
// The about box: product name, version, the program's icon and two links.

#include <QDialog>

namespace vantoric {

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // The addresses the two links open.
    static const char* const kHomepage;
    static const char* const kSupportEmail;

    explicit TAboutForm(QWidget* parent = nullptr);
};

}  // namespace vantoric
