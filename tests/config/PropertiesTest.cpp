// SPDX-License-Identifier: GPL-3.0-or-later
#include "CfgTestUtil.h"
#include "config/QxRtti.h"

#include <map>

namespace {

// Checks how whole objects are stored in a configuration and loaded again through descriptions of
// their types. The sample classes and records build their description once, on first use.
// WriteProperties walks it, writing simple values as entries of the object's section and arrays,
// records, child objects and indexed properties as sections below it; ReadProperties takes the
// same way back. Tests compare the section texts, read them into other objects, or supply altered
// texts and unsupported types to see which errors arise and that the path level is back at 1.
enum TMode { mdOff, mdSlow, mdFast };
// The pointer has no name and is not read; its type alone selects this overload. The texts stand
// in the order of the enumerators.
const TRttiEnumerationType& RttiEnum(TMode*) {
    return MakeEnumType<TMode>("TMode", {"mdOff", "mdSlow", "mdFast"});
}

// The shape of the main window: published geometry and file name, public files not stored,
// nothing from the base classes.
class TFakeForm {
public:
    virtual ~TFakeForm() = default;
    QString Name = "frm";
    // Virtual, so that an object held through a base pointer still reports its own class. The
    // derived samples override it for this reason.
    virtual TObjRef RttiSelf() const { return TObjRef::Of(this); }
    static const TRttiInstanceType& RttiClass() {
        static const TRttiInstanceType& t = TClassInfo<TFakeForm>("TFakeForm", {StoreAttribute()})
                                                .Prop("Name", mvPublic, &TFakeForm::Name)
                                                .Build();
        return t;
    }
};

class TFakeWindow : public TFakeForm {
public:
    int32_t Left = 10, Top = 20, Width = 300, Height = 200;
    QString UserCfgFln = "C:\\a.cfg", LastRtgFln = "l.rtg", LastRtgAllFln = "la.rtg";
    TObjRef RttiSelf() const override { return TObjRef::Of(this); }
    static const TRttiInstanceType& RttiClass() {
        // The two public file names are described like the others, but the visibility filter
        // admits published properties alone, so they are neither written nor read.
        static const TRttiInstanceType& t =
            TClassInfo<TFakeWindow, TFakeForm>(
                "TFakeWindow", {StoreAttribute(), BaseAttribute(), VisibilityAttribute({mvPublished})})
                .Prop("Left", mvPublished, &TFakeWindow::Left)
                .Prop("Top", mvPublished, &TFakeWindow::Top)
                .Prop("Width", mvPublished, &TFakeWindow::Width)
                .Prop("Height", mvPublished, &TFakeWindow::Height)
                .Prop("UserCfgFln", mvPublished, &TFakeWindow::UserCfgFln)
                .Prop("LastRtgFln", mvPublic, &TFakeWindow::LastRtgFln)
                .Prop("LastRtgAllFln", mvPublic, &TFakeWindow::LastRtgAllFln)
                .Build();
        return t;
    }
};

// Used by one test only, and there only through its base class: nothing else may build its
// description before that test runs.
class TFakeDialog : public TFakeForm {
public:
    int32_t Mode = 3;
    TObjRef RttiSelf() const override { return TObjRef::Of(this); }
    static const TRttiInstanceType& RttiClass() {
        // Without a visibility or base attribute the inherited public Name is stored as well,
        // after Mode.
        static const TRttiInstanceType& t =
            TClassInfo<TFakeDialog, TFakeForm>("TFakeDialog", {StoreAttribute()})
                .Prop("Mode", mvPublic, &TFakeDialog::Mode)
                .Build();
        return t;
    }
};

// The shape of the header settings: eight public integers with getters and setters.
class TFakeHdrCfg {
public:
    int32_t Get(int i) const { return v[i]; }
    void Set(int i, int32_t x) { v[i] = x; }
    int32_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const TRttiInstanceType& RttiClass() {
        // The builder is local to the lambda, while the address it returns is kept in a static
        // reference. The built description must therefore outlive the builder.
        static const TRttiInstanceType& t = *[] {
            TClassInfo<TFakeHdrCfg> b("TFakeHdrCfg", {StoreAttribute(), VisibilityAttribute({mvPublic})});
            const char* names[] = {"Padding",     "TopLeftOfs", "RightBottomOfs", "ChnLbWidth",
                                   "ChnLbHeight", "ExpBtnSize", "MinGrpWidth",    "MinGrpHeight"};
            // The accessors capture i by value, so each pair keeps its own index; a reference
            // would point to a loop variable that no longer exists.
            for (int i = 0; i < 8; ++i)
                b.Prop(
                    names[i], mvPublic, [i](const TFakeHdrCfg& c) { return c.Get(i); },
                    [i](TFakeHdrCfg& c, int32_t x) { c.Set(i, x); });
            return &b.Build();
        }();
        return t;
    }
};

struct TPoint2 {
    int32_t X = 0;
    double Y = 0;
    QString Tag;
    static const TRttiRecordType& RttiRecord() {
        // The order of the fields here is the order in which they are written and read.
        static const TRttiRecordType& t = TRecordInfo<TPoint2>("TPoint2")
                                              .Field("X", &TPoint2::X)
                                              .Field("Y", &TPoint2::Y)
                                              .Field("Tag", &TPoint2::Tag)
                                              .Build();
        return t;
    }
};

// P has a type the store refuses. A comes before it in the description and is handled first, so
// the record shows an error in the middle of a walk.
struct TWithPointer {
    int32_t A = 1;
    void* P = nullptr;
    static const TRttiRecordType& RttiRecord() {
        static const TRttiRecordType& t = TRecordInfo<TWithPointer>("TWithPointer")
                                              .Field("A", &TWithPointer::A)
                                              .Field("P", &TWithPointer::P)
                                              .Build();
        return t;
    }
};

class TChild {
public:
    int32_t N = 0;
    static const TRttiInstanceType& RttiClass() {
        static const TRttiInstanceType& t =
            TClassInfo<TChild>("TChild", {StoreAttribute()}).Prop("N", mvPublic, &TChild::N).Build();
        return t;
    }
};

// One of each storable kind.
class TAll {
public:
    int32_t I = 0;
    uint8_t By = 0;
    int64_t L = 0;
    double F = 0;
    float Sg = 0;
    QString S;
    bool B = false;
    TMode M = mdOff;
    QChar Ch;
    TSet<TMode> St;
    std::vector<int32_t> Dyn;
    std::vector<std::vector<int32_t>> Dyn2;
    std::array<int16_t, 3> Stat{};
    std::array<std::array<int32_t, 2>, 2> Stat2{};
    std::vector<TPoint2> Recs;
    TPoint2 Pt;
    // Points to an object owned elsewhere. Reading fills that object in place, and a null pointer
    // is skipped on writing and on reading.
    TChild* Child = nullptr;
    std::map<int, QString> items;

