#pragma once
// Why a picture did not open, said in a user's words for the second line of the window's error box.

#include <QString>

#include <exception>

namespace vantoric {

// One line: the file cannot be read, is empty, the password was not given or was wrong, the extension
// names no picture type, or the content is damaged or not a picture of the type its extension names
// (with the reader's own words where they say more than that).
QString LoadFailureReason(const QString& path, const std::exception& error);

}  // namespace vantoric
