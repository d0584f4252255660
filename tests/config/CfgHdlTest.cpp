// SPDX-License-Identifier: GPL-3.0-or-later
#include "CfgTestUtil.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <limits>

namespace {
// Exercises a configuration object that keeps a current section path and stores typed values in an
// INI document. Tests create it with a file in a temporary directory, a root path and an owner
// address, then change values and compare the document's text, or the bytes on disk after a flush
// or after the object leaves its scope. The inner braces matter for this reason: they end the
// object's life before the file is compared. The three integers supply distinct addresses for the
// path stack, so their values play no part.
int ownerA, ownerB, root; // owners are compared by address only
}

TEST_F(CfgFileTest, ReleaseWritesOnlyAChangedDocument) {
    {
        TConfig cfg(Fln(), "Matrix", &root);
        EXPECT_EQ(cfg.CurrentPath(), "Matrix");
        // The current path is set by the constructor, but the new document has no section yet, so
        // nothing matches it.
        EXPECT_FALSE(cfg.PathExists());
        cfg.WriteString("A", "1");
        cfg.Flush();
        // One entry gives a header line, the entry and an empty line, with CR LF at each line end.
        EXPECT_EQ(ReadFileBytes(Fln()), "[Matrix]\r\nA=1\r\n\r\n");
        // This write comes after the flush and so makes the document changed again; the release at
        // the closing brace has to save B.
        cfg.WriteString("B", "2");
    }
    EXPECT_EQ(ReadFileBytes(Fln()), "[Matrix]\r\nA=1\r\nB=2\r\n\r\n");

    // Only read, or written with what it already holds: the release leaves every byte (and a
    // missing file missing). A change, or an explicit flush, writes the normal form.
    const QByteArray commented = "; comment\n[Matrix]\nA = 1\n[Matrix]\nB=2\n";
    // The comment, the blanks round the equals sign, the LF line ends and the repeated section are
    // lost in a rewrite, so an unwanted save shows up as a difference in bytes.
    WriteFileBytes(Fln(), commented);
    {
        TConfig cfg(Fln(), "Matrix", &root);
        EXPECT_EQ(cfg.ReadString("A", ""), "1");
        // Writing the value already held and deleting a key and a section that do not exist must
        // leave Modified false, or the release would rewrite the file.
        cfg.WriteString("A", "1");
        cfg.DeleteEntry("none");
        cfg.DeletePath("none", &root);
        EXPECT_FALSE(cfg.Modified());
    }
    EXPECT_EQ(ReadFileBytes(Fln()), commented);
    { TConfig cfg(Fln("none.cfg"), "Matrix", &root); }
    EXPECT_FALSE(QFileInfo::exists(Fln("none.cfg")));
    {
        TConfig cfg(Fln(), "Matrix", &root);
        cfg.Flush();
    }
    // The second [Matrix] repeats a section name, so it is dropped together with its B=2. The
    // explicit flush writes this out although no value was changed.
    EXPECT_EQ(ReadFileBytes(Fln()), "[Matrix]\r\nA=1\r\n\r\n");
    struct TChange {
        const char* What;
        std::function<void(TConfig&)> Do;
        // The complete file expected after the release, including the sections the change did not
        // touch.
        QByteArray After;
    } changes[] = {
        {"new value", [](TConfig& c) { c.WriteString("A", "2"); },
         "[Matrix]\r\nA=2\r\n\r\n[Matrix\\X]\r\n\r\n"},
        {"new key", [](TConfig& c) { c.WriteString("B", "1"); },
         "[Matrix]\r\nA=1\r\nB=1\r\n\r\n[Matrix\\X]\r\n\r\n"},
        {"deleted key", [](TConfig& c) { c.DeleteEntry("a"); }, "[Matrix]\r\n\r\n[Matrix\\X]\r\n\r\n"},
        {"deleted section", [](TConfig& c) { c.DeletePath("X", &root); }, "[Matrix]\r\nA=1\r\n\r\n"},
        {"encoding", [](TConfig& c) { c.Document().SetEncoding(TIniEncoding::Utf8Bom); },
         "\xEF\xBB\xBF[Matrix]\r\nA=1\r\n\r\n[Matrix\\X]\r\n\r\n"},
    };
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.What);
        // A new file in each round keeps the cases independent. Its comment line is absent from
        // the After texts, since a real change rewrites the whole document.
        WriteFileBytes(Fln(), "; c\n[Matrix]\nA=1\n[Matrix\\X]\n");
        {
            TConfig cfg(Fln(), "Matrix", &root);
            c.Do(cfg);
            // The encoding case alters no value, yet it must count as a change, because the saved
            // bytes gain the UTF-8 mark.
            EXPECT_TRUE(cfg.Modified());
        }
        EXPECT_EQ(ReadFileBytes(Fln()), c.After);
    }
    WriteFileBytes(Fln(), "; comment\n[Matrix]\nA = 1\n");
    {
        // A read-only configuration takes the write in memory, so the read gives 2, while neither
        // the flush nor the release touches the file.
        auto cfg = TConfig::CreateRO(Fln(), "Matrix", &root);
        cfg->WriteString("A", "2");
        EXPECT_EQ(cfg->ReadString("A", ""), "2");
        cfg->Flush();
    }
    EXPECT_EQ(ReadFileBytes(Fln()), "; comment\n[Matrix]\nA = 1\n");
    { auto cfg = TConfig::CreateRO(Fln("none.cfg"), "Matrix", &root); }
    EXPECT_FALSE(QFileInfo::exists(Fln("none.cfg")));
}

