// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutReader.h"

#include "config/CfgHdl.h"
#include "config/IniDoc.h"
#include "config/SysUtils.h"

namespace {

// Turns the numbered group sections of a layout into a tree of plain groups, and fills in the same
// derived values for a tree built in memory. Each group takes its slot, channel ID and info text
// from its parent and the sibling just before it, so both paths go depth first and in order. The
// first group that breaks a rule ends its side, and its message ends up in the side's Failure. The
// settings can also be read alone, without any groups.
bool ParseChns(const QString& Chns, int16_t& UsrNr, uint16_t& NumChn) {
    const qsizetype dash = Chns.indexOf(QLatin1Char('-'));
    int32_t first = 0, last = 0;
    if (dash < 0) {
        if (!TryStrToInt(Chns, first)) return false;
        last = first;
    } else if (!TryStrToInt(Chns.left(dash), first) || !TryStrToInt(Chns.mid(dash + 1), last)) {
        return false;
    }
    // The ends are compared as unsigned 16-bit numbers: "33-40" gives UsrNr 33 and NumChn 8, while
    // "40-33" is refused.
    const auto f = static_cast<uint16_t>(first), l = static_cast<uint16_t>(last);
    if (f > l) return false;
    UsrNr = static_cast<int16_t>(f);
    NumChn = static_cast<uint16_t>(l - f + 1);
    return true;
}

// The default of -1 falls outside this range and so stands for no channel ID.
bool ValidChnId(int V) {
    return V >= 0 && V <= LayoutLimits::MaxChnId;
}

// What a group inherits: the header's root has no channel ID and an empty info text.
struct TParent {
    int16_t ChnId = -1;
    // Slot of the parent's first channel, counted from 0 across the side; children add their
    // offset to it.
    int16_t IntNr = 0;
    QString Info;
};

// ReadGroups and ReadGroup call each other down the tree, with the current path of Cfg as their
// position in the file. The channel count runs on through all levels, so each side needs a reader
// of its own.
class TReader {
public:
    explicit TReader(TConfig& Cfg) : Cfg(Cfg) {}

