// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a full disk: the user folder on a small tmpfs of the test's own, filled up.
#include "ShellFixture.h"

#include "tests/common/FullDisk.h"

#include <QFile>

namespace {

class FullDiskTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Disk = std::make_unique<TSmallDisk>(512 * 1024, Env.UserPath());
        if (!Disk->Mounted()) GTEST_SKIP() << Disk->Why().toStdString();
    }
    void TearDown() override {
        // The window writes nothing more once the disk is gone.
        if (W && W->isVisible()) W->close();
        W.reset();
        Disk.reset();
        ShellTest::TearDown();
    }

    std::unique_ptr<TSmallDisk> Disk;
};

const QByteArray OldBytes = "the user's file, as it was";

} // namespace

TEST_F(FullDiskTest, SavesAndExportsFailAndKeepTheOldFiles) {
    Start();
    Route(D({0}), S({1}));
    struct {
        const char* Name;
        QAction* Act;
        bool bOld;
    } cases[] = {{"old.rtg", W->actSaveRtg, true},        {"new.rtg", W->actSaveRtg, false},
                 {"old.png", W->actExportPicture, true},  {"old.pdf", W->actExportPicture, true},
                 {"new.png", W->actExportPicture, false}, {"old.csv", W->actExportTable, true}};
    for (const auto& c : cases)
        if (c.bOld) WriteFile(Env.UserFile(QString::fromLatin1(c.Name)), OldBytes);
    // Nothing is to come of the failures: only the filler joins the files there now.
    QStringList before = AllFiles(Env.UserPath()) << QStringLiteral(".filler");
    before.sort();
    ASSERT_TRUE(Disk->Fill());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Env.UserFile(QString::fromLatin1(c.Name));
        Dlg.Answers << file;
        c.Act->trigger();
        EXPECT_EQ(W->CurrentStatusType(), stError);
        EXPECT_TRUE(W->StatusText().startsWith(
            QStringLiteral("Error: Cannot create file \"%1\". No space left on device")
                .arg(QDir::toNativeSeparators(file))))
            << W->StatusText().toStdString();
        EXPECT_EQ(ReadFile(file), c.bOld ? OldBytes : QByteArray());
        EXPECT_EQ(QFile::exists(file), c.bOld);
        ClickStatus();
    }
    EXPECT_FALSE(W->StatusText().contains(QStringLiteral("successfully"))) << W->StatusText().toStdString();
    EXPECT_EQ(AllFiles(Env.UserPath()), before);
}

// One close ends the window; every file it could not write is named, and what an earlier close
// wrote stays whole.
TEST_F(FullDiskTest, ClosingTakesOneCloseAndNamesEveryFileNotWritten) {
    Start();
    Route(D({0}), S({0}));
    ASSERT_TRUE(W->close());
    W.reset();
    const QStringList names = {QStringLiteral("matrix_view.cfg"), QStringLiteral("matrix_lrtg~.rtg"),
                               QStringLiteral("matrix_lrtg_all~.rtg")};
    QList<QByteArray> earlier;
    for (const QString& n : names)
        earlier << ReadFile(Env.UserFile(n));

    Start();
    Route(D({0}), S({1}));
    W->resize(W->width() + 40, W->height());
    ASSERT_TRUE(Disk->Fill());
    EXPECT_TRUE(W->close());
    EXPECT_FALSE(W->isVisible());
    ASSERT_EQ(Dlg.Messages.size(), 1);
    const QString msg = Dlg.Messages.front();
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_TRUE(msg.contains(QStringLiteral("Cannot create file \"%1\". No space left on device")
                                     .arg(QDir::toNativeSeparators(Env.UserFile(names[i])))))
            << msg.toStdString();
        EXPECT_EQ(ReadFile(Env.UserFile(names[i])), earlier[i]);
    }
    EXPECT_FALSE(AllFiles(Env.UserPath()).join(' ').contains(QStringLiteral(".matrix")));
}
