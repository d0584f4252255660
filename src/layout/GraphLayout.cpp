// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphLayout.h"

#include "HeaderDefaults.h"
#include "LayoutReader.h"
#include "LayoutWriter.h"
#include "NaturalOrder.h"
#include "config/IniDoc.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int BankSize = 8;

struct TNumbered {
    QString Prefix;
    int Nr = -1; // -1: the name ends in no number
};

TNumbered SplitNumber(const QString& S) {
    qsizetype i = S.size();
    while (i > 0 && S.at(i - 1).isDigit())
        --i;
    // A name of digits only, or digits too long for a number, counts as a plain name.
    if (i == S.size() || i == 0 || S.size() - i > 6) return {S, -1};
    return {S.left(i), S.mid(i).toInt()};
}

// The prefix as a caption: separators at its end go.
QString PrefixCaption(const QString& P) {
    qsizetype e = P.size();
    while (e > 0 && QStringLiteral("_-. :").contains(P.at(e - 1)))
        --e;
    return P.left(e);
}

// "out_L"/"out_R" and the like: the common prefix when the two names form a left/right pair.
bool LeftRightPair(const QString& A, const QString& B, QString& Prefix) {
    static const std::array<std::pair<const char*, const char*>, 7> pairs{{{"L", "R"},
                                                                           {"l", "r"},
                                                                           {"FL", "FR"},
                                                                           {"RL", "RR"},
                                                                           {"SL", "SR"},
                                                                           {"left", "right"},
                                                                           {"Left", "Right"}}};
    for (const auto& [l, r] : pairs) {
        const QString sl = QString::fromLatin1(l), sr = QString::fromLatin1(r);
        if (!A.endsWith(sl) || !B.endsWith(sr)) continue;
        const QString pa = A.left(A.size() - sl.size()), pb = B.left(B.size() - sr.size());
        // "..._L" must not pair by the last letter of a word ("MAIL"/"MAIR").
        if (pa != pb || (!pa.isEmpty() && pa.back().isLetterOrNumber() && sl.size() == 1)) continue;
        Prefix = pa;
        return true;
    }
    return false;
}

const TGraphPort& PortAt(const std::vector<TGraphPort>& Ports, int I) {
    return Ports[static_cast<size_t>(I)];
}

TPortGroup Leaf(const std::vector<TGraphPort>& Ports, int I) {
    return {PortAt(Ports, I).Short, PortAt(Ports, I).Name, I, 1, {}, true};
}

TPortGroup Parent(const QString& Name, const std::vector<TGraphPort>& Ports, int First, int Count) {
    TPortGroup g{Name, QString(), First, Count, {}, false};
    for (int i = First; i < First + Count; ++i)
        g.Subs.push_back(Leaf(Ports, i));
    return g;
}

QString RangeCaption(const QString& Prefix, int A, int B) {
    const QString p = PrefixCaption(Prefix);
    const QString r = QStringLiteral("%1-%2").arg(A).arg(B);
    return p.isEmpty() ? r : p + QLatin1Char(' ') + r;
}

// How many ports from I on number on from A under A's prefix (at least A's own).
int NumberedRun(const std::vector<TGraphPort>& Ports, int I, int End, const TNumbered& A) {
    if (A.Nr < 0) return 1;
    int n = 1;
    while (I + n < End) {
        const TNumbered b = SplitNumber(PortAt(Ports, I + n).Short);
        if (b.Nr != A.Nr + n || b.Prefix != A.Prefix) break;
        ++n;
    }
    return n;
}

// A numbered run of N ports from I, in banks: a bank of one is the port itself.
void AddBanks(std::vector<TPortGroup>& Out, const std::vector<TGraphPort>& Ports, int I, int N,
              const TNumbered& A) {
    for (int b = 0; b < N; b += BankSize) {
        const int m = std::min(BankSize, N - b);
        if (m == 1)
            Out.push_back(Leaf(Ports, I + b));
        else
            Out.push_back(Parent(RangeCaption(A.Prefix, A.Nr + b, A.Nr + b + m - 1), Ports, I + b, m));
    }
}

TLayoutGroup ToLayout(const TPortGroup& G, const std::vector<TGraphPort>& Ports, int UsrBase,
                      const TCaptionWidth& Width) {
    TLayoutGroup out;
    const int first = UsrBase + G.First;
    out.Caption = G.Name;
    out.Chns =
        G.Count == 1 ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(first + G.Count - 1);
    out.UsrNr = static_cast<int16_t>(first);
    out.NumChn = static_cast<uint16_t>(G.Count);
    out.ChnId = PortAt(Ports, G.First).Id;
    out.Hint = G.Hint;
    // A port's name reads on its label; a client's, a pair's or a bank's on its title, in full.
    out.CaptionOnLabel = G.Port;
    out.FullCaption = !G.Port;
    if (Width) out.MinGrpWidth = Width(G.Name);
    for (const TPortGroup& s : G.Subs)
        out.Subs.push_back(ToLayout(s, Ports, UsrBase, Width));
    return out;
}

