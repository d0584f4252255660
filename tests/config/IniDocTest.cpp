// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/IniDoc.h"
#include "CfgTestUtil.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// Checks the INI document on its own by loading bytes, editing them in memory and comparing what
// is read back or saved. Parsing is judged by the saved form, which has no comments or stray
// blanks and ends a section with an empty line; the helper here does that load and save in one
// step. Later tests use a temporary directory to check that a save replaces the file, and which
// errors follow when the file cannot be written or read.
QByteArray Normalised(const QByteArray& in) {
    TIniDocument d;
    d.LoadFromBytes(in);
    return d.SaveToBytes();
}

} // namespace

// The document's own rules, seen through what it writes back.
TEST(IniDocument, ParsingRulesShowInTheWrittenForm) {
    // The output has a header, the lines and one empty line per section, so a section without
    // lines still gives its header and the empty line.
    const struct {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"empty file", "", ""},
        {"lines before the first section are dropped", "a=1\n[S]\nb=2\n", "[S]\r\nb=2\r\n\r\n"},
        {"comments and empty lines go", "[S]\n; note\n\n  \nk=v\n", "[S]\r\nk=v\r\n\r\n"},
        {"white space around lines, keys and values", "  [ Sec ]  \n  key  =  value x  \n",
         "[Sec]\r\nkey=value x\r\n\r\n"},
        {"first = splits, later ones stay in the value", "[S]\na = b = c\n", "[S]\r\na=b = c\r\n\r\n"},
        {"valueless lines kept as they are", "[S]\njust text\n=v\n", "[S]\r\njust text\r\n=v\r\n\r\n"},
        {"repeated section ignored with its lines", "[S]\na=1\n[s]\nb=2\n[T]\nc=3\n",
         "[S]\r\na=1\r\n\r\n[T]\r\nc=3\r\n\r\n"},
        {"duplicate keys all kept", "[S]\na=1\nA=2\n", "[S]\r\na=1\r\nA=2\r\n\r\n"},
        {"CR, LF and CR LF line ends", "[S]\ra=1\r\nb=2\nc=3", "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n"},
        {"unterminated header is a valueless line", "[S]\n[T\nx=1\n", "[S]\r\n[T\r\nx=1\r\n\r\n"},
        {"empty section name", "[]\nk=v\n", "[]\r\nk=v\r\n\r\n"},
        {"tab and control characters count as blanks", "\t[S]\x01\n\tk\t=\tv\t\n", "[S]\r\nk=v\r\n\r\n"},
        {"section with no lines", "[A]\n[B]\n", "[A]\r\n\r\n[B]\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Normalised(c.in), c.out) << c.name;
}

TEST(IniDocument, NamesMatchIgnoringCaseFirstDuplicateWins) {
    TIniDocument d;
    d.LoadFromBytes("[Matrix\\Window]\nLeft=1\nleft=2\nflag\n");
    QString v;
    ASSERT_TRUE(d.ReadValue("MATRIX\\window", "LEFT", v));
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(d.ValueExists("matrix\\window", "FLAG"));
    EXPECT_FALSE(d.ReadValue("matrix\\window", "flag", v)) << "a valueless line reads as missing";

    d.WriteValue("Matrix\\Window", "LEFT", "9"); // replaces the first occurrence in place
    d.DeleteKey("Matrix\\Window", "left");       // removes the (new) first occurrence
    ASSERT_TRUE(d.ReadValue("Matrix\\Window", "Left", v));
    EXPECT_EQ(v, "2");
    d.WriteValue("matrix\\window", "flag", "x"); // a valueless line becomes an entry
    d.WriteValue("Other", "k", "v");             // new sections go to the end
    EXPECT_EQ(d.SaveToBytes(), "[Matrix\\Window]\r\nleft=2\r\nflag=x\r\n\r\n[Other]\r\nk=v\r\n\r\n");
}

TEST(IniDocument, LargeSectionsFindFirstOccurrenceAfterEdits) {
    TIniDocument d;
    for (int i = 0; i < 100; ++i)
        d.WriteValue("S", QString("k%1").arg(i), QString::number(i));
    // The key k5 is already there among the hundred, so a name differing in case must find it and
    // replace its value instead of adding a line.
    d.WriteValue("S", "K5", "dup"); // replaces
    QString v;
    ASSERT_TRUE(d.ReadValue("s", "k5", v));
    EXPECT_EQ(v, "dup");
    // Fifty lines a=1, then a=2 and b=3, make 52. Deleting one a leaves 51 with a=1 still first,
    // and the new key brings the count back to 52.
    d.LoadFromBytes(QByteArray("[S]\n") + QByteArray("a=1\n").repeated(50) + "a=2\nb=3\n");
    d.DeleteKey("S", "A");
    ASSERT_TRUE(d.ReadValue("S", "a", v));
    EXPECT_EQ(v, "1");
    d.WriteValue("S", "new", "n");
    ASSERT_TRUE(d.ReadValue("S", "NEW", v));
    EXPECT_EQ(v, "n");
    EXPECT_EQ(d.SectionLines("S").size(), 52);
}

TEST(IniDocument, FoldsOnlyLettersAToZ) {
    TIniDocument d;
    d.LoadFromBytes("[Ärger]\nÖl=1\n");
    QString v;
    // Ä and ä lie outside A to Z and stay different. In ÄRGER just the plain letters differ from
    // the stored name, and those do fold.
    EXPECT_FALSE(d.ReadValue("ärger", "Öl", v));
    EXPECT_TRUE(d.ReadValue("Ärger", "Öl", v));
    EXPECT_TRUE(d.ReadValue("ÄRGER", "Öl", v));
}

TEST(IniDocument, SectionPrefixIsAPlainPrefixTest) {
    TIniDocument d;
    d.LoadFromBytes("[Matrix\\Hdr\\10]\n[Other]\n");
    // The probe ends in 1 and the section in 10, so it matches as text although there is no
    // section named 1.
    EXPECT_TRUE(d.SectionPrefixExists("matrix\\hdr\\1"));
    EXPECT_TRUE(d.SectionPrefixExists(""));
    EXPECT_FALSE(d.SectionPrefixExists("Matrix\\Hdr\\2"));
    // The probe is longer than the section name Other, so it cannot be a prefix of it.
    EXPECT_FALSE(d.SectionPrefixExists("Others"));
    d.EraseSection("MATRIX\\HDR\\10");
    EXPECT_FALSE(d.SectionPrefixExists("Matrix"));
    EXPECT_EQ(d.Sections(), QStringList{"Other"});
}

// Encodings: a mark selects it, otherwise UTF-8 when valid, else Windows-1252; written back as read.
TEST(IniDocument, EncodingsRoundTripByteExact) {
    // The literal is split before the e, because a hexadecimal escape would otherwise take that
    // letter as a further digit.
    const QByteArray body = "[Sektion]\r\nName=Gr\xC3\xBC\xC3\x9F"
                            "e \xE2\x82\xAC\r\n\r\n"; // "Grüße €" in UTF-8
    const QString text = QString::fromUtf8(body);
    const QByteArray le =
        QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Built unit by unit with the high byte first, so it does not depend on the machine's byte
    // order: the euro sign U+20AC gives 20 AC.
    QByteArray be = QByteArray("\xFE\xFF");
    for (QChar c : text)
        be += static_cast<char>(c.unicode() >> 8), be += static_cast<char>(c.unicode() & 0xFF);
    // FC cannot occur in valid UTF-8, so without a mark these bytes are taken as Windows-1252,
    // where 80 is the euro sign.
    const QByteArray cp1252 = "[Sektion]\r\nName=Gr\xFC\xDF"
                              "e \x80\r\n\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        TIniEncoding enc;
    } cases[] = {
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + body, TIniEncoding::Utf8Bom},
        {"UTF-16 LE with mark", le, TIniEncoding::Utf16LE},
        {"UTF-16 BE with mark", be, TIniEncoding::Utf16BE},
        {"UTF-8 without mark", body, TIniEncoding::Utf8},
        {"Windows-1252", cp1252, TIniEncoding::Windows1252},
    };
    for (const auto& c : cases) {
        TIniDocument d;
        d.LoadFromBytes(c.bytes);
        EXPECT_EQ(d.Encoding(), c.enc) << c.name;
        QString v;
        EXPECT_TRUE(d.ReadValue("sektion", "name", v)) << c.name;
        EXPECT_EQ(v, QString::fromUtf8("Grüße €")) << c.name;
        // The inputs are already in the normal written form, which is why the saved bytes can be
        // compared with them directly.
        EXPECT_EQ(d.SaveToBytes(), c.bytes) << c.name;
    }
}

