#include "platform/Registry.h"

#include "platform/Errors.h"
#include "platform/FileDescriptor.h"
#include "platform/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QScopeGuard>

#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantoric {

namespace {

// constexpr, so they are ready even for code that runs before main().
constexpr QChar kSeparator(u'\\');
constexpr QLatin1String kDWordTag("dword");
constexpr QLatin1String kStringTag("string");

QStringList SplitPath(const QString& keyPath)
{
    return keyPath.split(kSeparator, Qt::SkipEmptyParts);
}

QString Fold(const QString& name)
{
    return name.toCaseFolded();
}

QString FoldedPath(const QString& keyPath)
{
    return Fold(SplitPath(keyPath).join(kSeparator));
}

[[noreturn]] void RaiseFileError(const QString& what, const QString& path, int err)
{
    throw EFileError(QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), SysErrorMessage(err)));
}

enum class LoadStatus { Missing, Ok, Unreadable };

// Reads the whole data file. The file is replaced only by rename, so one open() sees one complete
// version of it.
LoadStatus LoadFile(const QString& path, QByteArray& data, int& err)
{
    data.clear();
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        err = errno;
        return err == ENOENT ? LoadStatus::Missing : LoadStatus::Unreadable;
    }
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n == 0)
            return LoadStatus::Ok;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            data.clear();
            return LoadStatus::Unreadable;
        }
        data.append(buf, n);
    }
}

// Writes data to a new file in the directory of path, flushes it to disk and renames it over path.
void WriteFileAtomically(const QString& path, const QByteArray& data)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".tmp.XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        RaiseFileError(QStringLiteral("Cannot create a temporary file beside"), path, errno);
    bool renamed = false;
    const auto cleanup = qScopeGuard([&] {
        if (!renamed)
            ::unlink(temp.constData());
    });
    if (!WriteWhole(fd.Get(), reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())))
        RaiseFileError(QStringLiteral("Cannot write"), path, errno);
    if (::fsync(fd.Get()) != 0)
        RaiseFileError(QStringLiteral("Cannot write"), path, errno);
    fd.Reset();
    if (::rename(temp.constData(), target.constData()) != 0)
        RaiseFileError(QStringLiteral("Cannot replace"), path, errno);
    renamed = true;
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    Fd dirFd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() >= 0)
        ::fsync(dirFd.Get());
}

