// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutReader.h"

#include "config/CfgHdl.h"
#include "config/SysUtils.h"

namespace {

bool ParseChns(const QString& Chns, int16_t& UsrNr, uint16_t& NumChn) {
    const qsizetype dash = Chns.indexOf(QLatin1Char('-'));
    int32_t first = 0, last = 0;
    if (dash < 0) {
        if (!TryStrToInt(Chns, first)) return false;
        last = first;
    } else if (!TryStrToInt(Chns.left(dash), first) || !TryStrToInt(Chns.mid(dash + 1), last)) {
        return false;
    }
    const auto f = static_cast<uint16_t>(first), l = static_cast<uint16_t>(last);
    if (f > l) return false;
    UsrNr = static_cast<int16_t>(f);
    NumChn = static_cast<uint16_t>(l - f + 1);
    return true;
}

bool ValidChnId(int V) {
    return V >= 0 && V <= LayoutLimits::MaxChnId;
}

// What a group inherits: the header's root has no channel ID and an empty info text.
struct TParent {
    int16_t ChnId = -1;
    int16_t IntNr = 0;
    QString Info;
};

class TReader {
public:
    explicit TReader(TConfig& Cfg) : Cfg(Cfg) {}

    // Reads the numbered groups below the current path into Out; false when one failed (it is
    // the last one in Out, or below it).
    bool ReadGroups(const TParent& Parent, std::vector<TLayoutGroup>& Out) {
        for (int i = 0;; ++i) {
            const QString name = QString::number(i);
            if (!Cfg.PathExists(name)) return true;
            Cfg.PushPath(this);
            bool ok = false;
            try {
                Cfg.ChangePath(name, this);
                ok = ReadGroup(Parent, Out);
            } catch (...) {
                Cfg.PopPath(this);
                throw;
            }
            Cfg.PopPath(this);
            if (!ok) return false;
        }
    }

private:
    bool ReadGroup(const TParent& Parent, std::vector<TLayoutGroup>& Out) {
        TLayoutGroup& g = Out.emplace_back();
        g.Section = Cfg.CurrentPath();
        // Channels of the earlier siblings, from the one just before (all numbers 16 bits wide).
        uint16_t earlier = 0;
        if (Out.size() > 1) {
            const TLayoutGroup& prev = Out[Out.size() - 2];
            earlier = static_cast<uint16_t>(prev.IntNr + prev.NumChn - Parent.IntNr);
        }
        g.IntNr = static_cast<int16_t>(Parent.IntNr + earlier);

        const auto ownId = static_cast<int16_t>(Cfg.ReadInteger(QStringLiteral("ChnId"), -1));
        if (ValidChnId(ownId))
            g.ChnId = ownId;
        else if (ValidChnId(Parent.ChnId))
            g.ChnId = static_cast<int16_t>(Parent.ChnId + earlier);
        else
            return Fail(g, QStringLiteral("Init: missing or invalid ChnId in \"%1\".").arg(g.Section));

        g.Chns = TrimText(Cfg.ReadString(QStringLiteral("Chns"), QString()));
        if (!ParseChns(g.Chns, g.UsrNr, g.NumChn))
            return Fail(
                g,
                QStringLiteral("Init: ERROR. Invalid Channel Info \"%1\" in \"%2\"").arg(g.Chns, g.Section));

        g.Caption = TrimText(Cfg.ReadString(QStringLiteral("Name"), g.Chns));
        g.Hint = Cfg.ReadString(QStringLiteral("Hint"), QString());
        g.Info = g.Caption != g.Chns ? Parent.Info + QLatin1Char(' ') + g.Caption : Parent.Info;
        g.MinGrpWidth = Cfg.ReadInteger(QStringLiteral("MinGrpWidth"), -1);
        g.MinGrpHeight = Cfg.ReadInteger(QStringLiteral("MinGrpHeight"), -1);
        g.CaptionOnLabel = Cfg.ReadBool(QStringLiteral("CaptionOnLabel"), false);
        g.FullCaption = Cfg.ReadBool(QStringLiteral("FullCaption"), false);

        if (!ReadGroups({g.ChnId, g.IntNr, g.Info}, g.Subs)) return false;
        if (!g.Subs.empty()) return true;
        // The matrix keeps a cell for every pair of channels, so the count is bounded before any
        // label of the group exists.
        Channels += g.NumChn;
        if (Channels > LayoutLimits::MaxChannels)
            return Fail(g,
                        QStringLiteral("Init: ERROR. Too many channels in \"%1\": a header holds at most %2.")
                            .arg(g.Section)
                            .arg(LayoutLimits::MaxChannels));
        return true;
    }

    static bool Fail(TLayoutGroup& G, const QString& Message) {
        G.Failure = Message;
        return false;
    }

    TConfig& Cfg;
    int Channels = 0;
};

// The message of the failed group at the end of the groups read.
QString FailureOf(const std::vector<TLayoutGroup>& Groups) {
    if (Groups.empty()) return {};
    const TLayoutGroup& last = Groups.back();
    return last.Failure.isEmpty() ? FailureOf(last.Subs) : last.Failure;
}

} // namespace

TLayoutSide ReadLayoutSide(TConfig& Cfg) {
    TLayoutSide side;
    TReader reader(Cfg);
    if (!reader.ReadGroups(TParent(), side.Groups)) side.Failure = FailureOf(side.Groups);
    return side;
}

TLayout ReadLayoutFile(const QString& FileName) {
    TLayout layout;
    const std::unique_ptr<TConfig> cfg = TConfig::CreateRO(FileName, QStringLiteral("Matrix"), &layout);
    QStringList lines;
    {
        TCfgPathLevel level(*cfg, &layout, QStringLiteral("Headers"));
        cfg->ReadEntries(lines);
        for (const QString& line : lines)
            if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0)
                layout.Headers.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    const std::pair<const char*, TLayoutSide*> sides[] = {{"Sources", &layout.Sources},
                                                          {"Destinations", &layout.Destinations}};
    for (const auto& [name, side] : sides) {
        TCfgPathLevel level(*cfg, &layout, QString::fromLatin1(name));
        const QString dim = cfg->ReadString(QStringLiteral("Dimension"), QString());
        *side = ReadLayoutSide(*cfg);
        side->Dimension = dim;
    }
    return layout;
}