TEST(IniDocument, Windows1252DocumentKeepsTextItCannotHold) {
    TIniDocument d;
    // E9 followed by CR is not valid UTF-8, so the document starts out as Windows-1252.
    d.LoadFromBytes("[S]\r\nk=\xE9\r\n\r\n");
    ASSERT_EQ(d.Encoding(), TIniEncoding::Windows1252);
    d.WriteValue("S", "j", QString::fromUtf8("Ω")); // not in the code page: the file goes out as UTF-8
    TIniDocument back;
    back.LoadFromBytes(d.SaveToBytes());
    QString v;
    ASSERT_TRUE(back.ReadValue("S", "k", v));
    EXPECT_EQ(v, QString::fromUtf8("é"));
    ASSERT_TRUE(back.ReadValue("S", "j", v));
    EXPECT_EQ(v, QString::fromUtf8("Ω"));

    // Code-page bytes that would happen to form valid UTF-8 would be misread next time.
    TIniDocument e;
    e.LoadFromBytes("[S]\r\nk=\xFF\r\n\r\n");
    // Stored in the code page, these two characters would be read as the single letter é, so the
    // save must choose a form that keeps them apart.
    e.WriteValue("S", "k", QString::fromUtf8("Ã©")); // 0xC3 0xA9 in Windows-1252
    back.LoadFromBytes(e.SaveToBytes());
    ASSERT_TRUE(back.ReadValue("S", "k", v));
    EXPECT_EQ(v, QString::fromUtf8("Ã©"));
}