// A configuration on a document read just before acts as one that read the file itself: it reads
// what the document holds, writes only a change, and writes it to the document's file.
TEST_F(CfgFileTest, OnADocumentReadBeforeActsAsOnItsFile) {
    // The comment and the blanks would be lost in a rewrite, so equal bytes after the first scope
    // show that no save took place.
    const QByteArray text = "; comment\n[Matrix]\nA = 1\n";
    WriteFileBytes(Fln(), text);
    {
        // The temporary document has already loaded the file. Its file name has to come along with
        // it, because the release saves to that name.
        auto cfg = TConfig::Create(TIniDocument(Fln()), "Matrix", &root);
        EXPECT_EQ(cfg->FileName(), Fln());
        EXPECT_EQ(cfg->ReadString("A", ""), "1");
        EXPECT_FALSE(cfg->Modified());
    }
    EXPECT_EQ(ReadFileBytes(Fln()), text);
    {
        auto cfg = TConfig::Create(TIniDocument(Fln()), "Matrix", &root);
        cfg->WriteString("A", "2");
    }
    EXPECT_EQ(ReadFileBytes(Fln()), "[Matrix]\r\nA=2\r\n\r\n");
}

TEST_F(CfgFileTest, ReleaseCannotRaiseButReportsAFailedWrite) {
    QString seen;
    // The handler belongs to the class and not to one object, and it refers to the local variable
    // seen.
    TConfig::SetReleaseErrorHandler([&](const Exception& e) { seen = e.Message(); });
    {
        // The directories do not exist, so the save at the end of the scope fails, and the error
        // arrives as a message in the handler instead of an exception.
        TConfig cfg(fDir.filePath("no/such/dir.cfg"), "M", &root);
        cfg.WriteString("A", "1");
    }
    EXPECT_TRUE(seen.startsWith("Cannot create file")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("dir.cfg"));
    // A failed explicit flush reaches its caller once; the release does not repeat it.
    seen.clear();
    {
        TConfig cfg(fDir.filePath("no/such/dir.cfg"), "M", &root);
        cfg.WriteString("A", "1");
        EXPECT_THROW(cfg.Flush(), EFCreateError);
    }
    // Taken out before the last check, because a handler left in place would refer to seen after
    // this test has ended.
    TConfig::SetReleaseErrorHandler(nullptr);
    EXPECT_EQ(seen, QString());
}

