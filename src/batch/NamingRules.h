#pragma once
// The new name of a file of the batch list, from the rename page or the renumber page of the batch
// dialog. Touches no file: the batch run decides what to do with the name.

#include <QString>

#include <cstdint>

namespace vantoric {

// The "Rename options" page.
struct TRenameRules {
    QString Prefix;
    QString Suffix;
    QString Search;
    QString Replace;
    bool CaseSensitive = false;
    bool AllOccurrences = false;  // else the first occurrence only
    QString Ext;                  // without the dot; empty leaves the extension
    bool AddExt = false;          // else the extension is replaced
    enum class Case { Keep, Upper, Lower } ChangeCase = Case::Keep;
};

// The "Renumber options" page. The number boxes hold text, read with ReadInteger when used.
struct TRenumberRules {
    QString PrefixNum;
    QString SuffixNum;
    QString ExtNum;
    QString StartNum;
    QString EndNum;
    QString ReplaceNum;
    QString IncNum;
    enum class Remove { Keep, FileName, Ext } RemoveMode = Remove::Keep;
    QString Leading;
    QString Tailing;
};

// The page showing when the run starts is the one that applies.
struct TNamingRules {
    bool Renumber = false;
    TRenameRules Rename;
    TRenumberRules Number;
};

// A box's text as a signed 32-bit integer: optional spaces before, an optional sign, then decimal
// digits, "$" and hexadecimal digits, or "0x" and hexadecimal digits, and nothing after. Anything
// else, an empty text or a value out of range, gives 0.
int32_t ReadInteger(const QString& text);

// The new path of the file at position index (from 0) of the list: the source's folder and the name
// the rules make of its name.
QString ComputeNewName(const TNamingRules& rules, const QString& sourcePath, int index);

}  // namespace vantoric