    QString Item(int32_t i) const {
        const auto it = items.find(i);
        // The exception tells the writer that the elements end here: with items 0, 1 and 2 it
        // writes three entries and stops at index 3.
        if (it == items.end()) throw EInvalidCast("no item");
        return it->second;
    }
    void SetItem(int32_t i, const QString& s) { items[i] = s; }

    static const TRttiInstanceType& RttiClass() {
        // Child has a getter but no setter, so reading cannot replace the pointer and works on the
        // object behind it.
        static const TRttiInstanceType& t =
            TClassInfo<TAll>("TAll", {StoreAttribute()})
                .Prop("I", mvPublic, &TAll::I)
                .Prop("By", mvPublic, &TAll::By)
                .Prop("L", mvPublic, &TAll::L)
                .Prop("F", mvPublic, &TAll::F)
                .Prop("Sg", mvPublic, &TAll::Sg)
                .Prop("S", mvPublic, &TAll::S)
                .Prop("B", mvPublic, &TAll::B)
                .Prop("M", mvPublic, &TAll::M)
                .Prop("Ch", mvPublic, &TAll::Ch)
                .Prop("St", mvPublic, &TAll::St)
                .Prop("Dyn", mvPublic, &TAll::Dyn)
                .Prop("Dyn2", mvPublic, &TAll::Dyn2)
                .Prop("Stat", mvPublic, &TAll::Stat)
                .Prop("Stat2", mvPublic, &TAll::Stat2)
                .Prop("Recs", mvPublic, &TAll::Recs)
                .Prop("Pt", mvPublic, &TAll::Pt)
                .Prop("Child", mvPublic, [](const TAll& a) { return a.Child; })
                .IdxProp("Items", mvPublic, &TAll::Item, &TAll::SetItem)
                .Build();
        return t;
    }
};

int owner;

class PropertiesTest : public CfgFileTest {
protected:
    // Holds the point as decimal separator for the life of each test, so float texts such as 2.5
    // do not depend on the system's setting.
    TDecimalSeparator fSep{QChar('.')};
};

// Saves the document and loads the bytes into a new one, so the result shows what a file would
// hold. The lines are joined with LF into one text for comparison.
QByteArray Section(const TConfig& cfg, const QString& name) {
    TIniDocument d;
    d.LoadFromBytes(cfg.Document().SaveToBytes());
    QByteArray r;
    for (const QString& l : d.SectionLines(name))
        r += l.toUtf8() + "\n";
    return r;
}

} // namespace