TEST_F(CfgFileTest, EmptyRootAddressesTheNamelessSection) {
    TConfig cfg(Fln(), "", &root);
    EXPECT_EQ(cfg.CurrentPath(), "");
    // Existence is a prefix test. With an empty root the prefix is empty too, which matches as
    // soon as there is one section; here there is none.
    EXPECT_FALSE(cfg.PathExists());
    cfg.Document().WriteValue("Anything", "k", "v");
    EXPECT_TRUE(cfg.PathExists()) << "the empty probe matches any section";
    // The entry belongs to the section with the empty name. That section does not exist yet, so it
    // is appended after [Anything] and written as "[]".
    cfg.WriteString("x", "1");
    EXPECT_EQ(cfg.Document().SaveToBytes(), "[Anything]\r\nk=v\r\n\r\n[]\r\nx=1\r\n\r\n");
}

TEST_F(CfgFileTest, PathStackOwnershipAndErrors) {
    TConfig cfg(Fln(), "Matrix", &root);
    try {
        // The level made by the constructor cannot be popped, not even by its own owner. FAIL is
        // reached if the call returns without an exception.
        cfg.PopPath(&root);
        FAIL();
    } catch (const ECfg_PopPath_StackUnderrun& e) {
        EXPECT_EQ(e.Message(), "TConfig.PopPath: ERROR. Stack Underrun.");
    }
    cfg.PushPath(&ownerA);
    // The name is set relative to the level below, so a second change replaces the first: X and
    // then Y gives Matrix\Y and not Matrix\X\Y.
    cfg.ChangePath("X", &ownerA);
    EXPECT_EQ(cfg.CurrentPath(), "Matrix\\X");
    cfg.ChangePath("Y", &ownerA);
    EXPECT_EQ(cfg.CurrentPath(), "Matrix\\Y") << "siblings, not nested";
    try {
        // The top level belongs to ownerA, so ownerB is refused. The path check further down shows
        // that the refused calls left the path as it was.
        cfg.ChangePath("Z", &ownerB);
        FAIL();
    } catch (const ECfg_ChangePath_Privilege& e) {
        EXPECT_EQ(e.Message(), "TConfig.ChangePath: ERROR. Allowed for Owners only.");
    }
    EXPECT_NO_THROW(cfg.ChangePath("", &ownerB)) << "an empty change checks nothing";
    try {
        cfg.PopPath(&ownerB);
        FAIL();
    } catch (const ECfg_PopPath_Privilege& e) {
        EXPECT_EQ(e.Message(), "TConfig.PopPath: ERROR. Invalid Owner.");
    }
    EXPECT_EQ(cfg.CurrentPath(), "Matrix\\Y");
    // The constructor's level and ownerA's make two; the refused pop and the refused changes
    // neither removed nor added one.
    EXPECT_EQ(cfg.PathLevel(), 2);
    try {
        cfg.DeletePath("Q", &ownerB);
        FAIL();
    } catch (const ECfg_DeletePath_Privilege& e) {
        EXPECT_EQ(e.Message(), "TConfig.DeletePath: ERROR. Allowed for Owners only.");
    }
    // Another owner may push a level on top of ownerA's. The pops must then come in reverse order,
    // because the top level accepts a pop from its own owner alone.
    cfg.PushPath(&ownerB);
    cfg.ChangePath("Deeper\\Two", &ownerB);
    EXPECT_EQ(cfg.CurrentPath(), "Matrix\\Y\\Deeper\\Two");
    cfg.PopPath(&ownerB);
    cfg.PopPath(&ownerA);
    EXPECT_EQ(cfg.CurrentPath(), "Matrix");
    // Built directly to check the message, since popping the last level is refused above and so
    // does not lead to an empty stack.
    EXPECT_EQ(ECfg_ChangePath_StackErr(0).Message(), "TConfig.ChangePath: ERROR. iPathStack == 0.");
}

