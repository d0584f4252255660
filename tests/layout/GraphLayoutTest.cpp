// SPDX-License-Identifier: GPL-3.0-or-later
// The layout generated from an audio graph, read back by the layout reader.

#include "layout/GraphLayout.h"
#include "config/IniDoc.h"
#include "layout/LayoutReader.h"
#include "layout/LayoutWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::vector<TGraphPort> Ports(const QStringList& Shorts, int FirstId = 0) {
    std::vector<TGraphPort> out;
    for (const QString& s : Shorts)
        out.push_back({QStringLiteral("c:") + s, s, static_cast<int16_t>(FirstId++)});
    return out;
}

// "caption[sub,sub]" for groups, the caption alone for a port.
QString Describe(const std::vector<TPortGroup>& Groups) {
    QStringList parts;
    for (const TPortGroup& g : Groups)
        parts << (g.Subs.empty() ? g.Name : g.Name + QLatin1Char('[') + Describe(g.Subs) + QLatin1Char(']'));
    return parts.join(QLatin1Char(','));
}

QStringList Range(const QString& Prefix, int N) {
    QStringList out;
    for (int i = 1; i <= N; ++i)
        out << Prefix + QString::number(i);
    return out;
}

} // namespace

TEST(GraphLayoutTest, PortsGroupAsAUserReadsThem) {
    const struct {
        QStringList Shorts;
        const char* Want;
    } cases[] = {
        {{"capture_1", "capture_2"}, "capture 1-2[capture_1,capture_2]"},
        {{"out_L", "out_R", "aux"}, "out[out_L,out_R],aux"},
        {{"FL", "FR", "FC", "LFE"}, "FL/FR[FL,FR],FC,LFE"},
        {{"playback_FL", "playback_FR", "playback_FC", "playback_LFE", "playback_RL", "playback_RR"},
         "FL/FR[playback_FL,playback_FR],playback_FC,playback_LFE,RL/RR[playback_RL,playback_RR]"},
        {{"MAIL", "MAIR"}, "MAIL,MAIR"}, // the last letter of a word makes no pair
        {{"aux", "in_1", "in_2", "in_3"}, "aux,in 1-3[in_1,in_2,in_3]"},
        {{"in_1", "in_3"}, "in_1,in_3"}, // numbers with a gap
        {Range("in_", 9), "in 1-8[in_1,in_2,in_3,in_4,in_5,in_6,in_7,in_8],in_9"},
        {{"a1", "b2"}, "a1,b2"},
    };
    for (const auto& c : cases) {
        const auto ports = Ports(c.Shorts);
        EXPECT_EQ(Describe(GroupPorts(ports, 0, static_cast<int>(ports.size()))), QString::fromLatin1(c.Want))
            << c.Want;
    }
    const auto many = Ports(Range("ch", 20));
    EXPECT_EQ(GroupPorts(many, 0, 20).size(), 3u); // ch 1-8, ch 9-16, ch 17-20
    EXPECT_EQ(GroupPorts(many, 0, 20)[2].Name, QStringLiteral("ch 17-20"));
}

TEST(GraphLayoutTest, EveryGroupRoutesThroughConsecutiveIdsAndTheUsersChoicesCarryOver) {
    // "mix" has a gap in its IDs (a port added later): it shows as two top-level groups.
    std::vector<TGraphPort> mix = Ports({"in_1", "in_2"}, 10);
    mix.push_back({QStringLiteral("mix:in_3"), QStringLiteral("in_3"), 40});
    const TGraphPorts ports{{{QStringLiteral("sys"), Ports({"capture_1", "capture_2"}, 0)}},
                            {{QStringLiteral("mix"), mix}}};

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("graph.wcf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Matrix\\Headers]\r\nPadding=9\r\n[Matrix\\Sources]\r\nDimension=vertical\r\n"
                "[Matrix\\Destinations]\r\nDimension=horizontal\r\n[Matrix\\Sources\\0]\r\nName=gone\r\n");
    }
    WriteGraphLayoutFile(file, ports, [](const QString& Caption) { return 40 + 10 * int(Caption.size()); });

    const TIniDocument doc(file);
    const auto value = [&](const char* Section, const char* Key) {
        QString v;
        doc.ReadValue(QString::fromLatin1(Section), QString::fromLatin1(Key), v);
        return v;
    };
    EXPECT_EQ(value("Matrix\\Headers", "Padding"), QStringLiteral("9"));
    EXPECT_EQ(value("Matrix\\Headers", "ChnLbWidth"), QStringLiteral("26"));
    EXPECT_EQ(value("Matrix\\Sources\\0\\0\\1", "Hint"), QStringLiteral("c:capture_2"));
    EXPECT_EQ(value("Matrix\\Sources\\0\\0\\1", "MinGrpWidth"), QStringLiteral("130")); // measured

    // What the header reads from it: the layout reader's groups, no display needed.
    const TLayout back = ReadLayoutFile(file);
    EXPECT_EQ(back.Sources.Dimension, QStringLiteral("vertical"));
    EXPECT_EQ(back.Destinations.Dimension, QStringLiteral("horizontal"));
    ASSERT_EQ(back.Sources.Failure, QString());
    ASSERT_EQ(back.Destinations.Failure, QString());
    ASSERT_EQ(back.Sources.Groups.size(), 1u);
    const TLayoutGroup& sys = back.Sources.Groups[0];
    EXPECT_EQ(sys.Caption, QStringLiteral("sys"));
    EXPECT_EQ(sys.NumChn, 2);
    ASSERT_EQ(sys.Subs.size(), 1u); // the pair "capture 1-2"
    const TLayoutGroup& pair = sys.Subs[0];
    EXPECT_EQ(pair.Caption, QStringLiteral("capture 1-2"));
    ASSERT_EQ(pair.Subs.size(), 2u);
    EXPECT_EQ(pair.Subs[1].Caption, QStringLiteral("capture_2"));
    EXPECT_EQ(pair.Subs[1].ChnId, 1);
    EXPECT_EQ(pair.Subs[1].IntNr, 1);
    EXPECT_EQ(pair.Subs[1].Info, QStringLiteral(" sys capture 1-2 capture_2"));
    // A port's name reads on its label; clients and pairs keep the room for their titles.
    EXPECT_TRUE(pair.Subs[1].CaptionOnLabel);
    EXPECT_FALSE(pair.Subs[1].FullCaption);
    EXPECT_TRUE(pair.FullCaption && sys.FullCaption);
    EXPECT_FALSE(pair.CaptionOnLabel || sys.CaptionOnLabel);

    ASSERT_EQ(back.Destinations.Groups.size(), 2u);
    const TLayoutGroup& run1 = back.Destinations.Groups[0];
    const TLayoutGroup& run2 = back.Destinations.Groups[1];
    EXPECT_EQ(run1.Caption, QStringLiteral("mix"));
    EXPECT_EQ(run1.ChnId, 10);
    EXPECT_EQ(run1.NumChn, 2);
    EXPECT_EQ(run2.Caption, QStringLiteral("mix"));
    EXPECT_EQ(run2.UsrNr, 3); // user numbers go on
    EXPECT_EQ(run2.ChnId, 40);
    EXPECT_EQ(run2.IntNr, 2);        // the slot after the first run's
    EXPECT_EQ(run2.Subs.size(), 1u); // the port itself
}