TEST(IniDocument, OddInputLoadsWithoutHarm) {
    QByteArray junk;
    // The factor is odd, so each run of 256 steps yields every byte value once, and the junk is
    // the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    const QByteArray longLine = "[S]\nk=" + QByteArray(1 << 20, 'x') + "\n";
    // The rows with NUL bytes give their length, 9 and 11, since a plain literal would end at the
    // first NUL.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"lone UTF-8 mark", "\xEF\xBB\xBF"},
        {"lone UTF-16 mark", "\xFF\xFE"},
        {"odd UTF-16 length", QByteArray("\xFF\xFE[\0S\0]\0\n", 9)},
        {"NUL bytes", QByteArray("[S\0]\nk\0=\0v\n", 11)},
        {"binary junk", junk},
        {"1 MB line", longLine},
        {"truncated UTF-8 sequence", "[S]\nk=\xE2\x82"},
        {"only brackets", "[\n]\n[]]\n[[]\n"},
    };
    for (const auto& c : cases) {
        TIniDocument d;
        d.LoadFromBytes(c.bytes);
        TIniDocument again;
        // The first save may differ from the input, but loading and saving its result must change
        // nothing more.
        again.LoadFromBytes(d.SaveToBytes());
        EXPECT_EQ(again.SaveToBytes(), d.SaveToBytes()) << c.name << ": the written form is stable";
    }
    TIniDocument d;
    d.LoadFromBytes(longLine);
    QString v;
    ASSERT_TRUE(d.ReadValue("S", "k", v));
    EXPECT_EQ(v.size(), 1 << 20);
}

TEST_F(CfgFileTest, SaveReplacesTheFileAndReportsFailuresByName) {
    TIniDocument d(Fln()); // no file yet
    EXPECT_EQ(d.SectionCount(), 0);
    d.WriteValue("S", "k", "v");
    d.SaveToFile();
    EXPECT_EQ(ReadFileBytes(Fln()), "[S]\r\nk=v\r\n\r\n");
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), QStringList{"test.cfg"}) << "no temporary file left";

    TIniDocument bad(fDir.filePath("missing/dir/x.cfg"));
    bad.WriteValue("S", "k", "v");
    try {
        bad.SaveToFile();
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().startsWith(
            "Cannot create file \"" + QDir::toNativeSeparators(fDir.filePath("missing/dir/x.cfg")) + "\"."))
            << e.Message().toStdString();
    }
}

// A write that runs out of room (here: the file size limit) leaves the old file untouched.
TEST_F(CfgFileTest, FailedWriteLeavesTheOldFileIntact) {
    WriteFileBytes(Fln(), "[Old]\r\nk=v\r\n\r\n");
    TIniDocument d(Fln());
    // 2000 values of 40 characters come to more than 80,000 bytes, far above the limit of 4096 set
    // below.
    for (int i = 0; i < 2000; ++i)
        d.WriteValue("Old", QString("key%1").arg(i), QString(40, 'x'));

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the size limit sends SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write returns an error that the document can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Just the soft limit is lowered; with the hard limit unchanged, the process may raise it
    // again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept and checked later, because the limit and the signal handler apply to the
    // whole process and have to be restored first.
    bool raised = false;
    try {
        d.SaveToFile();
    } catch (const EFCreateError& e) {
        raised = e.Message().contains(QDir::toNativeSeparators(Fln()));
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadFileBytes(Fln()), "[Old]\r\nk=v\r\n\r\n");
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), QStringList{"test.cfg"});
}

TEST_F(CfgFileTest, UnreadableFileIsAnError) {
    // A directory of that name exists but cannot be opened as a file. A missing file is different:
    // it loads as an empty document.
    QDir(fDir.path()).mkdir("sub.cfg");
    EXPECT_THROW(TIniDocument(fDir.filePath("sub.cfg")), EFOpenError);
}