    // Reads the numbered groups below the current path into Out; false when one failed (it is
    // the last one in Out, or below it).
    bool ReadGroups(const TParent& Parent, std::vector<TLayoutGroup>& Out) {
        for (int i = 0;; ++i) {
            const QString name = QString::number(i);
            if (!Cfg.PathExists(name)) return true;
            // The path is restored on failure and on an exception too; otherwise the next number
            // would be looked up below the wrong section.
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
        // Appended before any check, so that a failed group is the last one, where FailureOf
        // looks. The reference holds while children are read, because they go into g.Subs and not
        // into Out.
        TLayoutGroup& g = Out.emplace_back();
        g.Section = Cfg.CurrentPath();
        // Channels of the earlier siblings, from the one just before (all numbers 16 bits wide).
        uint16_t earlier = 0;
        if (Out.size() > 1) {
            const TLayoutGroup& prev = Out[Out.size() - 2];
            // With the parent at slot 16 and earlier siblings of 8 and 2 channels, the one before
            // sits at 24: 24 + 2 - 16 = 10, which puts this group at slot 26.
            earlier = static_cast<uint16_t>(prev.IntNr + prev.NumChn - Parent.IntNr);
        }
        g.IntNr = static_cast<int16_t>(Parent.IntNr + earlier);

        // An ID of its own wins. Otherwise the group counts on from its parent: parent ID 100 and
        // 8 earlier channels give 108. A top-level group must name one, as the root has none to
        // pass on.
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
        // Captions add up on the way down, each after a space: "Synth" holding "Out" gives " Synth
        // Out". A group without a name of its own adds nothing.
        g.Info = g.Caption != g.Chns ? Parent.Info + QLatin1Char(' ') + g.Caption : Parent.Info;
        g.MinGrpWidth = Cfg.ReadInteger(QStringLiteral("MinGrpWidth"), -1);
        g.MinGrpHeight = Cfg.ReadInteger(QStringLiteral("MinGrpHeight"), -1);
        g.CaptionOnLabel = Cfg.ReadBool(QStringLiteral("CaptionOnLabel"), false);
        g.FullCaption = Cfg.ReadBool(QStringLiteral("FullCaption"), false);

        // Comes after the group's own values, which the children inherit. A child's failure stays
        // on the child, and this group's Failure remains empty.
        if (!ReadGroups({g.ChnId, g.IntNr, g.Info}, g.Subs)) return false;
        // A group with children adds nothing to the count: its channels are those of the groups
        // below it.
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
    // Follows the last group of each level down until one carries a message; an empty list ends
    // the search.
    if (Groups.empty()) return {};
    const TLayoutGroup& last = Groups.back();
    return last.Failure.isEmpty() ? FailureOf(last.Subs) : last.Failure;
}

// Whether a value is the same after being written as one line of a file and trimmed on reading.
bool ReadsBack(const QString& V) {
    return V == TrimText(V) && !V.contains(QLatin1Char('\n')) && !V.contains(QLatin1Char('\r'));
}

// The group's section, slot, channel ID and channel list as its place under Parent gives them.
// False with Failure set when neither it nor its parent has a channel ID.
bool Place(TLayoutGroup& G, const TParent& Parent, uint16_t Earlier, QString& Failure) {
    G.IntNr = static_cast<int16_t>(Parent.IntNr + Earlier);
    if (!ValidChnId(G.ChnId)) {
        if (!ValidChnId(Parent.ChnId)) {
            Failure = QStringLiteral("Init: missing or invalid ChnId in \"%1\".").arg(G.Section);
            return false;
        }
        // Same inheritance as in the reader: the parent's ID plus the channels of the earlier
        // siblings.
        G.ChnId = static_cast<int16_t>(Parent.ChnId + Earlier);
    }
    // A range left empty is built from the numbers: UsrNr 33 with NumChn 8 gives "33-40", which
    // Complete then parses like one from a file.
    if (G.Chns.isEmpty())
        G.Chns = G.NumChn == 1 ? QString::number(G.UsrNr)
                               : QStringLiteral("%1-%2").arg(G.UsrNr).arg(G.UsrNr + G.NumChn - 1);
    return true;
}

// The reader's rules, group by group as ReadGroup applies them.
bool Complete(std::vector<TLayoutGroup>& Groups, const TParent& Parent, const QString& Path, int& Channels,
              QString& Failure) {
    // Two ways to stop: false means a text would not read back unchanged, while a broken rule
    // returns true with Failure set, as reading the file would also end in that message.
    for (size_t i = 0; i < Groups.size(); ++i) {
        TLayoutGroup& g = Groups[i];
        g.Section = Path + QLatin1Char('\\') + QString::number(i);
        uint16_t earlier = 0;
        // Relies on the sibling before being complete already, since its slot and count are used
        // here.
        if (i > 0) earlier = static_cast<uint16_t>(Groups[i - 1].IntNr + Groups[i - 1].NumChn - Parent.IntNr);
        if (!Place(g, Parent, earlier, Failure)) return true;
        if (!ReadsBack(g.Chns) || !ReadsBack(g.Caption) || !ReadsBack(g.Hint)) return false;
        if (!ParseChns(g.Chns, g.UsrNr, g.NumChn)) {
            Failure =
                QStringLiteral("Init: ERROR. Invalid Channel Info \"%1\" in \"%2\"").arg(g.Chns, g.Section);
            return true;
        }
        g.Info = g.Caption != g.Chns ? Parent.Info + QLatin1Char(' ') + g.Caption : Parent.Info;
        if (!Complete(g.Subs, {g.ChnId, g.IntNr, g.Info}, g.Section, Channels, Failure)) return false;
        // A failure further down ends this level too; groups after it keep the values they came
        // with.
        if (!Failure.isEmpty()) return true;
        if (!g.Subs.empty()) continue;
        Channels += g.NumChn;
        if (Channels > LayoutLimits::MaxChannels) {
            Failure = QStringLiteral("Init: ERROR. Too many channels in \"%1\": a header holds at most %2.")
                          .arg(g.Section)
                          .arg(LayoutLimits::MaxChannels);
            return true;
        }
    }
    return true;
}

} // namespace

bool CompleteLayoutSide(TLayoutSide& Side, const QString& Section) {
    int channels = 0;
    // Must be empty at the start: Complete takes any text in it as a failure below and would stop
    // after the first group.
    Side.Failure.clear();
    return Complete(Side.Groups, TParent(), Section, channels, Side.Failure);
}

// Cfg must already stand at the side's section, as the groups are looked up by bare number.
// Dimension is left to the caller.
TLayoutSide ReadLayoutSide(TConfig& Cfg) {
    TLayoutSide side;
    TReader reader(Cfg);
    if (!reader.ReadGroups(TParent(), side.Groups)) side.Failure = FailureOf(side.Groups);
    return side;
}

// A group that breaks a rule doesn't stop the other side from being read, so callers have to look
// at the Failure of both.
TLayout ReadLayoutFile(const QString& FileName) {
    TLayout layout;
    const std::unique_ptr<TConfig> cfg = TConfig::CreateRO(FileName, QStringLiteral("Matrix"), &layout);
    layout.Headers = LayoutSettings(cfg->Document()).Headers;
    const std::pair<const char*, TLayoutSide*> sides[] = {{"Sources", &layout.Sources},
                                                          {"Destinations", &layout.Destinations}};
    for (const auto& [name, side] : sides) {
        TCfgPathLevel level(*cfg, &layout, QString::fromLatin1(name));
        // Kept aside because the next assignment replaces the whole side, Dimension included.
        const QString dim = cfg->ReadString(QStringLiteral("Dimension"), QString());
        *side = ReadLayoutSide(*cfg);
        side->Dimension = dim;
    }
    return layout;
}

TLayout LayoutSettings(const TIniDocument& Doc) {
    TLayout layout;
    // Split at the first "=", so a value may contain more of them. Lines without one, or with
    // nothing before it, are skipped; the key is trimmed, the value kept as it stands.
    for (const QString& line : Doc.SectionLines(QStringLiteral("Matrix\\Headers")))
        if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0)
            layout.Headers.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1));
    Doc.ReadValue(QStringLiteral("Matrix\\Sources"), QStringLiteral("Dimension"), layout.Sources.Dimension);
    Doc.ReadValue(QStringLiteral("Matrix\\Destinations"), QStringLiteral("Dimension"),
                  layout.Destinations.Dimension);
    return layout;
}