TEST_F(CfgFileTest, ChangePathAndPathExistsArePrefixTests) {
    // The whole path is compared as plain text without regard to case. Matrix\X is therefore found
    // in Matrix\X\Sub and also in Matrix\XY, while [Matrix] is too short to match.
    const struct {
        const char* sections;
        bool exists;
    } cases[] = {
        {"[Matrix\\X\\Sub]\n", true}, {"[Matrix\\XY]\n", true}, {"[matrix\\x]\n", true},
        {"[Matrix\\Y]\n", false},     {"[Matrix]\n", false},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Fln(), c.sections);
        TConfig cfg(Fln(), "Matrix", &root, true);
        cfg.PushPath(&ownerA);
        // The result tells whether a section begins with the new path. The move itself does not
        // depend on it, as a path without a section can become current too.
        EXPECT_EQ(cfg.ChangePath("X", &ownerA), c.exists) << c.sections;
        // Popped first so that the next probe starts from Matrix again; otherwise it would look
        // for Matrix\X\X.
        cfg.PopPath(&ownerA);
        EXPECT_EQ(cfg.PathExists("X"), c.exists) << c.sections;
    }
}

TEST_F(CfgFileTest, DeletePathRemovesOnlyThatSection) {
    WriteFileBytes(Fln(), "[Matrix\\X]\na=1\n[Matrix\\X\\Sub]\nb=2\n[Matrix\\XY]\n");
    TConfig cfg(Fln(), "Matrix", &root, true);
    cfg.DeletePath("", &ownerB); // nothing, no check
    // Deletion compares the complete section name, still without case. It removes Matrix\X but
    // leaves Matrix\X\Sub and Matrix\XY, which the prefix test would also match.
    cfg.DeletePath("x", &root);
    EXPECT_EQ(cfg.Document().Sections(), (QStringList{"Matrix\\X\\Sub", "Matrix\\XY"}));
}

TEST_F(CfgFileTest, EntriesInCurrentAndSubPath) {
    WriteFileBytes(Fln(), "[M]\na=1\nvalueless\na=2\n[M\\Sub]\nb=3\n");
    TConfig cfg(Fln(), "M", &root, true);
    EXPECT_TRUE(cfg.EntryExists("A"));
    EXPECT_TRUE(cfg.EntryExists("valueless"));
    // A line without an equals sign exists as an entry but has no value, so a read gives the
    // default.
    EXPECT_EQ(cfg.ReadString("valueless", "dflt"), "dflt");
    EXPECT_TRUE(cfg.EntryExists("sub", "B"));
    EXPECT_FALSE(cfg.EntryExists("none", "B"));
    // The old element shows that ReadEntries replaces the list instead of adding to it. The lines
    // come back whole and in file order, duplicates included.
    QStringList l{"stale"};
    cfg.ReadEntries(l);
    EXPECT_EQ(l, (QStringList{"a=1", "valueless", "a=2"}));
    // Replaces the first of the two a lines, giving a=9 and a=2. Deleting A later removes the
    // first one, and the read then finds 2.
    cfg.WriteString("a", "9");
    cfg.DeleteEntry("Sub", "b");
    cfg.DeleteEntry("missing");
    EXPECT_FALSE(cfg.EntryExists("Sub", "b"));
    EXPECT_EQ(cfg.ReadString("a", ""), "9");
    cfg.DeleteEntry("A");
    EXPECT_EQ(cfg.ReadString("a", ""), "2");
    cfg.PushPath(&ownerA);
    cfg.ChangePath("Nothing", &ownerA);
    // There is no section for this path. The list still holds three lines from the earlier call
    // and has to come back empty.
    cfg.ReadEntries(l);
    EXPECT_TRUE(l.isEmpty());
    cfg.PopPath(&ownerA);
}

TEST_F(CfgFileTest, EntryNamesAreStrippedAndMatchedWithoutCase) {
    TConfig cfg(Fln(), "M", &root);
    // The blank and the tab round the name are stripped before it is stored, but its case is kept,
    // so the saved key is A although later reads ask for a.
    cfg.WriteString(" A\t", "v");
    EXPECT_EQ(cfg.ReadString("a", ""), "v");
    EXPECT_EQ(cfg.ReadString("  a  ", ""), "v");
    EXPECT_EQ(cfg.Document().SaveToBytes(), "[M]\r\nA=v\r\n\r\n");
}

