// SPDX-License-Identifier: GPL-3.0-or-later
// Work and user folders: the component configuration, the special folders and the unpacking of
// the default archive, including archives that try to write outside the user folder.
#include "AppTestUtil.h"

#include "app/SpecialFolders.h"
#include "app/WorkFolder.h"
#include "app/qxswcomp_emu.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// Runs the preparation of a user folder against a test environment and judges it by three things:
// the progress lines it emits, the exceptions it reports, and the files left on disk. The
// unpacking tests share a fixture: each puts an archive at the environment's archive path, or
// leaves it out, runs the preparation and then inspects the folder. The preparation gets the
// archive by the relative name "./QxRtgCfg.zip", so these tests hold only while the current folder
// is the one containing that archive path. Two smaller tests pin the configuration's answers,
// including that relative name, and the folder queries.
TEST(SwCompCfgTest, EmulationNamesTheFilesInTheCurrentFolder) {
    auto cfg = CreateSwCompCfg();
    EXPECT_TRUE(cfg->Init(QStringLiteral("any"), 0, 0));
    // IDs match exactly: other letter case or a trailing space yields an empty name, as an empty
    // ID does.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("RtgMatrixCfg"), QStringLiteral("./QxRtgCfg.zip")},
        {QStringLiteral("RtgMatrixHlp"), QStringLiteral("./QxRtgMatrix-EN.pdf")},
        {QStringLiteral("rtgmatrixcfg"), QString()},
        {QStringLiteral("RtgMatrixCfg "), QString()},
        {QString(), QString()},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(cfg->FileNameByID(id), name) << id.toStdString();
    EXPECT_EQ(cfg->RootPath(), QStringLiteral("./"));
    EXPECT_TRUE(cfg->FwFilePath().isEmpty());
    EXPECT_TRUE(cfg->FwFileName(QStringLiteral("PID")).isEmpty());
    EXPECT_TRUE(cfg->Version().isEmpty());
    EXPECT_TRUE(cfg->ManagerApp().isEmpty());
    EXPECT_EQ(cfg->State(), 0u);
    // The value lies above the signed 32-bit range, so it must come back unsigned and unshortened.
    cfg->SetState(0xDEADBEEF);
    EXPECT_EQ(cfg->State(), 0xDEADBEEFu);
}

