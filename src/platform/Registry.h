#pragma once
// The registry store: a per-user tree of keys holding typed values (DWORD and string), with
// case-insensitive key and value names, kept in one file under $XDG_CONFIG_HOME/vantoric.
//
// Every change is a read-modify-write of the whole file under an exclusive advisory lock, written to
// a temporary file and renamed into place, so two processes that write at the same moment both keep
// their values and a reader never sees half a file.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace vantoric {

enum class RegValueType { String, DWord };

struct RegValue {
    RegValueType type = RegValueType::String;
    QString string;       // for String
    uint32_t dword = 0;   // for DWord

    static RegValue String(const QString& s) { return {RegValueType::String, s, 0}; }
    static RegValue DWord(uint32_t d) { return {RegValueType::DWord, {}, d}; }
    bool operator==(const RegValue&) const = default;
};

// The whole tree in memory. Key paths use "\" between names ("Software\KORB\SlideShow"); leading,
// trailing and doubled separators are ignored. Names keep the case they were first written with and
// are looked up without regard to case.
class RegistryTree {
public:
    bool HasKey(const QString& keyPath) const;
    void CreateKey(const QString& keyPath);
    // Removes the key with its values and all its subkeys.
    void EraseKey(const QString& keyPath);

    const RegValue* Find(const QString& keyPath, const QString& name) const;
    void Set(const QString& keyPath, const QString& name, const RegValue& value);  // creates the key
    bool Remove(const QString& keyPath, const QString& name);
    QStringList ValueNames(const QString& keyPath) const;  // in the case first written, sorted
    QStringList SubKeyNames(const QString& keyPath) const; // direct children only

    QByteArray Serialize() const;
    // Throws Error on a file that is not a registry store.
    static RegistryTree Parse(const QByteArray& data);

private:
    struct Key {
        QString path;                          // as first written, normalised
        std::map<QString, std::pair<QString, RegValue>> values;  // folded name -> (name, value)
    };
    std::map<QString, Key> keys_;              // folded path -> key
};

class RegistryStore {
public:
    explicit RegistryStore(QString filePath);

    // The current user's store: $XDG_CONFIG_HOME/vantoric/registry.json (~/.config when unset).
    // The path is taken from the environment at each call, so tests may point it elsewhere.
    static RegistryStore& User();

    const QString& FilePath() const { return path_; }

    // A consistent snapshot of the file (empty when it does not exist yet).
    RegistryTree Read() const;
    // Runs fn on the current tree under the exclusive lock and writes the result back atomically.
    // Throws EFileError when the file cannot be written; the stored file is then unchanged.
    void Update(const std::function<void(RegistryTree&)>& fn);

private:
    QString path_;
};

// One key of a store, in the manner of an open registry key. Every call reads or writes the file
// anew; for several writes in one step use RegistryStore::Update.
class RegistryKey {
public:
    RegistryKey(RegistryStore& store, QString keyPath);

    const QString& Path() const { return path_; }
    bool Exists() const;
    void Create();
    void Erase();

    std::optional<RegValue> ReadValue(const QString& name) const;
    std::optional<uint32_t> ReadDWord(const QString& name) const;   // DWORD values only
    std::optional<QString> ReadString(const QString& name) const;   // string values only
    QStringList ValueNames() const;

    void WriteDWord(const QString& name, uint32_t value);
    void WriteString(const QString& name, const QString& value);
    bool DeleteValue(const QString& name);

private:
    RegistryStore& store_;
    QString path_;
};

}  // namespace vantoric