TEST_F(CfgFileTest, IntegerAndBooleanTexts) {
    // A row with -7 stands for a text that was refused. 99999999999 does not fit in 32 bits, so
    // just the 64-bit read accepts it. $FFFFFFFF fits as a bit pattern, which gives -1 in 32 bits
    // and 4294967295 in 64.
    const struct {
        const char* text;
        int32_t integer; // default -7
        int64_t int64;   // default -7
        bool boolean;    // default true
    } cases[] = {
        {"31", 31, 31, true},
        {"-5", -5, -5, true},
        {"0x1F", 31, 31, true},
        {"0X1f", 31, 31, true},
        {"$1F", 31, 31, true},
        {"abc", -7, -7, true},
        {"", -7, -7, true},
        {"0x", -7, -7, true},
        {"2", 2, 2, true},
        {"0", 0, 0, false},
        {"12 ", -7, -7, true},
        {"99999999999", -7, 99999999999LL, true},
        {"$FFFFFFFF", -1, 0xFFFFFFFFLL, true},
    };
    WriteFileBytes(Fln(), "[M]\n");
    TConfig cfg(Fln(), "M", &root, true);
    for (const auto& c : cases) {
        // Written through the document, so the raw text is stored without passing a typed writer.
        cfg.Document().WriteValue("M", "k", c.text);
        EXPECT_EQ(cfg.ReadInteger("k", -7), c.integer) << c.text;
        EXPECT_EQ(cfg.ReadInt64("k", -7), c.int64) << c.text;
        EXPECT_EQ(cfg.ReadBool("k", true), c.boolean) << c.text;
    }
    EXPECT_EQ(cfg.ReadInteger("missing", 4), 4);
    cfg.WriteBool("t", true);
    cfg.WriteBool("f", false);
    // The smallest 32-bit value is written as a difference because 2147483648 does not fit in an
    // int before the minus sign is applied.
    cfg.WriteInteger("i", -2147483647 - 1);
    cfg.WriteInt64("l", std::numeric_limits<int64_t>::min());
    EXPECT_EQ(cfg.ReadString("t", ""), "1");
    EXPECT_EQ(cfg.ReadString("f", ""), "0");
    EXPECT_EQ(cfg.ReadInteger("i", 0), -2147483647 - 1);
    EXPECT_EQ(cfg.ReadString("l", ""), "-9223372036854775808");
    EXPECT_EQ(cfg.ReadInt64("l", 0), std::numeric_limits<int64_t>::min());
}

TEST_F(CfgFileTest, CharCodesAndColours) {
    TConfig cfg(Fln(), "M", &root);
    // Text up to the # is skipped, so "x#$41" leaves $41, which is 65. When nothing but blanks
    // remains the default 7 is returned, but a remainder that is not a number, such as "A" or "6
    // 5", raises.
    const struct {
        const char* text;
        bool raises;
        int32_t value; // default 7
    } chars[] = {{"#65", false, 65}, {"65", false, 65},    {"", false, 7}, {"#", false, 7},
                 {" # ", false, 7},  {"x#$41", false, 65}, {"A", true, 0}, {"#6 5", true, 0}};
    for (const auto& c : chars) {
        cfg.Document().WriteValue("M", "c", c.text);
        if (c.raises) {
            EXPECT_THROW(cfg.ReadCharCode("c", 7), EConvertError) << c.text;
        } else {
            EXPECT_EQ(cfg.ReadCharCode("c", 7), c.value) << c.text;
        }
    }
    EXPECT_EQ(cfg.ReadCharCode("missing", 7), 7);
    // The code is stored in decimal behind a #: 0x20AC is 8364.
    cfg.WriteCharCode("w", 0x20AC);
    EXPECT_EQ(cfg.ReadString("w", ""), "#8364");

    // Colours are written in hexadecimal with at least six digits, so 255 is padded to 0000FF.
    // Larger values take eight, and -1 appears as its 32-bit pattern FFFFFFFF and reads back as
    // -1.
    const struct {
        int32_t value;
        const char* text;
    } colours[] = {{255, "$0000FF"},
                   {0, "$000000"},
                   {0x12345678, "$12345678"},
                   {-1, "$FFFFFFFF"},
                   {0xABCDEF, "$ABCDEF"}};
    for (const auto& c : colours) {
        cfg.WriteColor("col", c.value);
        EXPECT_EQ(cfg.ReadString("col", ""), c.text);
        EXPECT_EQ(cfg.ReadColor("col", 0), c.value) << c.text;
    }
    EXPECT_EQ(cfg.ReadColor("none", 0x123), 0x123);
    cfg.Document().WriteValue("M", "bad", "red");
    try {
        // Unlike a missing entry, a text that is no number raises instead of giving the default,
        // and the message quotes it.
        cfg.ReadColor("bad", 0);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("red"));
    }
}