TEST(SpecialFoldersTest, HomeFollowsTheProfileFolderAndTempEndsWithSeparator) {
    // Must exist before the folders are queried and outlive the checks, as the expected paths come
    // from it.
    TTestEnv env;
    EXPECT_EQ(TSpecialFolders::GetHomePath(), env.Home());
    EXPECT_EQ(DefaultUserPath(), env.UserPath());
    EXPECT_TRUE(TSpecialFolders::GetTemp().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(TSpecialFolders::GetAppData().startsWith(env.Home()));
}

namespace {

// GoogleTest builds a new fixture for each test, so the environment and both lists are never
// shared between tests.
class WorkFolderTest : public ::testing::Test {
protected:
    // Clears both lists first, so counts and indices describe the latest run only. An exception
    // passes on to the caller, while the error callback records it separately in Errors.
    void Prepare() {
        Lines.clear();
        Errors.clear();
        PrepareUserFolder(
            Env.UserPath(), Env.UserPath(), QStringLiteral("./QxRtgCfg.zip"),
            [this](const QString& T) { Lines << T; }, [this](const Exception& E) { Errors << E.Message(); });
    }
    // An empty result means that nothing was thrown, so a prefix check on it also fails when the
    // preparation unexpectedly succeeds.
    QString PrepareError() {
        try {
            Prepare();
        } catch (const Exception& E) {
            return E.Message();
        }
        return QString();
    }

    TTestEnv Env;
    QStringList Lines, Errors;
};

} // namespace

TEST_F(WorkFolderTest, FirstStartCreatesTheFolderAndALaterStartResetsOnlyArchivedFiles) {
    // "sub/deeper" has no entry of its own, so unpacking has to create it for x.cfg.
    MakeZip(Env.ArchivePath(), {{QStringLiteral("matrix_48k~.wcf"), "shipped 48"},
                                {QStringLiteral("sub/"), {}},
                                {QStringLiteral("sub/deeper/x.cfg"), "nested"}});
    Prepare();
    const QString u = Env.UserPath();
    EXPECT_EQ(
        Lines,
        (QStringList{QStringLiteral("WorkPath: ") + u, QStringLiteral("UserPath: ") + u,
                     QStringLiteral("Userpath does not exist. Try to ceate ..."), QStringLiteral("... OK."),
                     QStringLiteral("Try to unzip user configuration files ..."), QStringLiteral("... OK."),
                     QStringLiteral("PrepareWorkPath completed successfully.")}));
    EXPECT_EQ(ReadFile(Env.UserFile(QStringLiteral("matrix_48k~.wcf"))), QByteArray("shipped 48"));
    EXPECT_EQ(ReadFile(Env.UserFile(QStringLiteral("sub/deeper/x.cfg"))), QByteArray("nested"));

    WriteFile(Env.UserFile(QStringLiteral("matrix_48k~.wcf")), "swapped by the user");
    WriteFile(Env.UserFile(QStringLiteral("matrix_view.cfg")), "view");
    Prepare();
    EXPECT_EQ(Lines.at(2), QStringLiteral("Userpath already exists. Fine."));
    // One line fewer than on the first start: "already exists" replaces both the creation attempt
    // and its "... OK.".
    EXPECT_EQ(Lines.size(), 6);
    EXPECT_EQ(ReadFile(Env.UserFile(QStringLiteral("matrix_48k~.wcf"))), QByteArray("shipped 48"));
    EXPECT_EQ(ReadFile(Env.UserFile(QStringLiteral("matrix_view.cfg"))), QByteArray("view"));
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(WorkFolderTest, EntriesLeadingOutOfTheUserFolderRefuseTheWholeArchive) {
    // The third path enters one folder and climbs two, ending one level above the user folder; the
    // fourth does the same with backslashes.
    const QString entries[] = {QStringLiteral("../escaped.txt"), QStringLiteral("/abs.txt"),
                               QStringLiteral("sub/../../escaped.txt"),
                               QStringLiteral("sub\\..\\..\\escaped.txt"), QStringLiteral("C:/escaped.txt")};
    for (const QString& bad : entries) {
        SCOPED_TRACE(bad.toStdString());
        // The good entry comes first, so checking and writing entry by entry would leave it
        // behind.
        MakeZip(Env.ArchivePath(), {{QStringLiteral("good.txt"), "good"}, {bad, "evil"}});
        const QString msg = PrepareError();
        EXPECT_TRUE(msg.startsWith(QStringLiteral("PrepareWorkPath FAILED. "))) << msg.toStdString();
        // The message must quote the name as stored, backslashes included.
        EXPECT_TRUE(msg.contains(QLatin1Char('"') + bad + QLatin1Char('"'))) << msg.toStdString();
        EXPECT_EQ(Errors.size(), 1);
        // Checked before anything is written: not even the good entry lands.
        EXPECT_FALSE(QFile::exists(Env.UserFile(QStringLiteral("good.txt"))));
        EXPECT_FALSE(QFile::exists(QDir(Env.Home()).filePath(QStringLiteral("QUORIX/escaped.txt"))));
    }
}

TEST_F(WorkFolderTest, SymlinkEntriesAndLinksInTheFolderAreNotFollowed) {
    MakeZip(Env.ArchivePath(), {{QStringLiteral("link"), "/etc/passwd", true}});
    const QString msg = PrepareError();
    EXPECT_TRUE(msg.startsWith(QStringLiteral("PrepareWorkPath FAILED. ")));
    EXPECT_TRUE(msg.contains(QStringLiteral("\"link\""))) << msg.toStdString();
    // exists() follows links, so a created link would be noticed because its target exists on a
    // usual Unix system.
    EXPECT_FALSE(QFileInfo::exists(Env.UserFile(QStringLiteral("link"))));

    // A folder link the user left in the folder does not carry entries outside it.
    const QString outside = QDir(Env.Home()).filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QDir().mkpath(Env.UserPath());
    // Without this link "out/x.txt" would be an ordinary nested path and the checks below would
    // prove nothing.
    ASSERT_TRUE(QFile::link(outside, Env.UserFile(QStringLiteral("out"))));
    MakeZip(Env.ArchivePath(), {{QStringLiteral("out/x.txt"), "x"}});
    EXPECT_TRUE(PrepareError().contains(QStringLiteral("\"out/x.txt\"")));
    EXPECT_FALSE(QFile::exists(QDir(outside).filePath(QStringLiteral("x.txt"))));
}

TEST_F(WorkFolderTest, MissingOrDamagedArchiveFailsAndKeepsExistingFiles) {
    EXPECT_TRUE(
        PrepareError().startsWith(QStringLiteral("PrepareWorkPath FAILED. Cannot open \"./QxRtgCfg.zip\"")));
    ASSERT_EQ(Errors.size(), 1);
    // The folder is created before the archive is opened, so it remains after the failure.
    EXPECT_TRUE(QFileInfo(Env.UserPath()).isDir());

    WriteFile(Env.ArchivePath(), "this is no zip archive");
    EXPECT_TRUE(PrepareError().startsWith(QStringLiteral("PrepareWorkPath FAILED. ")));

    // A flipped byte in the compressed data of the second entry: the first file is written, the
    // damaged one keeps its earlier content rather than a half-written one.
    QByteArray big(200000, 'a');
    // Pseudo-random bytes hardly compress, so the entry stays near 200000 bytes and has room for
    // the offset used below; the fixed seed repeats the same data on every run.
    uint32_t seed = 12345;
    for (char& c : big)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    MakeZip(Env.ArchivePath(), {{QStringLiteral("one.txt"), "one"}, {QStringLiteral("two.txt"), big}});
    WriteFile(Env.UserFile(QStringLiteral("two.txt")), "before");
    QByteArray zip = ReadFile(Env.ArchivePath());
    // The first match is the name in the entry's local header, ahead of its data. Skipping its 7
    // characters and 2000 bytes more lands well inside the compressed data.
    const int at = zip.indexOf("two.txt") + 7 + 2000;
    // XOR with a nonzero value always changes the byte.
    zip[at] = static_cast<char>(zip[at] ^ 0x55);
    WriteFile(Env.ArchivePath(), zip);
    EXPECT_TRUE(PrepareError().startsWith(QStringLiteral("PrepareWorkPath FAILED. ")));
    EXPECT_EQ(ReadFile(Env.UserFile(QStringLiteral("two.txt"))), QByteArray("before"));
}

TEST_F(WorkFolderTest, FolderThatCannotBeCreatedFails) {
    // A file where the "QUORIX" folder should be.
    WriteFile(QDir(Env.Home()).filePath(QStringLiteral("QUORIX")), "in the way");
    MakeZip(Env.ArchivePath(), {{QStringLiteral("a.txt"), "a"}});
    const QString msg = PrepareError();
    EXPECT_TRUE(msg.startsWith(QStringLiteral("PrepareWorkPath FAILED. Cannot create the folder")))
        << msg.toStdString();
    // The attempt is announced, but no "... OK." may follow it.
    EXPECT_EQ(Lines.last(), QStringLiteral("Userpath does not exist. Try to ceate ..."));
    EXPECT_EQ(Errors.size(), 1);
}