TEST_F(PropertiesTest, WindowStoresItsPublishedPropertiesOnly) {
    TFakeWindow w;
    {
        TConfig cfg(Fln(), "Matrix", &w);
        // The walk enters the section Window and has to leave it again, which is why the level is
        // expected to be 1 afterwards.
        cfg.WriteProperties("Window", &w);
        EXPECT_EQ(cfg.PathLevel(), 1);
    }
    EXPECT_EQ(
        ReadFileBytes(Fln()),
        "[Matrix\\Window]\r\nLeft=10\r\nTop=20\r\nWidth=300\r\nHeight=200\r\nUserCfgFln=C:\\a.cfg\r\n\r\n");

    // Left has a malformed value, Top a good one, and Width is missing. LastRtgFln is in the file
    // but is not published, so its value must be ignored.
    WriteFileBytes(Fln(), "[Matrix\\Window]\nLeft=abc\nTop=5\nLastRtgFln=x\n");
    TFakeWindow r;
    TConfig cfg(Fln(), "Matrix", &r, true);
    cfg.ReadProperties("Window", &r);
    EXPECT_EQ(r.Left, 0) << "present but malformed reads as 0";
    EXPECT_EQ(r.Top, 5);
    EXPECT_EQ(r.Width, 300) << "missing keeps its value";
    EXPECT_EQ(r.LastRtgFln, "l.rtg");
}

TEST_F(PropertiesTest, ObjectSeenAsItsBaseIsStoredAsItsOwnClassFromTheFirstCall) {
    TFakeDialog d;
    d.Name = "dlg";
    // The static type is now the base class. The object's own class must be found through
    // RttiSelf, and this first call also has to build that class's description.
    const TFakeForm* asBase = &d;
    {
        TConfig cfg(Fln(), "Matrix", &owner);
        cfg.WriteProperties("Dialog", asBase);
    }
    EXPECT_EQ(ReadFileBytes(Fln()), "[Matrix\\Dialog]\r\nMode=3\r\nName=dlg\r\n\r\n");

    WriteFileBytes(Fln(), "[Matrix\\Dialog]\r\nMode=8\r\nName=x\r\n");
    TConfig cfg(Fln(), "Matrix", &owner, true);
    TFakeForm* base = &d;
    // Read through the base pointer too: the derived Mode goes from 3 to 8 along with the
    // inherited Name.
    cfg.ReadProperties("Dialog", base);
    EXPECT_EQ(d.Mode, 8);
    EXPECT_EQ(d.Name, "x");
}

TEST_F(PropertiesTest, HeaderSettingsReadOnlyWhatIsPresent) {
    WriteFileBytes(Fln(), "[Matrix\\Headers]\r\nPadding=42\r\n");
    // Its eight values start as 1 to 8. The file holds Padding alone, so the first becomes 42 and
    // the others keep their start values.
    TFakeHdrCfg h;
    auto cfg = TConfig::CreateRO(Fln(), "Matrix", &owner);
    cfg->ReadProperties("Headers", &h);
    EXPECT_EQ(h.v[0], 42);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(h.v[i], i + 1);

    // The first configuration is read-only, so the complete output is made in a second one on
    // another file.
    TConfig out(Fln("h.cfg"), "Matrix", &owner);
    out.WriteProperties("Headers", &h);
    EXPECT_EQ(Section(out, "Matrix\\Headers"),
              "Padding=42\nTopLeftOfs=2\nRightBottomOfs=3\nChnLbWidth=4\nChnLbHeight=5\nExpBtnSize="
              "6\nMinGrpWidth=7\nMinGrpHeight=8\n");
}

