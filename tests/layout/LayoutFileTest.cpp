// SPDX-License-Identifier: GPL-3.0-or-later
// Layout files as data: what the reader makes of them, what the writer makes of that, the order
// port names are read in, and collapse states that follow groups by their captions.

#include "config/IniDoc.h"
#include "layout/GroupStates.h"
#include "layout/LayoutReader.h"
#include "layout/LayoutWriter.h"
#include "layout/NaturalOrder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opening with WriteOnly truncates, so writing a name again replaces the old file; the collapse
// test relies on this for its second layout. The file is closed when f goes out of scope, so the
// text is on disk before the caller reads the returned path. A failed open is not reported here
// and shows up in the caller's expectations.
QString WriteFile(const QTemporaryDir& Dir, const char* Name, const QByteArray& Text) {
    const QString file = Dir.filePath(QString::fromLatin1(Name));
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(Text);
    return file;
}

// "caption:chnid:intnr[subs]" for a side's groups.
QString Describe(const std::vector<TLayoutGroup>& Groups) {
    // Recurses into Subs, so a nested tree becomes one string: a group "Main" with ID 100 at slot
    // 0 and a sub-group "Rear" four channels on gives "Main:100:0[Rear:104:4]".
    QStringList parts;
    for (const TLayoutGroup& g : Groups) {
        QString p = QStringLiteral("%1:%2:%3").arg(g.Caption).arg(g.ChnId).arg(g.IntNr);
        if (!g.Subs.empty()) p += QLatin1Char('[') + Describe(g.Subs) + QLatin1Char(']');
        parts << p;
    }
    return parts.join(QLatin1Char(','));
}

// Leaves out keys on purpose: the sub-groups have no ChnId, so the reader must derive their IDs
// from the parent's 100, and some groups have no Name, so their channel range has to serve as the
// caption.
const QByteArray Example = "[Matrix\\Headers]\r\nPadding=6\r\n"
                           "[Matrix\\Destinations]\r\nDimension=vertical\r\n"
                           "[Matrix\\Destinations\\0]\r\nName=Main\r\nChns=1-8\r\nChnId=100\r\n"
                           "[Matrix\\Destinations\\0\\0]\r\nChns=1-4\r\nMinGrpWidth=70\r\n"
                           "[Matrix\\Destinations\\0\\1]\r\nName=Rear\r\nChns=5-8\r\n"
                           "[Matrix\\Destinations\\1]\r\nChns=9-10\r\nChnId=300\r\nHint=full name\r\n"
                           "[Matrix\\Sources\\0]\r\nChns=1\r\nChnId=7\r\n";

} // namespace

TEST(LayoutFile, TheReaderNumbersGroupsAndTheWriterKeepsThem) {
    QTemporaryDir dir;
    const TLayout l = ReadLayoutFile(WriteFile(dir, "a.cfg", Example));
    // ASSERT rather than EXPECT, since the next line indexes the list.
    ASSERT_EQ(l.Headers.size(), 1u);
    EXPECT_EQ(l.Headers[0], (std::pair{QStringLiteral("Padding"), QStringLiteral("6")}));
    EXPECT_EQ(l.Destinations.Dimension, QStringLiteral("vertical"));
    EXPECT_EQ(l.Sources.Dimension, QString());
    // Rear follows the four channels of 1-4, hence ID 100 + 4 and slot 0 + 4. The second top-level
    // group takes its ID from its own ChnId, but its slot goes on after Main's eight channels.
    EXPECT_EQ(Describe(l.Destinations.Groups), QStringLiteral("Main:100:0[1-4:100:0,Rear:104:4],9-10:300:8"));
    const TLayoutGroup& rear = l.Destinations.Groups[0].Subs[1];
    EXPECT_EQ(rear.Info, QStringLiteral(" Main Rear"));
    EXPECT_EQ(rear.Section, QStringLiteral("Matrix\\Destinations\\0\\1"));
    EXPECT_EQ(l.Destinations.Groups[0].Subs[0].MinGrpWidth, 70);
    EXPECT_EQ(l.Destinations.Groups[1].Hint, QStringLiteral("full name"));
    EXPECT_EQ(l.Destinations.Groups[1].Info, QString()); // no user name

    // Written and read again: the same groups, IDs now explicit.
    const TLayout again = ReadLayoutFile(WriteFile(dir, "b.cfg", LayoutText(l)));
    EXPECT_EQ(Describe(again.Destinations.Groups), Describe(l.Destinations.Groups));
    EXPECT_EQ(Describe(again.Sources.Groups), Describe(l.Sources.Groups));
    EXPECT_EQ(again.Destinations.Groups[0].Subs[0].MinGrpWidth, 70);
    // Rear sets no width. The reader reports that as -1, and a round trip must not turn it into a
    // real width.
    EXPECT_EQ(again.Destinations.Groups[0].Subs[1].MinGrpWidth, -1);
    EXPECT_EQ(again.Headers, l.Headers);
}