namespace {

// Every field the reader derives, for each group down the tree.
QString Derived(const std::vector<TLayoutGroup>& Groups) {
    QStringList parts;
    for (const TLayoutGroup& g : Groups)
        parts << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9{%10}")
                     .arg(g.Section, g.Chns, g.Caption, g.Hint, g.Info)
                     .arg(g.UsrNr)
                     .arg(g.NumChn)
                     .arg(g.ChnId)
                     .arg(g.IntNr)
                     .arg(Derived(g.Subs));
    return parts.join(QLatin1Char(';'));
}

} // namespace

// The window builds its headers from the generated layout in memory: completed, it must be
// exactly what the file written from it reads back as, or say that it cannot be.
TEST(GraphLayoutTest, ALayoutCompletedInMemoryIsWhatItsFileReadsBackAs) {
    TGraphPorts ports;
    ports.Sources.push_back({QStringLiteral("a"), Ports({"out_L", "out_R", "mono"})});
    ports.Sources.push_back({QStringLiteral("b"), Ports(Range(QStringLiteral("cap_"), 11), 3)});
    ports.Destinations.push_back({QStringLiteral("sys"), Ports({"FL", "FR", "FC", "LFE"}, 20)});
    ports.Destinations.push_back({QStringLiteral("gap"), Ports({"in"}, 40)});
    ports.Destinations.back().Ports.push_back({QStringLiteral("gap:in2"), QStringLiteral("in2"), 42});
    TLayout mem =
        GraphLayout(ports, nullptr, [](const QString& C) { return static_cast<int>(C.size()) * 7; });
    const QByteArray text = LayoutText(mem);
    ASSERT_TRUE(CompleteLayoutSide(mem.Sources, QStringLiteral("Matrix\\Sources")));
    ASSERT_TRUE(CompleteLayoutSide(mem.Destinations, QStringLiteral("Matrix\\Destinations")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("g.cfg"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const TLayout read = ReadLayoutFile(file);
    EXPECT_EQ(Derived(mem.Sources.Groups), Derived(read.Sources.Groups));
    EXPECT_EQ(Derived(mem.Destinations.Groups), Derived(read.Destinations.Groups));
    EXPECT_TRUE(mem.Sources.Failure.isEmpty());

    // A name the file would not keep as it is, and a side beyond the channel limit.
    TLayoutSide blank;
    blank.Groups.push_back({});
    blank.Groups.back().Caption = QStringLiteral("out ");
    blank.Groups.back().ChnId = 0;
    blank.Groups.back().UsrNr = 1;
    blank.Groups.back().NumChn = 1;
    EXPECT_FALSE(CompleteLayoutSide(blank, QStringLiteral("Matrix\\Sources")));
    TLayoutSide many;
    for (const uint16_t n : {4000, 97}) {
        many.Groups.push_back({});
        many.Groups.back().ChnId = 0;
        many.Groups.back().UsrNr = 1;
        many.Groups.back().NumChn = n;
    }
    EXPECT_TRUE(CompleteLayoutSide(many, QStringLiteral("Matrix\\Sources")));
    EXPECT_EQ(many.Failure,
              QStringLiteral(
                  "Init: ERROR. Too many channels in \"Matrix\\Sources\\1\": a header holds at most 4096."));
}