TEST_F(CfgFileTest, FloatTextsFollowTheGeneralFormat) {
    // Numbers keep at most 15 significant digits and lose trailing zeros. The exponent form starts
    // at 1E15 and below 0.0001, so 0.0001 stays plain while 0.00001 becomes 1E-5.
    const struct {
        double value;
        const char* dot;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {0.000123, "0.000123"},
        {1.5e-7, "1.5E-7"},
        {100.0, "100"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1.0 / 3, "0.333333333333333"},
        {0.1, "0.1"},
        {2.0 / 3 * 1e-10, "6.66666666666667E-11"},
        {1e300, "1E300"},
        {-1.25e-300, "-1.25E-300"},
        {123.456, "123.456"},
        {0.99999999999999999, "1"},
    };
    TConfig cfg(Fln(), "M", &root);
    for (QChar sep : {QChar('.'), QChar(',')}) {
        // The guard resets the separator at the end of the round, before the next one is set.
        TDecimalSeparator s(sep);
        for (const auto& c : cases) {
            QString expected = QString::fromLatin1(c.dot);
            expected.replace('.', sep);
            cfg.WriteFloat("f", c.value);
            EXPECT_EQ(cfg.ReadString("f", ""), expected) << c.dot;
            // Compared with the number in the table's text and not with the original value,
            // because 15 digits do not bring back a value such as 1/3 exactly.
            EXPECT_DOUBLE_EQ(cfg.ReadFloat("f", 99), std::stod(c.dot)) << c.dot;
        }
    }
    TDecimalSeparator comma(',');
    const struct {
        const char* text;
        // With a comma as separator "1.5" is refused. Blanks at the ends and a missing digit
        // before the comma are accepted; "1E" lacks its exponent and "1E400" exceeds the range of
        // a double, so both give 99.
        double value; // default 99
    } reads[] = {{"1,5", 1.5}, {" 2,25 ", 2.25}, {"1.5", 99},    {"", 99},      {"abc", 99}, {"1,5E3", 1500},
                 {"1E", 99},   {"-,5", -0.5},    {"1e-2", 0.01}, {"1E400", 99}, {"+3", 3}};
    for (const auto& r : reads) {
        cfg.Document().WriteValue("M", "r", r.text);
        EXPECT_DOUBLE_EQ(cfg.ReadFloat("r", 99), r.value) << r.text;
    }
    cfg.WriteFloat("n", std::numeric_limits<double>::quiet_NaN());
    // NaN is not equal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(cfg.ReadFloat("n", 0)));
    cfg.WriteFloat("i", -std::numeric_limits<double>::infinity());
    EXPECT_EQ(cfg.ReadString("i", ""), "-INF");
    EXPECT_EQ(cfg.ReadFloat("i", 0), -std::numeric_limits<double>::infinity());
}

