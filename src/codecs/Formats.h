#pragma once
// Every file format the program knows, one descriptor each in the format table's class order, and
// what the rest of the program builds from that list: the table's rows, lookups by extension, and
// the writers in the order of the save dialog.

#include "graphics/FormatDescriptor.h"

#include <QString>

#include <vector>

namespace vantoric {

// Every format, in the class order of the format table.
const std::vector<const FormatDescriptor*>& AllFormats();

// Enters every format's rows in the format table: each format's first rows in class order, then
// the late rows in class order (the 55 rows in the order the table keeps). Safe to call more than once.
void RegisterFormats();
// What shutdown does: removes the late rows, and with them the classes that have no other row.
void UnregisterFormats();

// The format read under an extension (with or without its dot; case is ignored); null if none.
const FormatDescriptor* FormatOfExtension(const QString& extension);
// The writer of a target extension (with or without its dot; case is ignored, the name compared
// whole, so ".JPEG" has none); null if none.
const WriterInfo* WriterOfExtension(const QString& extension);
// The writers of the Save As type list, in its order.
std::vector<const WriterInfo*> SaveTypes();

}  // namespace vantoric
