#pragma once
// What the commands of vantoric-cli share: their options and the loading of a picture.

#include "cli/Convert.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vantoric {
class TPictureEx;
}

namespace vantoric::cli {

// Positional arguments, --name value options and --flag options of one command. A value option also
// takes the form --name=value; a name that is both a flag and a value option is a flag when alone
// and takes a value only as --name=value.
struct CommandLine {
    QStringList positional;
    std::map<QString, QString> options;
    std::set<QString> flags;

    static CommandLine Parse(const QStringList& args, const QStringList& valueOptions,
                             const QStringList& flagOptions = {})
    {
        CommandLine cl;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString& a = args[i];
            if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
                const qsizetype eq = a.indexOf(u'=');
                if (eq > 2 && valueOptions.contains(a.left(eq))) {
                    cl.options[a.left(eq)] = a.mid(eq + 1);
                    continue;
                }
                if (flagOptions.contains(a)) {
                    cl.flags.insert(a);
                    continue;
                }
                if (!valueOptions.contains(a))
                    throw UsageError{QStringLiteral("unknown option %1").arg(a)};
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("%1 needs a value").arg(a)};
                cl.options[a] = args[++i];
            } else {
                cl.positional << a;
            }
        }
        return cl;
    }

    bool Flag(const QString& name) const { return flags.count(name) != 0; }

    std::optional<int> Int(const QString& name) const
    {
        auto it = options.find(name);
        if (it == options.end())
            return std::nullopt;
        bool ok = false;
        const int v = it->second.toInt(&ok);
        if (!ok)
            throw UsageError{QStringLiteral("%1 needs a whole number, not \"%2\"").arg(name, it->second)};
        return v;
    }
};

// The picture in file; throws Error when it cannot be loaded or holds nothing.
std::unique_ptr<TPictureEx> Load(const QString& file);

}  // namespace vantoric::cli