TEST(LayoutFile, ReadingStopsAtTheFirstFailureAndKeepsWhatCameBefore) {
    QTemporaryDir dir;
    const TLayout l = ReadLayoutFile(WriteFile(
        dir, "e.cfg",
        "[Matrix\\Sources\\0]\r\nChns=1-2\r\nChnId=0\r\n[Matrix\\Sources\\1]\r\nChns=3-4\r\nChnId=2\r\n"
        "[Matrix\\Sources\\1\\0]\r\nChns=3\r\n[Matrix\\Sources\\1\\1]\r\nChns=x\r\n"
        "[Matrix\\Sources\\2]\r\nChns=5\r\nChnId=9\r\n"));
    // The bad range sits in a sub-group of the second group, so the third top-level group, though
    // valid, must not appear in the result.
    EXPECT_EQ(l.Sources.Failure,
              QStringLiteral("Init: ERROR. Invalid Channel Info \"x\" in \"Matrix\\Sources\\1\\1\""));
    ASSERT_EQ(l.Sources.Groups.size(), 2u);
    // at() throws if the failed sub-group was dropped, where an index would read past the end.
    const TLayoutGroup& failed = l.Sources.Groups[1].Subs.at(1);
    EXPECT_EQ(failed.Failure, l.Sources.Failure);
    // The range "x" gives no number to work from, so the ID comes from what precedes it: the
    // parent's 2 plus the one channel of the first sub-group.
    EXPECT_EQ(failed.ChnId, 3); // read before the range failed
    EXPECT_TRUE(l.Sources.Groups[0].Failure.isEmpty());

    // 4000 + 97 = 4097, one above the limit. Both groups start at ID 0, so the limit counts
    // channels per side, not distinct IDs.
    const TLayout many = ReadLayoutFile(WriteFile(dir, "m.cfg",
                                                  "[Matrix\\Sources\\0]\r\nChns=1-4000\r\nChnId=0\r\n"
                                                  "[Matrix\\Sources\\1]\r\nChns=1-97\r\nChnId=0\r\n"));
    EXPECT_EQ(many.Sources.Failure,
              QStringLiteral(
                  "Init: ERROR. Too many channels in \"Matrix\\Sources\\1\": a header holds at most 4096."));
}

TEST(LayoutFile, NamesAreReadInTheirNaturalOrder) {
    // Each neighbouring pair pins a rule: case does not matter (in_1, In_1b), leading zeros do not
    // matter (in_2, in_02x), digits compare as numbers (in_02x before in_10), and a name comes
    // before its own extension (out, out_3).
    const char* const ordered[] = {"in_1", "In_1b", "in_2", "in_02x", "in_10", "out", "out_3"};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        const QString a = QString::fromLatin1(ordered[i]), b = QString::fromLatin1(ordered[i + 1]);
        EXPECT_TRUE(NaturalLess(a, b)) << ordered[i] << " < " << ordered[i + 1];
        // The reverse must be false as well: a sort needs a strict order, and a comparison that is
        // true both ways would break it.
        EXPECT_FALSE(NaturalLess(b, a)) << ordered[i + 1] << " < " << ordered[i];
    }
    // Surround channels in speaker order, not by letter.
    const TClientPorts sink = ByClient({"s:playback_FC", "s:playback_RR", "s:playback_FL", "s:playback_LFE",
                                        "s:playback_RL", "s:playback_FR", "s:monitor_FL"});
    // The part before the channel decides first, so monitor_FL precedes the playback ports; only
    // within playback does the speaker order apply. By letter, FC would come before FL.
    EXPECT_EQ(sink[0].second, (QStringList{"s:monitor_FL", "s:playback_FL", "s:playback_FR", "s:playback_FC",
                                           "s:playback_LFE", "s:playback_RL", "s:playback_RR"}));
    // Five ports make four clients, since the two alpha ports share an entry. "system" leads
    // regardless of the alphabet, then the empty client name, then the rest by name. The port
    // names keep their client prefix.
    const TClientPorts c = ByClient({"zed:b", "alpha:x_10", "system:p", "alpha:x_9", "lone"});
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].first, QStringLiteral("system"));
    EXPECT_EQ(c[1].first, QString()); // a name without a client
    EXPECT_EQ(c[2].second, (QStringList{"alpha:x_9", "alpha:x_10"}));
    EXPECT_EQ(c[3].first, QStringLiteral("zed"));
}

