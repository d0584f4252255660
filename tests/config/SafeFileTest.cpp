// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/SafeFile.h"
#include "CfgTestUtil.h"
#include "config/CfgHdl.h"
#include "tests/common/FullDisk.h"

#include <QFileInfo>
#include <QIODevice>
#include <functional>
#include <sys/stat.h>

namespace {

const QByteArray OldBytes = "[Old]\r\nkept=every byte\r\n\r\n";

mode_t ModeOf(const QString& File) {
    struct stat st {};
    return ::stat(QFile::encodeName(File).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

// Data smaller than the write buffer fails at no write() and only when the buffer goes out: the
// case that let a cut file replace the old one. Each way of writing, over an old file and as a
// new one, under a file size limit below its size.
TEST_F(CfgFileTest, EveryWriteThatDoesNotFitLeavesTheOldFileAndNoTemporary) {
    const QByteArray small(1000, 'x'), large(200 * 1024, 'y');
    const struct {
        const char* Name;
        std::function<void(const QString&)> Write;
    } writers[] = {
        {"small, in one piece", [&](const QString& F) { WriteFileAtomic(F, small); }},
        {"large, in one piece", [&](const QString& F) { WriteFileAtomic(F, large); }},
        {"streamed in small pieces",
         [&](const QString& F) {
             TSafeFile f(F);
             for (int i = 0; i < 50 && !f.Failed(); ++i)
                 f.Device().write(small.left(40));
             f.Commit();
         }},
        {"a settings store",
         [&](const QString& F) {
             TConfig cfg(F, QStringLiteral("Matrix"), nullptr);
             for (int i = 0; i < 40; ++i)
                 cfg.WriteString(QStringLiteral("Key%1").arg(i), QStringLiteral("value"));
             cfg.Flush();
         }},
    };
    for (const auto& w : writers) {
        for (const bool bOld : {true, false}) {
            SCOPED_TRACE(std::string(w.Name) + (bOld ? ", over an old file" : ", as a new file"));
            const QString file = Fln(QStringLiteral("case.cfg"));
            QFile::remove(file);
            if (bOld) WriteFileBytes(file, OldBytes);
            const TLimitedRun r = RunUnderFileSizeLimit(100, [&] { w.Write(file); });
            ASSERT_TRUE(r.bExited);
            EXPECT_TRUE(r.bThrew) << "the failure was not reported";
            EXPECT_TRUE(
                r.Message.startsWith("Cannot create file \"" + QDir::toNativeSeparators(file) + "\"."))
                << r.Message.toStdString();
            EXPECT_TRUE(r.Message.contains(QStringLiteral("too large"))) << r.Message.toStdString();
            EXPECT_EQ(ReadFileBytes(file), bOld ? OldBytes : QByteArray("<missing>"));
            EXPECT_EQ(AllFiles(fDir.path()), bOld ? QStringList{"case.cfg"} : QStringList{});
        }
    }
}

TEST_F(CfgFileTest, AWriteThatFitsReplacesTheFileWhole) {
    const QByteArray bytes(5000, 'z');
    WriteFileBytes(Fln(), OldBytes);
    const TLimitedRun r = RunUnderFileSizeLimit(5000, [&] { WriteFileAtomic(Fln(), bytes); });
    ASSERT_TRUE(r.bExited);
    EXPECT_FALSE(r.bThrew) << r.Message.toStdString();
    EXPECT_EQ(ReadFileBytes(Fln()), bytes);
    EXPECT_EQ(AllFiles(fDir.path()), QStringList{"test.cfg"});
}

// The new file takes the old one's mode, or the umask's for a new name; a link is written
// through to its file unless it is to be replaced; a folder in the way is an error.
TEST_F(CfgFileTest, ModesLinksAndFoldersAtTheTarget) {
    WriteFileBytes(Fln(), OldBytes);
    ASSERT_EQ(::chmod(QFile::encodeName(Fln()).constData(), 0640), 0);
    WriteFileAtomic(Fln(), "new");
    EXPECT_EQ(ModeOf(Fln()), 0640u);

    const mode_t mask = ::umask(022);
    WriteFileAtomic(Fln("fresh.cfg"), "new");
    ::umask(mask);
    EXPECT_EQ(ModeOf(Fln("fresh.cfg")), 0644u);

    ASSERT_TRUE(QFile::link(Fln(), Fln("link.cfg")));
    WriteFileAtomic(Fln("link.cfg"), "through");
    EXPECT_TRUE(QFileInfo(Fln("link.cfg")).isSymLink());
    EXPECT_EQ(ReadFileBytes(Fln()), "through");
    WriteFileAtomic(Fln("link.cfg"), "replaced", sfReplaceLink);
    EXPECT_FALSE(QFileInfo(Fln("link.cfg")).isSymLink());
    EXPECT_EQ(ReadFileBytes(Fln()), "through");
    EXPECT_EQ(ReadFileBytes(Fln("link.cfg")), "replaced");

    ASSERT_TRUE(QDir(fDir.path()).mkdir("folder.cfg"));
    EXPECT_THROW(WriteFileAtomic(Fln("folder.cfg"), "x"), EFCreateError);
    EXPECT_THROW(WriteFileAtomic(Fln("missing/x.cfg"), "x"), EFCreateError);
    EXPECT_EQ(AllFiles(fDir.path()), (QStringList{"fresh.cfg", "link.cfg", "test.cfg"}));
}

TEST_F(CfgFileTest, AFileNotCommittedLeavesTheTargetAlone) {
    WriteFileBytes(Fln(), OldBytes);
    {
        TSafeFile f(Fln());
        f.Write("half of it");
    }
    EXPECT_EQ(ReadFileBytes(Fln()), OldBytes);
    EXPECT_EQ(AllFiles(fDir.path()), QStringList{"test.cfg"});
}

// The real condition: a disk with no free block left.
TEST(SafeFileOnAFullDisk, TheOldFileStaysAndTheErrorSaysWhy) {
    TSmallDisk disk(256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why().toStdString();
    const QString file = QDir(disk.Path()).filePath(QStringLiteral("matrix_view.cfg"));
    WriteFileBytes(file, OldBytes);
    ASSERT_TRUE(disk.Fill());
    try {
        WriteFileAtomic(file, QByteArray(300, 'n'));
        FAIL() << "no error on a full disk";
    } catch (const EFCreateError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("No space left"))) << E.Message().toStdString();
    }
    EXPECT_EQ(ReadFileBytes(file), OldBytes);
    EXPECT_EQ(AllFiles(disk.Path()), (QStringList{".filler", "matrix_view.cfg"}));
}
