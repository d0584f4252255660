// SPDX-License-Identifier: GPL-3.0-or-later
#include "NaturalOrder.h"

#include <QHash>
#include <algorithm>
#include <iterator>

namespace {

qsizetype DigitRunEnd(const QString& S, qsizetype I) {
    while (I < S.size() && S.at(I).isDigit())
        ++I;
    return I;
}

// The digits from Begin to End as a number reads them: leading zeros do not count.
QStringView NumberIn(const QString& S, qsizetype Begin, qsizetype End) {
    while (Begin + 1 < End && S.at(Begin) == QLatin1Char('0'))
        ++Begin;
    return QStringView(S).mid(Begin, End - Begin);
}

// Two runs of digits by their value: negative, zero or positive.
int CompareNumbers(QStringView A, QStringView B) {
    if (A.size() != B.size()) return A.size() < B.size() ? -1 : 1;
    return A.compare(B);
}

// Speaker positions in the order a multichannel stream carries them (PipeWire's channel
// positions): front pair, centre, LFE, then side and rear pairs and the rest.
constexpr const char* Positions[] = {"MONO", "FL",  "FR",  "FC",  "LFE", "SL",  "SR",  "FLC",
                                     "FRC",  "RC",  "RL",  "RR",  "TC",  "TFL", "TFC", "TFR",
                                     "TRL",  "TRC", "TRR", "RLC", "RRC", "FLW", "FRW", "LFE2",
                                     "FLH",  "FCH", "FRH", "TSL", "TSR", "BC",  "BLC", "BRC"};

} // namespace

int SpeakerRank(const QString& Name, QStringView& Prefix) {
    const qsizetype sep = std::max(Name.lastIndexOf(QLatin1Char('_')), Name.lastIndexOf(QLatin1Char(':')));
    const QStringView token = QStringView(Name).mid(sep + 1);
    for (int i = 0; i < static_cast<int>(std::size(Positions)); ++i)
        if (token == QLatin1String(Positions[i])) {
            Prefix = QStringView(Name).left(sep + 1);
            return i;
        }
    return -1;
}

namespace {

// A speaker position stands as its rank, before any letter: one plain comparison of such keys
// stays a strict order.
QString SortKey(const QString& Name) {
    QStringView prefix;
    const int rank = SpeakerRank(Name, prefix);
    if (rank < 0) return Name;
    return prefix.toString() + QChar(1) + QString::number(rank);
}

bool KeyLess(const QString& A, const QString& B) {
    qsizetype i = 0, j = 0;
    while (i < A.size() && j < B.size()) {
        if (A.at(i).isDigit() && B.at(j).isDigit()) {
            const qsizetype ie = DigitRunEnd(A, i), je = DigitRunEnd(B, j);
            if (const int c = CompareNumbers(NumberIn(A, i, ie), NumberIn(B, j, je)); c != 0) return c < 0;
            i = ie;
            j = je;
            continue;
        }
        const QChar a = A.at(i).toCaseFolded(), b = B.at(j).toCaseFolded();
        if (a != b) return a < b;
        ++i;
        ++j;
    }
    if ((A.size() - i) != (B.size() - j)) return A.size() - i < B.size() - j;
    return A < B;
}

} // namespace

bool NaturalLess(const QString& A, const QString& B) {
    return KeyLess(SortKey(A), SortKey(B));
}

TClientPorts ByClient(const QStringList& Names) {
    // Each name's key is made once: a comparison making both keys anew dominated a large graph's
    // sorting.
    struct TKeyed {
        QString Key;
        QString Name;
    };
    std::vector<std::pair<TKeyed, std::vector<TKeyed>>> clients;
    QHash<QString, size_t> index;
    for (const QString& n : Names) {
        const qsizetype colon = n.indexOf(QLatin1Char(':'));
        const QString client = colon < 0 ? QString() : n.left(colon);
        auto it = index.constFind(client);
        if (it == index.constEnd()) {
            it = index.insert(client, clients.size());
            clients.push_back({{SortKey(client), client}, {}});
        }
        clients[*it].second.push_back({SortKey(n), n});
    }
    const auto byKey = [](const TKeyed& a, const TKeyed& b) { return KeyLess(a.Key, b.Key); };
    const auto rank = [](const QString& c) { return c == QLatin1String("system") ? 0 : 1; };
    std::stable_sort(clients.begin(), clients.end(), [&](const auto& a, const auto& b) {
        if (rank(a.first.Name) != rank(b.first.Name)) return rank(a.first.Name) < rank(b.first.Name);
        return byKey(a.first, b.first);
    });
    TClientPorts out;
    out.reserve(clients.size());
    for (auto& [client, ports] : clients) {
        std::stable_sort(ports.begin(), ports.end(), byKey);
        QStringList names;
        names.reserve(static_cast<qsizetype>(ports.size()));
        for (TKeyed& p : ports)
            names << std::move(p.Name);
        out.emplace_back(std::move(client.Name), std::move(names));
    }
    return out;
}

QString WithoutProcessNumber(const QString& Name) {
    const qsizetype colon = Name.indexOf(QLatin1Char(':'));
    const qsizetype end = colon < 0 ? Name.size() : colon;
    qsizetype d = end;
    while (d > 0 && Name.at(d - 1).isDigit())
        --d;
    // A dash, then digits, after a name of its own.
    if (d == end || d < 2 || Name.at(d - 1) != QLatin1Char('-') || Name.at(d - 2) == QLatin1Char('-'))
        return Name;
    return Name.left(d) + QLatin1Char('#') + Name.mid(end);
}