TEST_F(PropertiesTest, EveryKindRoundTrips) {
    TChild child;
    child.N = 77;
    TAll a;
    a.I = -5;
    a.By = 200;
    a.L = -1234567890123LL;
    a.F = 2.5;
    a.Sg = 0.5f;
    // The equals sign inside the text checks that an entry is split at its first sign, and the
    // letters beyond ASCII check the encoding.
    a.S = QString::fromUtf8("Grüße = €");
    a.B = true;
    a.M = mdFast;
    a.Ch = QChar(0x20AC);
    a.St = {mdOff, mdFast};
    a.Dyn = {7, 8, 9};
    a.Dyn2 = {{1, 2, 3}, {4, 5, 6}};
    a.Stat = {-1, 0, 1};
    a.Stat2 = {{{1, 2}, {3, 4}}};
    a.Recs = {{1, 1.5, "a"}, {2, -0.25, "b"}};
    a.Pt = {3, 4.75, "pt"};
    a.Child = &child;
    a.items = {{0, "zero"}, {1, "one"}, {2, "two"}};

    TConfig cfg(Fln(), "Root", &owner);
    cfg.WriteProperties("All", &a);
    // The second configuration below loads the file itself, so the values have to be on disk by
    // then.
    cfg.Flush();

    // Simple values share the object's own section. A boolean property is written by name as True,
    // unlike WriteBool, which writes 1, and a character as its decimal code behind a #.
    EXPECT_EQ(Section(cfg, "Root\\All"),
              QString::fromUtf8(
                  "I=-5\nBy=200\nL=-1234567890123\nF=2.5\nSg=0.5\nS=Grüße = €\nB=True\nM=mdFast\nCh=#8364\n"
                  "St=[mdOff,mdFast]\n")
                  .toUtf8());
    // A dynamic array gets a section of its own, with its length under %L0 and the elements under
    // their indexes.
    EXPECT_EQ(Section(cfg, "Root\\All\\Dyn"), "%L0=3\n0=7\n1=8\n2=9\n");
    // Both lengths stand in the outer section, 2 rows of 3 elements. The rows follow in sections
    // named by index and carry no length.
    EXPECT_EQ(Section(cfg, "Root\\All\\Dyn2"), "%L0=2\n%L1=3\n");
    EXPECT_EQ(Section(cfg, "Root\\All\\Dyn2\\1"), "0=4\n1=5\n2=6\n");
    // The length of a static array is fixed by its type, so no %L entry is written.
    EXPECT_EQ(Section(cfg, "Root\\All\\Stat"), "0=-1\n1=0\n2=1\n");
    EXPECT_EQ(Section(cfg, "Root\\All\\Stat2\\1"), "0=3\n1=4\n");
    EXPECT_EQ(Section(cfg, "Root\\All\\Recs\\1"), "X=2\nY=-0.25\nTag=b\n");
    EXPECT_EQ(Section(cfg, "Root\\All\\Pt"), "X=3\nY=4.75\nTag=pt\n");
    EXPECT_EQ(Section(cfg, "Root\\All\\Child"), "N=77\n");
    EXPECT_EQ(Section(cfg, "Root\\All\\Items"), "0=zero\n1=one\n2=two\n");

    TChild child2;
    TAll b;
    // Set before the read, because reading creates no child object but fills the one it finds.
    b.Child = &child2;
    TConfig in(Fln(), "Root", &owner, true);
    in.ReadProperties("All", &b);
    EXPECT_EQ(b.I, a.I);
    EXPECT_EQ(b.By, a.By);
    EXPECT_EQ(b.L, a.L);
    EXPECT_EQ(b.F, a.F);
    EXPECT_EQ(b.Sg, a.Sg);
    EXPECT_EQ(b.S, a.S);
    EXPECT_EQ(b.B, a.B);
    EXPECT_EQ(b.M, a.M);
    EXPECT_EQ(b.Ch, a.Ch);
    EXPECT_EQ(b.St, a.St);
    EXPECT_EQ(b.Dyn, a.Dyn);
    EXPECT_EQ(b.Dyn2, a.Dyn2);
    EXPECT_EQ(b.Stat, a.Stat);
    EXPECT_EQ(b.Stat2, a.Stat2) << "nested static arrays are filled too";
    ASSERT_EQ(b.Recs.size(), 2u);
    EXPECT_EQ(b.Recs[1].Tag, "b");
    EXPECT_EQ(b.Recs[1].Y, -0.25);
    EXPECT_EQ(b.Pt.Tag, "pt");
    EXPECT_EQ(child2.N, 77) << "objects are filled in place";
    EXPECT_EQ(b.items, a.items);
    EXPECT_EQ(in.PathLevel(), 1);
}

