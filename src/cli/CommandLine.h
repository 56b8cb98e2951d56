#pragma once
// What the commands of vantoric-cli share: their options and the loading of a picture.

#include "cli/Convert.h"

#include <QRegularExpression>
#include <QSize>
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

    // The whole number of name, fallback when it is not given; refused outside low to high.
    int Ranged(const QString& name, int fallback, int low, int high) const
    {
        const int value = Int(name).value_or(fallback);
        if (value < low || value > high)
            throw UsageError{QStringLiteral("%1 takes %2 to %3, not %4").arg(name).arg(low).arg(high).arg(value)};
        return value;
    }

    // The colour #RRGGBB of name as 0xRRGGBB, fallback when it is not given.
    uint32_t Color(const QString& name, uint32_t fallback) const
    {
        const auto it = options.find(name);
        if (it == options.end())
            return fallback;
        static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!colour.match(it->second).hasMatch())
            throw UsageError{QStringLiteral("%1 takes a colour #RRGGBB, not \"%2\"").arg(name, it->second)};
        return it->second.mid(1).toUInt(nullptr, 16);
    }

    // The size WxH of name, each side from low to high; nothing when it is not given.
    std::optional<QSize> Size(const QString& name, int low, int high) const
    {
        const auto it = options.find(name);
        if (it == options.end())
            return std::nullopt;
        static const QRegularExpression form(QStringLiteral("^(\\d{1,9})[xX](\\d{1,9})$"));
        const auto m = form.match(it->second);
        const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (w < low || w > high || h < low || h > high)
            throw UsageError{QStringLiteral("%1 takes WxH, %2 to %3 each, not \"%4\"").arg(name).arg(low).arg(high).arg(it->second)};
        return QSize(w, h);
    }
};

// The picture in file; throws Error when it cannot be loaded or holds nothing.
std::unique_ptr<TPictureEx> Load(const QString& file);

}  // namespace vantoric::cli