TEST_F(CfgFileTest, FontsAreNotStored) {
    TConfig cfg(Fln(), "M", &root);
    // A type local to this test can reach ReadFont and WriteFont through templates alone. Reading
    // hands back the given default, and writing creates no section.
    struct TFakeFont {
        int size;
    } f{12};
    EXPECT_EQ(cfg.ReadFont("Font", f).size, 12);
    cfg.WriteFont("Font", f);
    EXPECT_EQ(cfg.CurrentPath(), "M");
    EXPECT_EQ(cfg.Document().SectionCount(), 0);
    TFontStyles st;
    TConfig::SetFontStyle(st, fsBold, true);
    TConfig::SetFontStyle(st, fsItalic, true);
    // Clearing bold must leave italic set, so the result shows that a style is changed without
    // affecting the others.
    TConfig::SetFontStyle(st, fsBold, false);
    EXPECT_EQ(st, TFontStyles{fsItalic});
}

// A file as the Windows program writes it: CR LF, a mark or code-page bytes, comments it
// ignores; our store reads it and writes it back in the same encoding.
TEST_F(CfgFileTest, ReadsAndRewritesWindowsFiles) {
    const QByteArray utf16 = [] {
        const QString t =
            QString::fromUtf8("[Matrix\\Window]\r\nLeft=10\r\nUserCfgFln=C:\\Users\\Jürgen\\a.cfg\r\n\r\n");
        // size() counts 16-bit units, hence the factor of two. The units lie in the machine's byte
        // order, so the mark FF FE fits them on a little-endian machine.
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    }();
    // In the first case the comment and the blanks go and a closing empty line is added, but the
    // single byte FC for the umlaut must stay. The marked files are already in normal form and
    // come back unchanged.
    const struct {
        const char* name;
        QByteArray file;
        QByteArray rewritten;
    } cases[] = {
        {"Windows-1252",
         "; written by hand\r\n[Matrix\\Window]\r\nLeft = 10\r\nUserCfgFln=C:\\Users\\J\xFCrgen\\a.cfg\r\n",
         "[Matrix\\Window]\r\nLeft=10\r\nUserCfgFln=C:\\Users\\J\xFCrgen\\a.cfg\r\n\r\n"},
        {"UTF-8 mark",
         "\xEF\xBB\xBF[Matrix\\Window]\r\nLeft=10\r\nUserCfgFln=C:\\Users\\J\xC3\xBCrgen\\a.cfg\r\n\r\n",
         "\xEF\xBB\xBF[Matrix\\Window]\r\nLeft=10\r\nUserCfgFln=C:\\Users\\J\xC3\xBCrgen\\a.cfg\r\n\r\n"},
        {"UTF-16 mark", utf16, utf16},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Fln(), c.file);
        {
            TConfig cfg(Fln(), "Matrix", &root);
            cfg.PushPath(&ownerA);
            EXPECT_TRUE(cfg.ChangePath("Window", &ownerA));
            EXPECT_EQ(cfg.ReadInteger("left", 0), 10) << c.name;
            EXPECT_EQ(cfg.ReadString("UserCfgFln", ""), QString::fromUtf8("C:\\Users\\Jürgen\\a.cfg"))
                << c.name;
            cfg.PopPath(&ownerA);
            // Nothing was changed, so the release alone would leave the file as it is; the
            // explicit flush forces the rewrite that is compared below.
            cfg.Flush();
        }
        EXPECT_EQ(ReadFileBytes(Fln()), c.rewritten) << c.name;
    }
}

TEST_F(CfgFileTest, ScopedLevelPopsOnException) {
    TConfig cfg(Fln(), "M", &root);
    try {
        // The destructor of level pops the path while the exception unwinds the stack, before the
        // handler runs.
        TCfgPathLevel level(cfg, &ownerA, "Sub");
        EXPECT_EQ(cfg.CurrentPath(), "M\\Sub");
        throw EConfig("x");
    } catch (const EConfig&) {
    }
    EXPECT_EQ(cfg.CurrentPath(), "M");
    EXPECT_EQ(cfg.PathLevel(), 1);
}