// Holds an exclusive flock on "<path>.lock" for its lifetime. The lock lives on its own file: the
// data file is replaced by rename, so a lock on it would guard an inode nobody opens any more.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString& dataPath)
    {
        const QString lockPath = dataPath + QStringLiteral(".lock");
        fd_.Reset(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (fd_.Get() < 0)
            RaiseFileError(QStringLiteral("Cannot open the lock file"), lockPath, errno);
        while (::flock(fd_.Get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                RaiseFileError(QStringLiteral("Cannot lock"), lockPath, errno);
        }
    }
    // Closing the descriptor releases the lock.

private:
    Fd fd_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// RegistryTree

bool RegistryTree::HasKey(const QString& keyPath) const
{
    const QString folded = FoldedPath(keyPath);
    return folded.isEmpty() || keys_.count(folded) != 0;
}

void RegistryTree::CreateKey(const QString& keyPath)
{
    // Creates every missing ancestor too; an existing ancestor keeps the case it was written with,
    // and a new key continues its parent's spelling.
    QString path;
    QString folded;
    for (const QString& part : SplitPath(keyPath)) {
        if (!path.isEmpty()) {
            path += kSeparator;
            folded += kSeparator;
        }
        folded += Fold(part);
        auto it = keys_.find(folded);
        if (it == keys_.end())
            it = keys_.emplace(folded, Key{path + part, {}}).first;
        path = it->second.path;
    }
}

void RegistryTree::EraseKey(const QString& keyPath)
{
    const QString folded = FoldedPath(keyPath);
    if (folded.isEmpty()) {
        keys_.clear();
        return;
    }
    const QString prefix = folded + kSeparator;
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (it->first == folded || it->first.startsWith(prefix))
            it = keys_.erase(it);
        else
            ++it;
    }
}

const RegValue* RegistryTree::Find(const QString& keyPath, const QString& name) const
{
    const auto key = keys_.find(FoldedPath(keyPath));
    if (key == keys_.end())
        return nullptr;
    const auto value = key->second.values.find(Fold(name));
    return value == key->second.values.end() ? nullptr : &value->second.second;
}

void RegistryTree::Set(const QString& keyPath, const QString& name, const RegValue& value)
{
    CreateKey(keyPath);
    // The root key (empty path) holds values like any other.
    Key& key = keys_[FoldedPath(keyPath)];
    auto& values = key.values;
    const QString folded = Fold(name);
    const auto it = values.find(folded);
    if (it == values.end())
        values.emplace(folded, std::make_pair(name, value));
    else
        it->second.second = value;
}

bool RegistryTree::Remove(const QString& keyPath, const QString& name)
{
    const auto key = keys_.find(FoldedPath(keyPath));
    return key != keys_.end() && key->second.values.erase(Fold(name)) != 0;
}

QStringList RegistryTree::ValueNames(const QString& keyPath) const
{
    QStringList names;
    const auto key = keys_.find(FoldedPath(keyPath));
    if (key != keys_.end()) {
        for (const auto& [folded, entry] : key->second.values)
            names.append(entry.first);
    }
    return names;
}

QStringList RegistryTree::SubKeyNames(const QString& keyPath) const
{
    QStringList names;
    const QString folded = FoldedPath(keyPath);
    const QString prefix = folded.isEmpty() ? QString() : folded + kSeparator;
    for (const auto& [path, key] : keys_) {
        if (path.isEmpty() || !path.startsWith(prefix) || path.indexOf(kSeparator, prefix.size()) >= 0)
            continue;
        names.append(key.path.section(kSeparator, -1));
    }
    return names;
}

QByteArray RegistryTree::Serialize() const
{
    QJsonObject root;
    for (const auto& [folded, key] : keys_) {
        QJsonObject values;
        for (const auto& [foldedName, entry] : key.values) {
            const RegValue& v = entry.second;
            QJsonObject typed;
            if (v.type == RegValueType::DWord)
                typed.insert(kDWordTag, qint64(v.dword));
            else
                typed.insert(kStringTag, v.string);
            values.insert(entry.first, typed);
        }
        root.insert(key.path, values);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

RegistryTree RegistryTree::Parse(const QByteArray& data)
{
    RegistryTree tree;
    if (data.trimmed().isEmpty())
        return tree;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (doc.isNull())
        throw Error(QStringLiteral("The settings file is not valid JSON: %1 at offset %2.")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    if (!doc.isObject())
        throw Error(QStringLiteral("The settings file does not hold an object of keys."));
    const QJsonObject root = doc.object();
    for (auto k = root.begin(); k != root.end(); ++k) {
        if (!k.value().isObject())
            throw Error(QStringLiteral("The settings key \"%1\" is not an object of values.").arg(k.key()));
        tree.CreateKey(k.key());
        const QJsonObject values = k.value().toObject();
        for (auto v = values.begin(); v != values.end(); ++v) {
            const QJsonObject typed = v.value().toObject();
            const auto bad = [&] {
                return Error(QStringLiteral("The settings value \"%1\" of key \"%2\" is neither a dword nor a string.")
                                 .arg(v.key(), k.key()));
            };
            if (!v.value().isObject() || typed.size() != 1)
                throw bad();
            if (typed.contains(kStringTag)) {
                const QJsonValue s = typed.value(kStringTag);
                if (!s.isString())
                    throw bad();
                tree.Set(k.key(), v.key(), RegValue::String(s.toString()));
            } else if (typed.contains(kDWordTag)) {
                const QJsonValue d = typed.value(kDWordTag);
                const double n = d.toDouble(std::nan(""));
                // Accept the signed spelling of a DWORD too (-1 for 0xFFFFFFFF), as people write it by hand.
                if (!d.isDouble() || n != std::floor(n) || n < -2147483648.0 || n > 4294967295.0)
                    throw bad();
                tree.Set(k.key(), v.key(), RegValue::DWord(uint32_t(int64_t(n))));
            } else {
                throw bad();
            }
        }
    }
    return tree;
}

// ---------------------------------------------------------------------------------------------
// RegistryStore

RegistryStore::RegistryStore(QString filePath) : path_(std::move(filePath)) {}

RegistryStore& RegistryStore::User()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    const QString path = QDir::cleanPath(config + QStringLiteral("/vantoric/registry.json"));

    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<RegistryStore>> stores;
    std::lock_guard<std::mutex> lock(mutex);
    auto& store = stores[path];
    if (!store)
        store = std::make_unique<RegistryStore>(path);
    return *store;
}

RegistryTree RegistryStore::Read() const
{
    QByteArray data;
    int err = 0;
    switch (LoadFile(path_, data, err)) {
    case LoadStatus::Missing:
        return {};
    case LoadStatus::Unreadable:
        qWarning("Cannot read the settings file %s: %s; using defaults.", qPrintable(path_), qPrintable(SysErrorMessage(err)));
        return {};
    case LoadStatus::Ok:
        break;
    }
    try {
        return RegistryTree::Parse(data);
    } catch (const Error& e) {
        qWarning("Ignoring the settings file %s: %s", qPrintable(path_), e.what());
        return {};
    }
}

// Reads need no lock: the file is only ever replaced whole, by rename.
//
// A damaged file (not JSON, or not the layout above) reads as an empty tree. The next Update keeps
// its bytes as "<file>.bad" (replacing an older copy) before it writes the new tree, so the user can
// still recover settings from it by hand. A file that cannot be read at all is never replaced.
void RegistryStore::Update(const std::function<void(RegistryTree&)>& fn)
{
    const QString dir = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(dir))
        throw EFileError(QStringLiteral("Cannot create the directory %1.").arg(QDir::toNativeSeparators(dir)));

    ExclusiveLock lock(path_);
    QByteArray data;
    int err = 0;
    const LoadStatus status = LoadFile(path_, data, err);
    // A file that exists but cannot be read is left alone rather than replaced by one that has
    // lost all of its values.
    if (status == LoadStatus::Unreadable)
        RaiseFileError(QStringLiteral("Cannot read"), path_, err);

    RegistryTree tree;
    bool corrupt = false;
    try {
        tree = RegistryTree::Parse(data);
    } catch (const Error& e) {
        qWarning("The settings file %s is damaged (%s); it is kept as %s.bad and replaced.",
                 qPrintable(path_), e.what(), qPrintable(path_));
        corrupt = true;
    }

    fn(tree);
    const QByteArray out = tree.Serialize();
    if (status == LoadStatus::Ok && !corrupt && out == data)
        return;  // nothing changed
    // When the file is a symbolic link (into a dotfiles repository, say), the file it points to is
    // replaced and the link stays.
    const QFileInfo info(path_);
    const QString target = !info.isSymLink() ? path_ : info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    if (corrupt)
        WriteFileAtomically(path_ + QStringLiteral(".bad"), data);
    WriteFileAtomically(target, out);
}

// ---------------------------------------------------------------------------------------------
// RegistryKey

RegistryKey::RegistryKey(RegistryStore& store, QString keyPath) : store_(store), path_(std::move(keyPath)) {}

bool RegistryKey::Exists() const
{
    return store_.Read().HasKey(path_);
}

void RegistryKey::Create()
{
    store_.Update([&](RegistryTree& tree) { tree.CreateKey(path_); });
}

void RegistryKey::Erase()
{
    store_.Update([&](RegistryTree& tree) { tree.EraseKey(path_); });
}

std::optional<RegValue> RegistryKey::ReadValue(const QString& name) const
{
    const RegistryTree tree = store_.Read();
    if (const RegValue* v = tree.Find(path_, name))
        return *v;
    return std::nullopt;
}

std::optional<uint32_t> RegistryKey::ReadDWord(const QString& name) const
{
    const auto v = ReadValue(name);
    if (v && v->type == RegValueType::DWord)
        return v->dword;
    return std::nullopt;
}

std::optional<QString> RegistryKey::ReadString(const QString& name) const
{
    const auto v = ReadValue(name);
    if (v && v->type == RegValueType::String)
        return v->string;
    return std::nullopt;
}

QStringList RegistryKey::ValueNames() const
{
    return store_.Read().ValueNames(path_);
}

void RegistryKey::WriteDWord(const QString& name, uint32_t value)
{
    store_.Update([&](RegistryTree& tree) { tree.Set(path_, name, RegValue::DWord(value)); });
}

void RegistryKey::WriteString(const QString& name, const QString& value)
{
    store_.Update([&](RegistryTree& tree) { tree.Set(path_, name, RegValue::String(value)); });
}

bool RegistryKey::DeleteValue(const QString& name)
{
    bool removed = false;
    store_.Update([&](RegistryTree& tree) { removed = tree.Remove(path_, name); });
    return removed;
}

}  // namespace vantoric