TEST_F(PropertiesTest, BooleanAndEnumerationTexts) {
    // Names match without case but must be complete, so "Truex" is refused, and so is "1". An
    // empty text reads as False.
    const struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {{"True", true, true},  {"false", true, false}, {"TRUE", true, true},   {"", true, false},
                 {"yes", false, false}, {"1", false, false},    {"Truex", false, false}};
    TConfig cfg(Fln(), "M", &owner);
    for (const auto& c : cases) {
        cfg.Document().WriteValue("M", "B", c.text);
        // A new value in each round, so a result from the row before cannot make a check pass.
        TValue v;
        if (c.ok) {
            ASSERT_TRUE(cfg.ReadValue("B", TTypeOf<bool>::Get(), v)) << c.text;
            EXPECT_EQ(v.AsType<bool>(), c.value) << c.text;
        } else {
            try {
                cfg.ReadValue("B", TTypeOf<bool>::Get(), v);
                ADD_FAILURE() << c.text;
            } catch (const ECfg_ReadEnum_OutOfRange& e) {
                EXPECT_EQ(e.Message(), "TConfig.ReadTypedValue: ERROR. Enum \"B\" out of range.");
            }
        }
    }
    // A text far longer than the names of TMode must give the same error as other unknown names.
    cfg.Document().WriteValue("M", "E", QString(300, 'a'));
    TValue v;
    EXPECT_THROW(cfg.ReadEnum("E", TTypeOf<TMode>::Get(), v), ECfg_ReadEnum_OutOfRange);
    cfg.Document().WriteValue("M", "E", "MDSLOW");
    cfg.ReadEnum("E", TTypeOf<TMode>::Get(), v);
    EXPECT_EQ(v.AsType<TMode>(), mdSlow);
    try {
        // The ordinals of TMode run from 0 to 2, so 7 has no name to write.
        cfg.WriteEnum("E", TValue::FromOrdinal(TTypeOf<TMode>::Get(), 7));
        FAIL();
    } catch (const ECfg_WriteEnum_OutOfRange& e) {
        EXPECT_EQ(e.Message(), "TConfig.WriteTypedValue: ERROR. Enum \"E\" out of range.");
    }

    // A Boolean-like type with a negative minimum: any non-zero is True, other texts are numbers.
    TRttiEnumerationType longBool("LongBool", -2147483647 - 1, 2147483647, true);
    // 5 is written as True and its number is lost. In the other direction "true" gives -1, while
    // the text "5" still reads as 5.
    cfg.WriteEnum("LB", TValue::FromOrdinal(&longBool, 5));
    EXPECT_EQ(cfg.ReadString("LB", ""), "True");
    const struct {
        const char* text;
        int64_t ord;
    } lb[] = {{"true", -1}, {"FALSE", 0}, {"5", 5}, {"", 0}};
    for (const auto& c : lb) {
        cfg.Document().WriteValue("M", "LB", c.text);
        cfg.ReadEnum("LB", &longBool, v);
        EXPECT_EQ(v.AsOrdinal(), c.ord) << c.text;
    }
    cfg.Document().WriteValue("M", "LB", "maybe");
    // The text is neither of the two names nor a number, so the conversion fails and the error is
    // of another type than for a plain enumeration.
    EXPECT_THROW(cfg.ReadEnum("LB", &longBool, v), EConvertError);
}