TEST(LayoutFile, CollapseStatesFollowTheirGroupsByCaption) {
    QTemporaryDir dir;
    const QString layout = WriteFile(dir, "l.cfg",
                                     "[Matrix\\Sources\\0]\r\nName=a\r\nChns=1\r\nChnId=0\r\n"
                                     "[Matrix\\Sources\\1]\r\nName=b-4711\r\nChns=2\r\nChnId=1\r\n");
    const QString view = WriteFile(dir, "v.cfg",
                                   "[Matrix\\Window]\r\nLeft=3\r\n[Matrix\\Sources\\0]\r\nExpanded=1\r\n"
                                   "[Matrix\\Sources\\1]\r\nExpanded=0\r\n");
    // Must run before the layout is overwritten: the view file knows groups only by section
    // number, and the captions for those numbers come from the layout file.
    const TGroupStates states = GroupStatesByCaption(layout, view);
    // "b" (started again under another process number) moves to the front, "c" is new.
    WriteFile(dir, "l.cfg",
              "[Matrix\\Sources\\0]\r\nName=b-815\r\nChns=1\r\nChnId=1\r\n"
              "[Matrix\\Sources\\1]\r\nName=c\r\nChns=2\r\nChnId=2\r\n");
    // Both sections have to flip. Section 0 now holds b, which was collapsed, so its 1 becomes 0;
    // section 1 holds c, which has no saved state and comes out expanded, so its 0 becomes 1.
    // States left at their old numbers would fail both checks.
    ApplyGroupStates(states, layout, view);
    const TIniDocument doc(view);
    QString v;
    EXPECT_TRUE(doc.ReadValue(QStringLiteral("Matrix\\Sources\\0"), QStringLiteral("Expanded"), v));
    EXPECT_EQ(v, QStringLiteral("0"));
    EXPECT_TRUE(doc.ReadValue(QStringLiteral("Matrix\\Sources\\1"), QStringLiteral("Expanded"), v));
    EXPECT_EQ(v, QStringLiteral("1"));
    EXPECT_TRUE(doc.ReadValue(QStringLiteral("Matrix\\Window"), QStringLiteral("Left"), v)); // untouched

    // The same states again (every opening of the layout): the view file is not written, a mark
    // put into it stays; a state that changed is written.
    {
        // The inner scope closes the file, so the mark is on disk before ApplyGroupStates looks at
        // it.
        QFile f(view);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("; mark\r\n");
    }
    ApplyGroupStates(GroupStatesByCaption(layout, view), layout, view);
    // Opens the file anew on each call, so every check sees the current content. If it cannot be
    // opened the result is empty, and the search for the mark fails.
    const auto text = [&view] {
        QFile f(view);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(text().contains("; mark"));
    TGroupStates closed = GroupStatesByCaption(layout, view);
    // Dereferencing the iterator gives the state, not the caption, so the keys stay as they are. b
    // was collapsed already; c is the one that changes, which is enough to require a write.
    for (auto it = closed.begin(); it != closed.end(); ++it)
        *it = false;
    ApplyGroupStates(closed, layout, view);
    EXPECT_FALSE(text().contains("Expanded=1")) << text().toStdString();
}
