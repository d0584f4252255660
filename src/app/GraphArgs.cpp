// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphArgs.h"

#include <algorithm>

// Turns the argument list into a TGraphArgs in one pass, then checks the options against each
// other, since they may come in any order. Mistakes leave as EUsage, so a returned result has
// passed the checks or asks for help. WantsCommandLine looks at the same arguments separately, to
// tell whether they are meant for this parser or for the window.
TGraphArgs ParseGraphArgs(const QStringList& Args) {
    TGraphArgs a;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QString& arg = Args[i];
        // Takes the next word and moves the loop's index past it, so it isn't parsed again. The
        // word is taken as it stands: in "--apply --save" the file name is "--save".
        const auto value = [&]() -> QString {
            if (i + 1 >= Args.size()) throw EUsage{QStringLiteral("%1 needs a value.").arg(arg)};
            return Args[++i];
        };
        if (arg == QLatin1String("--help")) {
            a.bHelp = true;
        } else if (arg == QLatin1String("--apply")) {
            a.Apply = value();
        } else if (arg == QLatin1String("--save")) {
            a.Save = value();
        } else if (arg == QLatin1String("--wait")) {
            const QString v = value();
            bool ok = false;
            a.WaitSec = v.toDouble(&ok);
            // The upper bound is one day, 86400 seconds; as milliseconds that is 86400000, which
            // still fits the int a timer takes.
            if (!ok || a.WaitSec < 0 || a.WaitSec > 24 * 3600)
                throw EUsage{QStringLiteral("--wait takes a number of seconds, not \"%1\".").arg(v)};
            a.bWait = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw EUsage{QStringLiteral("unknown option \"%1\".").arg(arg), true};
        } else {
            a.Positional << arg;
        }
    }
    // Help wins over a bad combination such as --apply with --save, but an unknown option has
    // already thrown by now.
    if (a.bHelp) return a;
    if (!a.Apply.isEmpty() && !a.Save.isEmpty())
        throw EUsage{QStringLiteral("Give --apply or --save, not both.")};
    if (a.bWait && a.Apply.isEmpty()) throw EUsage{QStringLiteral("--wait goes with --apply.")};
    if (a.Positional.size() > 2) throw EUsage{QStringLiteral("Unexpected \"%1\".").arg(a.Positional.at(2))};
    return a;
}

// Any option but Qt's own, which the window takes with one dash or two.
bool WantsCommandLine(const QStringList& Args) {
    static const QStringList qt{QStringLiteral("platform"),
                                QStringLiteral("platformpluginpath"),
                                QStringLiteral("platformtheme"),
                                QStringLiteral("plugin"),
                                QStringLiteral("qwindowgeometry"),
                                QStringLiteral("qwindowicon"),
                                QStringLiteral("qwindowtitle"),
                                QStringLiteral("reverse"),
                                QStringLiteral("session"),
                                QStringLiteral("style"),
                                QStringLiteral("stylesheet"),
                                QStringLiteral("widgetcount"),
                                QStringLiteral("display"),
                                QStringLiteral("geometry"),
                                QStringLiteral("name"),
                                QStringLiteral("title"),
                                QStringLiteral("sync"),
                                QStringLiteral("nograb"),
                                QStringLiteral("dograb")};
    // The name is compared without its dashes and without a value: "--style=fusion" becomes
    // "style" and is Qt's, while "--apply" matches nothing and gives True. Arguments with a single
    // dash don't count.
    return std::ranges::any_of(Args, [](const QString& a) {
        return a.startsWith(QLatin1String("--")) && !qt.contains(a.mid(2).section(QLatin1Char('='), 0, 0));
    });
}