TEST_F(PropertiesTest, SetTexts) {
    TConfig cfg(Fln(), "M", &owner);
    // tkUnknown names no kind, so the value's own type decides how it is written. An empty set
    // still leaves an entry, with the text "[]".
    cfg.WriteValue("S", tkUnknown, TValue::From(TSet<TMode>{}));
    EXPECT_EQ(cfg.ReadString("S", "?"), "[]");
    // Brackets and blanks are optional, names match without case, empty places between commas are
    // skipped, and a repeated name counts once.
    const struct {
        const char* text;
        TSet<TMode> set;
    } cases[] = {{"[]", {}},
                 {"", {}},
                 {"[mdOff,mdFast]", {mdOff, mdFast}},
                 {"mdFast, mdSlow", {mdSlow, mdFast}},
                 {"  [MDOFF]", {mdOff}},
                 {"[mdSlow,,mdSlow]", {mdSlow}}};
    for (const auto& c : cases) {
        cfg.Document().WriteValue("M", "S", c.text);
        TValue v;
        ASSERT_TRUE(cfg.ReadValue("S", TTypeOf<TSet<TMode>>::Get(), v)) << c.text;
        EXPECT_EQ(v.AsType<TSet<TMode>>(), c.set) << c.text;
    }
    // One unknown name fails the whole read even though mdOff before it is good, and the message
    // gives the element at fault.
    cfg.Document().WriteValue("M", "S", "[mdOff,mdTurbo]");
    TValue v;
    try {
        cfg.ReadValue("S", TTypeOf<TSet<TMode>>::Get(), v);
        FAIL();
    } catch (const EPropertyConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid property element: mdTurbo");
    }
}

TEST_F(PropertiesTest, ArraysWriteDimensionsAndNothingWhenEmpty) {
    TConfig cfg(Fln(), "M", &owner);
    cfg.WriteValue("E", tkUnknown, TValue::From(std::vector<int32_t>{}));
    EXPECT_EQ(cfg.Document().SectionCount(), 0) << "an empty dynamic array writes nothing";
    try {
        // The rows have 2 and 1 elements. The format stores one length for each dimension, so rows
        // of different length cannot be expressed.
        cfg.WriteValue("R", tkUnknown, TValue::From(std::vector<std::vector<int32_t>>{{1, 2}, {3}}));
        FAIL();
    } catch (const ECfg_WriteProp_ArrNotRect& e) {
        EXPECT_EQ(e.Message(), "TConfig.WriteProperty: ERROR. DynArray \"R\" not rectangular. Unsupported.");
    }
    // The error may arise inside the array's own path level, so this checks that the levels were
    // popped on the way out.
    EXPECT_EQ(cfg.PathLevel(), 1);
    // Two rows without elements are still rectangular, so the lengths 2 and 0 are written although
    // there is no element.
    cfg.WriteValue("Z", tkUnknown, TValue::From(std::vector<std::vector<int32_t>>{{}, {}}));
    EXPECT_EQ(Section(cfg, "M\\Z"), "%L0=2\n%L1=0\n");

    // An array that became empty leaves its old section, and reading brings the old one back.
    TAll a;
    a.Dyn = {1, 2};
    cfg.WriteProperties("A", &a);
    a.Dyn.clear();
    cfg.WriteProperties("A", &a);
    TAll b;
    cfg.ReadProperties("A", &b);
    EXPECT_EQ(b.Dyn, (std::vector<int32_t>{1, 2}));

    // Lengths a damaged file promises but cannot hold are not allocated.
    cfg.Document().WriteValue("M\\A\\Dyn", "%L0", "2000000000");
    // A start value that does not occur in the file shows whether the array was assigned: it must
    // still be there after the read.
    b.Dyn = {5};
    cfg.ReadProperties("A", &b);
    EXPECT_EQ(b.Dyn, std::vector<int32_t>{5});
    cfg.Document().WriteValue("M\\A\\Dyn", "%L0", "2");

    // An element missing from the file: the array is not assigned.
    cfg.Document().DeleteKey("M\\A\\Dyn", "1");
    b.Dyn = {5};
    cfg.ReadProperties("A", &b);
    EXPECT_EQ(b.Dyn, std::vector<int32_t>{5});
}