void AddClients(TLayoutSide& Side, const std::vector<TGraphClient>& Clients, const TCaptionWidth& Width) {
    for (const TGraphClient& c : Clients) {
        const auto& ports = c.Ports;
        const auto count = static_cast<int>(ports.size());
        // Groups route channel by channel through consecutive IDs: a client whose IDs have a
        // gap shows as one top-level group per run.
        for (int first = 0; first < count;) {
            int n = 1;
            while (first + n < count && PortAt(ports, first + n).Id == PortAt(ports, first + n - 1).Id + 1)
                ++n;
            const TPortGroup g{c.Name, c.Name, first, n, GroupPorts(ports, first, n), false};
            Side.Groups.push_back(ToLayout(g, ports, 1, Width));
            first += n;
        }
    }
}

} // namespace

std::vector<TPortGroup> GroupPorts(const std::vector<TGraphPort>& Ports, int First, int Count) {
    std::vector<TPortGroup> out;
    const int end = First + Count;
    for (int i = First; i < end;) {
        const TNumbered a = SplitNumber(PortAt(Ports, i).Short);
        const int n = NumberedRun(Ports, i, end, a);
        QString lrPrefix;
        if (n >= 2) {
            AddBanks(out, Ports, i, n, a);
            i += n;
        } else if (i + 1 < end &&
                   LeftRightPair(PortAt(Ports, i).Short, PortAt(Ports, i + 1).Short, lrPrefix)) {
            // A pair of speaker positions is named after them: a 5.1 stream's pairs differ so.
            QStringView pa, pb;
            const QString& a = PortAt(Ports, i).Short;
            const QString& b = PortAt(Ports, i + 1).Short;
            const QString cap = SpeakerRank(a, pa) >= 0 && SpeakerRank(b, pb) >= 0
                                    ? a.mid(pa.size()) + QLatin1Char('/') + b.mid(pb.size())
                                    : PrefixCaption(lrPrefix);
            out.push_back(Parent(cap.isEmpty() ? QStringLiteral("L/R") : cap, Ports, i, 2));
            i += 2;
        } else {
            out.push_back(Leaf(Ports, i));
            ++i;
        }
    }
    return out;
}

TLayout GraphLayout(const TGraphPorts& Ports, const TLayout* Previous, const TCaptionWidth& Width) {
    TLayout out;
    for (const THeaderDefault& d : HeaderDefaults::All)
        out.Headers.emplace_back(QString::fromLatin1(d.Key), QString::number(d.Value));
    out.Sources.Dimension = QStringLiteral("horizontal");
    out.Destinations.Dimension = QStringLiteral("vertical");
    if (Previous) {
        for (const auto& [k, v] : Previous->Headers) {
            const auto same = [&k = k](const auto& e) {
                return e.first.compare(k, Qt::CaseInsensitive) == 0;
            };
            if (const auto it = std::find_if(out.Headers.begin(), out.Headers.end(), same);
                it != out.Headers.end())
                it->second = v;
            else
                out.Headers.emplace_back(k, v);
        }
        if (!Previous->Sources.Dimension.isEmpty()) out.Sources.Dimension = Previous->Sources.Dimension;
        if (!Previous->Destinations.Dimension.isEmpty())
            out.Destinations.Dimension = Previous->Destinations.Dimension;
    }
    AddClients(out.Sources, Ports.Sources, Width);
    AddClients(out.Destinations, Ports.Destinations, Width);
    return out;
}

void WriteGraphLayoutFile(const QString& File, const TGraphPorts& Ports, const TCaptionWidth& Width,
                          bool bAnew) {
    const std::optional<TIniDocument> previous = bAnew ? std::nullopt : ReadPreviousLayout(File);
    WriteGraphLayoutFile(File, Ports, Width, previous ? &*previous : nullptr);
}

std::optional<TIniDocument> ReadPreviousLayout(const QString& File) {
    if (!QFileInfo(File).isFile()) return std::nullopt;
    try {
        return TIniDocument(File);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TIniDocument WriteGraphLayoutFile(const QString& File, const TGraphPorts& Ports, const TCaptionWidth& Width,
                                  const TIniDocument* Previous) {
    std::optional<TLayout> settings;
    if (Previous) settings = LayoutSettings(*Previous);
    TIniDocument doc;
    WriteLayout(doc, GraphLayout(Ports, settings ? &*settings : nullptr, Width));
    // Made anew from the graph whenever it changes: no wait for the disk each time.
    WriteFileAtomic(File, doc.SaveToBytes(), sfNoSync);
    doc.BindTo(File);
    doc.SetModified(false);
    return doc;
}
