// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphLayout.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int BankSize = 8;

// Port positions are ints throughout; the widening happens here once.
const TGraphPort& PortAt(const std::vector<TGraphPort>& Ports, int I) {
    return Ports[static_cast<size_t>(I)];
}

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

TPortGroup Leaf(const std::vector<TGraphPort>& Ports, int I) {
    return {Ports[static_cast<size_t>(I)].Short, Ports[static_cast<size_t>(I)].Name, I, 1, {}};
}

TPortGroup Parent(const QString& Name, const std::vector<TGraphPort>& Ports, int First, int Count) {
    TPortGroup g{Name, QString(), First, Count, {}};
    for (int i = First; i < First + Count; ++i)
        g.Subs.push_back(Leaf(Ports, i));
    return g;
}

// The expand button, the text at about seven units a character, a margin; within bounds.
int CaptionWidth(const QString& Caption) {
    return std::clamp(24 + 7 * static_cast<int>(Caption.size()), 52, 180);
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

void WriteGroup(TIniDocument& Doc, const QString& Path, const TPortGroup& G,
                const std::vector<TGraphPort>& Ports, int UsrBase) {
    const int first = UsrBase + G.First;
    const int last = first + G.Count - 1;
    Doc.WriteValue(Path, QStringLiteral("Name"), G.Name);
    Doc.WriteValue(Path, QStringLiteral("Chns"),
                   G.Count == 1 ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    Doc.WriteValue(Path, QStringLiteral("ChnId"), QString::number(Ports[static_cast<size_t>(G.First)].Id));
    if (!G.Hint.isEmpty()) Doc.WriteValue(Path, QStringLiteral("Hint"), G.Hint);
    // Wide enough for the caption where captions run across the group (the left edge).
    Doc.WriteValue(Path, QStringLiteral("MinGrpWidth"), QString::number(CaptionWidth(G.Name)));
    for (size_t i = 0; i < G.Subs.size(); ++i)
        WriteGroup(Doc, Path + QLatin1Char('\\') + QString::number(i), G.Subs[i], Ports, UsrBase);
}

void WriteSide(TIniDocument& Doc, const QString& Section, const std::vector<TGraphClient>& Clients) {
    int top = 0;
    for (const TGraphClient& c : Clients) {
        const auto& ports = c.Ports;
        // Groups route channel by channel through consecutive IDs: a client whose IDs have a
        // gap shows as one top-level group per run.
        for (int first = 0; first < static_cast<int>(ports.size());) {
            int n = 1;
            while (first + n < static_cast<int>(ports.size()) &&
                   PortAt(ports, first + n).Id == PortAt(ports, first + n - 1).Id + 1)
                ++n;
            TPortGroup g{c.Name, c.Name, first, n, GroupPorts(ports, first, n)};
            WriteGroup(Doc, Section + QLatin1Char('\\') + QString::number(top++), g, ports, 1);
            first += n;
        }
    }
}

} // namespace

std::vector<TPortGroup> GroupPorts(const std::vector<TGraphPort>& Ports, int First, int Count) {
    std::vector<TPortGroup> out;
    const int end = First + Count;
    for (int i = First; i < end;) {
        const TNumbered a = SplitNumber(Ports[static_cast<size_t>(i)].Short);
        const int n = NumberedRun(Ports, i, end, a);
        QString lrPrefix;
        if (n >= 2) {
            AddBanks(out, Ports, i, n, a);
            i += n;
        } else if (i + 1 < end &&
                   LeftRightPair(PortAt(Ports, i).Short, PortAt(Ports, i + 1).Short, lrPrefix)) {
            const QString cap = PrefixCaption(lrPrefix);
            out.push_back(Parent(cap.isEmpty() ? QStringLiteral("L/R") : cap, Ports, i, 2));
            i += 2;
        } else {
            out.push_back(Leaf(Ports, i));
            ++i;
        }
    }
    return out;
}

QByteArray GraphLayoutText(const std::vector<TGraphClient>& Sources, const std::vector<TGraphClient>& Dests,
                           const TIniDocument* Previous) {
    TIniDocument doc;
    const QString headers = QStringLiteral("Matrix\\Headers");
    const std::pair<const char*, const char*> defaults[] = {
        {"Padding", "4"},      {"TopLeftOfs", "0"},  {"RightBottomOfs", "4"}, {"ChnLbWidth", "26"},
        {"ChnLbHeight", "16"}, {"ExpBtnSize", "16"}, {"MinGrpWidth", "52"},   {"MinGrpHeight", "20"}};
    for (const auto& [k, v] : defaults)
        doc.WriteValue(headers, QString::fromLatin1(k), QString::fromLatin1(v));
    if (Previous)
        for (const QString& line : Previous->SectionLines(headers))
            if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0)
                doc.WriteValue(headers, line.left(eq).trimmed(), line.mid(eq + 1));

    const QString src = QStringLiteral("Matrix\\Sources"), dst = QStringLiteral("Matrix\\Destinations");
    QString srcDim = QStringLiteral("horizontal"), dstDim = QStringLiteral("vertical");
    if (Previous) {
        Previous->ReadValue(src, QStringLiteral("Dimension"), srcDim);
        Previous->ReadValue(dst, QStringLiteral("Dimension"), dstDim);
    }
    doc.WriteValue(src, QStringLiteral("Dimension"), srcDim);
    WriteSide(doc, src, Sources);
    doc.WriteValue(dst, QStringLiteral("Dimension"), dstDim);
    WriteSide(doc, dst, Dests);
    return doc.SaveToBytes();
}