TEST_F(PropertiesTest, IndexedPropertyLeavesStaleElementsAndOffersThemBack) {
    TAll a;
    a.items = {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}};
    TConfig cfg(Fln(), "M", &owner);
    // Without a name the properties go straight into the current path, so the items are found in
    // M\Items.
    cfg.WriteProperties(&a);
    a.items = {{0, "A"}, {1, "B"}, {2, "C"}};
    cfg.WriteProperties(&a);
    // The second write covers the indexes 0 to 2 and removes nothing, so 3 and 4 remain from the
    // first. Reading takes them up again, which gives five items.
    EXPECT_EQ(Section(cfg, "M\\Items"), "0=A\n1=B\n2=C\n3=d\n4=e\n");
    TAll b;
    cfg.ReadProperties(&b);
    EXPECT_EQ(b.items.size(), 5u);
    EXPECT_EQ(b.items[4], "e");
}

TEST_F(PropertiesTest, UnsupportedAndMisplacedValues) {
    TConfig cfg(Fln(), "M", &owner);
    try {
        cfg.WriteValue("W", tkUnknown, TValue::From(TWithPointer{}));
        FAIL();
    } catch (const ECfg_Write_UnsupportedType& e) {
        EXPECT_EQ(e.Message(), "TConfig.WriteTypedValue: ERROR. Unsupported Type \"tkPointer\".");
    }
    EXPECT_EQ(cfg.PathLevel(), 1);
    TValue v;
    // The file holds nothing for P, so its unsupported type is not reached and the call returns
    // false instead of raising.
    EXPECT_FALSE(cfg.ReadValue("W", TTypeOf<TWithPointer>::Get(), v))
        << "a record reports its last field, which is missing";
    EXPECT_EQ(v.AsType<TWithPointer>().A, 1);
    // A section below M\W\P makes the pointer field count as present, so the next read does look
    // at its type and raises.
    cfg.Document().WriteValue("M\\W\\P\\x", "k", "v");
    try {
        cfg.ReadValue("W", TTypeOf<TWithPointer>::Get(), v);
        FAIL();
    } catch (const ECfg_Read_UnsupportedType& e) {
        EXPECT_EQ(e.Message(), "TConfig.ReadTypedValue: ERROR. Unsupported Type \"tkPointer\".");
    }

    TChild c;
    try {
        // An element of an array has no property of an object behind it, so storing objects this
        // way is refused.
        cfg.WriteValue("O", tkUnknown,
                       TValue::FromItems(TTypeOf<std::vector<TChild*>>::Get(), {TValue::From(&c)}));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "TConfig.WriteValue: ERROR. Objects supported as property or indexed property only.");
    }
    EXPECT_EQ(cfg.PathLevel(), 1);

    TRttiType method("TNotifyEvent", tkMethod);
    // The null element type stands for an array whose elements are not described, so its elements
    // can be neither written nor read.
    TRttiDynamicArrayType unknownEl("TArray<?>", nullptr);
    EXPECT_THROW(cfg.WriteValue("F", tkUnknown, TValue::FromPointer(&method, &c)),
                 ECfg_Write_UnsupportedType);
    // With no entry and no section for the name, the result is false even for a type that could
    // not be read.
    EXPECT_FALSE(cfg.ReadValue("Nothing", &method, v));
    EXPECT_THROW(cfg.WriteValue("U", tkUnknown, TValue::FromItems(&unknownEl, {TValue::From(1)})),
                 EQxRtti_Array_UnknownElType);
    // A length of 1 promises an element, so the read below needs the element type and fails on it.
    cfg.Document().WriteValue("M\\U", "%L0", "1");
    // Cleared so that the record from the earlier read is not carried into a read of another type.
    v = TValue();
    EXPECT_THROW(cfg.ReadValue("U", &unknownEl, v), EQxRtti_Array_UnknownElType);

    TAll nil; // Child is nil: nothing written, nothing read
    cfg.WriteProperties("N", &nil);
    EXPECT_FALSE(cfg.PathExists("N\\Child"));
    // The section now exists, but the object has no child to fill, so the read must pass over it
    // without an error.
    cfg.Document().WriteValue("M\\N\\Child", "N", "5");
    EXPECT_NO_THROW(cfg.ReadProperties("N", &nil));
}

