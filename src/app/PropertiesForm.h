#pragma once
// The properties window (File > Properties): the file, the picture's size and format, its colour
// profile and the main EXIF fields of a photograph, in a two-column table.

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QTableWidget;

namespace vantoric {

class TGraphic;

class TPropertiesForm : public QDialog {
    Q_OBJECT
public:
    TPropertiesForm(const QString& fileName, const TGraphic& graphic, QWidget* parent = nullptr);

    // What the table shows, label and value per row.
    static std::vector<std::pair<QString, QString>> Rows(const QString& fileName, const TGraphic& graphic);

private:
    QTableWidget* table_;
};

}  // namespace vantoric
