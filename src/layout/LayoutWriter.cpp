// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutWriter.h"

#include "config/IniDoc.h"

namespace {

// Turns a layout into INI sections: the header settings first, then the source side, then the
// destination side. A side hands its section path to its groups, and each group hands its own path
// on to its subgroups, so a group's place in the tree is encoded in its section name alone.
// LayoutText runs the same steps on a fresh document and returns the saved bytes.
QString RangeText(const TLayoutGroup& G) {
    if (!G.Chns.isEmpty()) return G.Chns;
    // Without a stored text the range comes from the first user number and the count: UsrNr 5 with
    // NumChn 4 gives "5-8".
    const int first = G.UsrNr;
    return G.NumChn == 1 ? QString::number(first)
                         : QStringLiteral("%1-%2").arg(first).arg(first + G.NumChn - 1);
}

void WriteGroup(TIniDocument& Doc, const QString& Path, const TLayoutGroup& G) {
    Doc.WriteValue(Path, QStringLiteral("Name"), G.Caption);
    Doc.WriteValue(Path, QStringLiteral("Chns"), RangeText(G));
    Doc.WriteValue(Path, QStringLiteral("ChnId"), QString::number(G.ChnId));
    if (!G.Hint.isEmpty()) Doc.WriteValue(Path, QStringLiteral("Hint"), G.Hint);
    // Zero is written as well; only a negative size counts as not set.
    if (G.MinGrpWidth >= 0)
        Doc.WriteValue(Path, QStringLiteral("MinGrpWidth"), QString::number(G.MinGrpWidth));
    if (G.MinGrpHeight >= 0)
        Doc.WriteValue(Path, QStringLiteral("MinGrpHeight"), QString::number(G.MinGrpHeight));
    if (G.CaptionOnLabel) Doc.WriteValue(Path, QStringLiteral("CaptionOnLabel"), QStringLiteral("1"));
    if (G.FullCaption) Doc.WriteValue(Path, QStringLiteral("FullCaption"), QStringLiteral("1"));
    // Subsections are numbered by position from 0 without gaps, so the order of Subs survives in
    // the names.
    for (size_t i = 0; i < G.Subs.size(); ++i)
        WriteGroup(Doc, Path + QLatin1Char('\\') + QString::number(i), G.Subs[i]);
}

void WriteSide(TIniDocument& Doc, const QString& Section, const TLayoutSide& Side) {
    if (!Side.Dimension.isEmpty()) Doc.WriteValue(Section, QStringLiteral("Dimension"), Side.Dimension);
    for (size_t i = 0; i < Side.Groups.size(); ++i)
        WriteGroup(Doc, Section + QLatin1Char('\\') + QString::number(i), Side.Groups[i]);
}

} // namespace

void WriteLayout(TIniDocument& Doc, const TLayout& Layout) {
    const QString headers = QStringLiteral("Matrix\\Headers");
    for (const auto& [k, v] : Layout.Headers)
        Doc.WriteValue(headers, k, v);
    WriteSide(Doc, QStringLiteral("Matrix\\Sources"), Layout.Sources);
    WriteSide(Doc, QStringLiteral("Matrix\\Destinations"), Layout.Destinations);
}

QByteArray LayoutText(const TLayout& Layout) {
    TIniDocument doc;
    WriteLayout(doc, Layout);
    return doc.SaveToBytes();
}