TEST_F(PropertiesTest, PropertyErrorsGoToTheHandlerOrEndTheWalk) {
    WriteFileBytes(Fln(), "[M]\nI=3\nM=mdNone\nCh=x\n[M\\Dyn]\n%L0=1\n0=4\n");
    TConfig cfg(Fln(), "M", &owner, true);
    TAll a;
    EXPECT_THROW(cfg.ReadProperties(&a), ECfg_ReadEnum_OutOfRange);
    EXPECT_EQ(a.I, 3) << "read before the failing one";
    EXPECT_TRUE(a.Dyn.empty()) << "the walk ended";
    EXPECT_EQ(cfg.PathLevel(), 1);

    QStringList seen;
    // With a handler set, an error ends just the property concerned. M and Ch each report one,
    // hence two messages, and Dyn is still read.
    cfg.SetOnException([&](const std::exception& e) { seen << QString::fromUtf8(e.what()); });
    TAll b;
    cfg.ReadProperties(&b);
    EXPECT_EQ(b.Dyn, std::vector<int32_t>{4}) << "the walk went on";
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], "TConfig.ReadTypedValue: ERROR. Enum \"M\" out of range.");
    EXPECT_TRUE(seen[1].contains("'x'")) << seen[1].toStdString();
}

namespace {

// Indexed properties of two indexes and of objects.
class TGrid {
public:
    std::map<std::pair<int32_t, int32_t>, int32_t> cells;
    std::vector<TChild*> kids;
    int32_t Cell(int32_t r, int32_t c) const {
        const auto it = cells.find({r, c});
        // As with a single index, the exception marks the end of the cells in a row.
        if (it == cells.end()) throw EInvalidCast("empty cell");
        return it->second;
    }
    void SetCell(int32_t r, int32_t c, int32_t v) { cells[{r, c}] = v; }
    TChild* Kid(int32_t i) const {
        // Null marks the end of the children. Just the upper bound is checked, so the index must
        // not be negative.
        return i < static_cast<int32_t>(kids.size()) ? kids[static_cast<size_t>(i)] : nullptr;
    }
    static const TRttiInstanceType& RttiClass() {
        // Cells lists names for its two indexes in the order in which the accessors take them.
        // Kids has a getter alone, so its objects can be filled but not replaced.
        static const TRttiInstanceType& t =
            TClassInfo<TGrid>("TGrid", {StoreAttribute()})
                .IdxProp("Cells", mvPublic, &TGrid::Cell, &TGrid::SetCell, {"Row", "Col"})
                .IdxProp("Kids", mvPublic, &TGrid::Kid)
                .Build();
        return t;
    }
};

} // namespace

TEST_F(PropertiesTest, IndexKeysJoinIndexesAndObjectElementsFillInPlace) {
    TChild k0, k1;
    k0.N = 10;
    k1.N = 11;
    TGrid g;
    g.cells = {{{0, 0}, 1}, {{0, 1}, 2}, {{1, 0}, 3}, {{3, 0}, 9}}; // (3,0) lies beyond the empty row 2
    g.kids = {&k0, &k1};
    TConfig cfg(Fln(), "M", &owner);
    cfg.WriteProperties("G", &g);
    // The key joins row and column with a colon. Row 0 ends at column 2 and row 1 at column 1; row
    // 2 has no cell at column 0, so the walk stops before it gets to row 3.
    EXPECT_EQ(Section(cfg, "M\\G\\Cells"), "0:0=1\n0:1=2\n1:0=3\n");
    EXPECT_EQ(Section(cfg, "M\\G\\Kids\\1"), "N=11\n");

    TChild r0, r1;
    TGrid back;
    // The target supplies its own objects, which the read reaches through the getter and fills
    // with the stored values.
    back.kids = {&r0, &r1};
    cfg.ReadProperties("G", &back);
    // The cell at row 3 was not written, so three of the four cells come back.
    EXPECT_EQ(back.cells,
              (std::map<std::pair<int32_t, int32_t>, int32_t>{{{0, 0}, 1}, {{0, 1}, 2}, {{1, 0}, 3}}));
    EXPECT_EQ(r0.N, 10);
    EXPECT_EQ(r1.N, 11);
}
