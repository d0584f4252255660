// SPDX-License-Identifier: GPL-3.0-or-later
// Layout, routing and view files that once broke the program (under the fuzzer or in the
// field) are read again: each is opened or refused, and what it leaves behind is consistent.
#include "MatrixFixture.h"
#include "tests/fuzz/ReaderFuzzCheck.h"
#include "tests/fuzz/Replay.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

QByteArray Bytes(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ReaderRegressions, FormerFindingsAndSeedsAreReadOrRefusedSafely) {
    TestApp();
    struct TReader {
        const char* Kind;
        const char* (*Check)(const QByteArray&);
    } readers[] = {{"layout", reader_fuzz::CheckLayoutBytes},
                   {"routing", reader_fuzz::CheckRoutingBytes},
                   {"view", reader_fuzz::CheckViewBytes}};
    for (const TReader& r : readers)
        ReplayFuzzInputs(QStringLiteral(TARVO_FUZZ_DIR), QLatin1String(r.Kind), r.Check);
}

// The two wide layouts cost too much to show and are refused while the first header is built;
// far-out sizes are held to their range, and the view paints.
TEST(ReaderRegressions, WideLayoutsAreRefusedAndHugeSizesHeld) {
    TestApp();
    const QDir dir(QStringLiteral(TARVO_FUZZ_DIR "/regressions/layout"));
    for (const char* f : {"two-full-width-groups.wcf", "two-wide-groups.wcf"}) {
        SCOPED_TRACE(f);
        auto cfg = reader_fuzz::StoreOver(Bytes(dir.filePath(QLatin1String(f))), QStringLiteral("Matrix"));
        auto view = reader_fuzz::StoreOver(QByteArray(), QStringLiteral("Matrix"));
        try {
            reader_fuzz::TLayoutRig rig(*cfg, *view);
            ADD_FAILURE() << "opened";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Init: ERROR. Too many channels in \"Matrix\\Sources\\0\": a "
                                     "header holds at most 4096."));
        }
    }

    auto cfg = reader_fuzz::StoreOver(Bytes(dir.filePath(QStringLiteral("huge-header-sizes.wcf"))),
                                      QStringLiteral("Matrix"));
    auto view = reader_fuzz::StoreOver(QByteArray(), QStringLiteral("Matrix"));
    reader_fuzz::TLayoutRig rig(*cfg, *view);
    rig.Open();
    EXPECT_EQ(HdrCfg.ChnLbHeight(), 200);
    EXPECT_EQ(HdrCfg.MinGrpHeight(), 0);
    EXPECT_EQ(HdrCfg.TopLeftOfs(), 0);
    const auto& cols = rig.M->Nodes(dimH).L;
    ASSERT_EQ(cols.size(), 9u); // group 0's eight channels and the collapsed group 1
    EXPECT_FLOAT_EQ(cols[1]->Pos - cols[0]->Pos, 200);
    EXPECT_EQ(rig.Check(), nullptr);
}
