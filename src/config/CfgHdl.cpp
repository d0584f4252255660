// SPDX-License-Identifier: GPL-3.0-or-later
#include "CfgHdl.h"

#include "QxRtti.h"

#include <QLocale>
#include <QtGlobal>

#include <algorithm>

namespace {

// Stores single values and whole objects in an INI document, where objects, arrays and records
// become sections whose names are joined with backslashes. A path stack holds the current section:
// TCfgPathLevel pushes a level, descends and pops it again, and entry calls work relative to the
// top. WriteValue and ReadValue choose the text form by type kind and come back to themselves
// through the property and array methods for nested data. Changes stay in fDoc until Flush, which
// the destructor calls if something was modified.
inline bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

// Entry names lose surrounding blanks and control characters.
QString Strip(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

bool EqualAZ(QStringView a, QStringView b) {
    return TIniDocument::Fold(a) == TIniDocument::Fold(b);
}

QChar gDecimalSeparator; // QChar(): the system locale's

// A local static is built on first use, so the handler can be set whatever the order in which
// globals are initialised.
std::function<void(const Exception&)>& ReleaseErrorHandler() {
    static std::function<void(const Exception&)> h;
    return h;
}

// Indices 2 and 5 give "2:5", a single index just its number. Writing and reading both use this
// key, so another form would no longer find elements already stored.
QString IndexKey(const TValues& idx) {
    QString k;
    for (size_t i = 0; i < idx.size(); ++i) {
        if (i) k += QLatin1Char(':');
        k += QString::number(idx[i].AsOrdinal());
    }
    return k;
}

// Pops the helper pushed for one object walk, also when an exception passes.
struct THelperGuard {
    std::vector<std::unique_ptr<TQxRtti>>& Stack;
    ~THelperGuard() { Stack.pop_back(); }
};

// True for the kinds that are stored as one entry; the others take a section of their own.
// ReadValue chooses between EntryExists and PathExists by this, so the list has to agree with what
// WriteValue does for each kind.
bool IsSimpleKind(TTypeKind k) {
    switch (k) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkFloat:
    case tkString:
    case tkSet:
    case tkWChar:
    case tkLString:
    case tkWString:
    case tkInt64:
    case tkUString:
        return true;
    default:
        return false;
    }
}

// A dynamic array value of the given lengths, innermost elements zero.
TValue MakeRect(const TRttiType* t, const std::vector<int32_t>& lengths, size_t depth) {
    // The recursion ends at the first type that is not a dynamic array or when the lengths are
    // used up. Lengths 2 and 3 give two arrays of three default elements each.
    if (!t || t->TypeKind() != tkDynArray || depth >= lengths.size()) return TValue::Make(t);
    const auto* dt = static_cast<const TRttiDynamicArrayType*>(t);
    TValues items;
    const int32_t n = std::max<int32_t>(lengths[depth], 0);
    items.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        items.push_back(MakeRect(dt->ElementType(), lengths, depth + 1));
    return TValue::FromItems(t, std::move(items));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Exceptions

ECfg_DeletePath_Privilege::ECfg_DeletePath_Privilege()
    : EConfig(QStringLiteral("TConfig.DeletePath: ERROR. Allowed for Owners only.")) {}
ECfg_ChangePath_StackErr::ECfg_ChangePath_StackErr(int32_t iStack)
    : EConfig(QStringLiteral("TConfig.ChangePath: ERROR. iPathStack == %1.").arg(iStack)) {}
ECfg_ChangePath_Privilege::ECfg_ChangePath_Privilege()
    : EConfig(QStringLiteral("TConfig.ChangePath: ERROR. Allowed for Owners only.")) {}
ECfg_PopPath_Privilege::ECfg_PopPath_Privilege()
    : EConfig(QStringLiteral("TConfig.PopPath: ERROR. Invalid Owner.")) {}
ECfg_PopPath_StackUnderrun::ECfg_PopPath_StackUnderrun()
    : EConfig(QStringLiteral("TConfig.PopPath: ERROR. Stack Underrun.")) {}
ECfg_ReadEnum_OutOfRange::ECfg_ReadEnum_OutOfRange(const QString& Name)
    : EConfigRead(QStringLiteral("TConfig.ReadTypedValue: ERROR. Enum \"%1\" out of range.").arg(Name)) {}
ECfg_WriteEnum_OutOfRange::ECfg_WriteEnum_OutOfRange(const QString& Name)
    : EConfigWrite(QStringLiteral("TConfig.WriteTypedValue: ERROR. Enum \"%1\" out of range.").arg(Name)) {}
ECfg_Read_UnsupportedType::ECfg_Read_UnsupportedType(TTypeKind Typ)
    : EConfigRead(
          QStringLiteral("TConfig.ReadTypedValue: ERROR. Unsupported Type \"%1\".").arg(TypeKindName(Typ))) {}
ECfg_Write_UnsupportedType::ECfg_Write_UnsupportedType(TTypeKind Typ)
    : EConfigWrite(
          QStringLiteral("TConfig.WriteTypedValue: ERROR. Unsupported Type \"%1\".").arg(TypeKindName(Typ))) {
}
ECfg_WriteProp_ArrNotRect::ECfg_WriteProp_ArrNotRect(const QString& Name)
    : EConfigWrite(
          QStringLiteral("TConfig.WriteProperty: ERROR. DynArray \"%1\" not rectangular. Unsupported.")
              .arg(Name)) {}

// ---------------------------------------------------------------------------------------------
// Construction and release

TConfig::TConfig(const QString& IniFln, const QString& Path, const void* Owner, bool bRO) : bReadOnly(bRO) {
    // Level 0 holds the base path and PushPath adds level 1 as the working copy, because
    // ChangePath builds on the level below the top. From here on iPathStack is the index of the
    // top level, one less than the stack's size.
    PathStack.push_back({Path.isEmpty() ? QString() : Path + QLatin1Char('\\'), Owner});
    iPathStack = 0;
    PushPath(Owner);
    fDoc = TIniDocument(IniFln);
}

std::unique_ptr<TConfig> TConfig::Create(const QString& IniFln, const QString& Path, const void* Owner) {
    return std::make_unique<TConfig>(IniFln, Path, Owner, false);
}

std::unique_ptr<TConfig> TConfig::Create(TIniDocument&& Doc, const QString& Path, const void* Owner) {
    auto cfg = std::make_unique<TConfig>(QString(), Path, Owner, false);
    // Replaces the document the constructor made; the path stack is already set up and does not
    // depend on it.
    cfg->fDoc = std::move(Doc);
    return cfg;
}

std::unique_ptr<TConfig> TConfig::CreateRO(const QString& IniFln, const QString& Path, const void* Owner) {
    return std::make_unique<TConfig>(IniFln, Path, Owner, true);
}

// No exception may leave a destructor, so a failed write ends here, at the handler or as a
// warning. The handler must not throw either: that would end the program.
TConfig::~TConfig() {
    try {
        if (Modified()) Flush();
    } catch (const Exception& e) {
        if (ReleaseErrorHandler())
            ReleaseErrorHandler()(e);
        else
            qWarning("%s", e.what());
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

void TConfig::SetReleaseErrorHandler(std::function<void(const Exception&)> h) {
    ReleaseErrorHandler() = std::move(h);
}

void TConfig::Flush() {
    // Changes to a read-only configuration live in memory only and end with the object.
    if (bReadOnly) return;
    try {
        fDoc.SaveToFile();
    } catch (...) {
        // The caller sees this failure; repeating the write at release would only report it twice.
        fDoc.SetModified(false);
        throw;
    }
}

QChar TConfig::DecimalSeparator() {
    if (!gDecimalSeparator.isNull()) return gDecimalSeparator;
    const QString p = QLocale::system().decimalPoint();
    return p.isEmpty() ? QLatin1Char('.') : p[0];
}

// Holds for the whole process, and QChar() goes back to the system locale's. ReadFloat and
// WriteFloat both use it, so a file should be read with the separator it was written with.
void TConfig::SetDecimalSeparator(QChar sep) {
    gDecimalSeparator = sep;
}

// ---------------------------------------------------------------------------------------------
// Path stack

void TConfig::PushPath(const void* Owner) {
    // The new level starts as a copy of the current path, so both name the same section until
    // ChangePath moves the upper one.
    PathStack.push_back({Current().Path, Owner});
    ++iPathStack;
}

void TConfig::PopPath(const void* Owner) {
    // Levels 0 and 1 come from the constructor and must stay. The owner test after this catches a
    // pop that does not belong to the latest push.
    if (iPathStack < 2) throw ECfg_PopPath_StackUnderrun();
    if (Current().Owner != Owner) throw ECfg_PopPath_Privilege();
    PathStack.pop_back();
    --iPathStack;
}

// Replaces the top level instead of extending it: over a base R, changing to A and then to B gives
// R\B, not R\A\B. To go deeper, push first. An empty path changes nothing and needs no ownership.
// The result tells whether the section now current exists.
bool TConfig::ChangePath(const QString& Path, const void* Owner) {
    if (!Path.isEmpty()) {
        if (Current().Owner != Owner) throw ECfg_ChangePath_Privilege();
        if (iPathStack < 1) throw ECfg_ChangePath_StackErr(iPathStack);
        PathStack[static_cast<size_t>(iPathStack)] = {
            PathStack[static_cast<size_t>(iPathStack) - 1].Path + Path + QLatin1Char('\\'), Owner};
    }
    return PathExists(QString());
}

void TConfig::DeletePath(const QString& Path, const void* Owner) {
    // An empty path is ignored, so the current section itself cannot be erased by leaving the name
    // out.
    if (Path.isEmpty()) return;
    if (Current().Owner != Owner) throw ECfg_DeletePath_Privilege();
    fDoc.EraseSection(Current().Path + Path);
}

bool TConfig::PathExists(const QString& Path) const {
    return fDoc.SectionPrefixExists(Path.isEmpty() ? CurrentPath() : Current().Path + Path);
}

QString TConfig::CurrentPath() const {
    const QString& p = Current().Path;
    // Stored paths end in a backslash so that a name can be appended directly; section names have
    // none, so the last character is cut.
    return p.isEmpty() ? p : p.left(p.size() - 1);
}

QString TConfig::SectionOf(const QString& Path) const {
    return Path.isEmpty() ? CurrentPath() : Current().Path + Path;
}

void TConfig::VisitSubPath(const QString& Path) {
    TCfgPathLevel level(*this, this, Path);
}

// ---------------------------------------------------------------------------------------------
// Entries

bool TConfig::EntryExists(const QString& Path, const QString& Entry) const {
    return fDoc.ValueExists(SectionOf(Path), Entry);
}
bool TConfig::EntryExists(const QString& Entry) const {
    return fDoc.ValueExists(CurrentPath(), Entry);
}
void TConfig::DeleteEntry(const QString& Path, const QString& Entry) {
    fDoc.DeleteKey(SectionOf(Path), Entry);
}
void TConfig::DeleteEntry(const QString& Entry) {
    fDoc.DeleteKey(CurrentPath(), Entry);
}
void TConfig::ReadEntries(QStringList& Strings) const {
    Strings = fDoc.SectionLines(CurrentPath());
}

// ---------------------------------------------------------------------------------------------
// Typed values

QString TConfig::RawRead(const QString& Entry, bool& bFound) const {
    QString v;
    bFound = fDoc.ReadValue(CurrentPath(), Entry, v);
    return v;
}

void TConfig::WriteString(const QString& Entry, const QString& Value) {
    // Only the name is stripped, the value goes in as it is. ReadString strips the same way, so a
    // name with blanks around it finds its entry again.
    fDoc.WriteValue(CurrentPath(), Strip(Entry), Value);
}

QString TConfig::ReadString(const QString& Entry, const QString& Default) const {
    bool found = false;
    QString v = RawRead(Strip(Entry), found);
    // Default is for a missing entry only; one that exists without text gives the empty string.
    return found ? v : Default;
}

void TConfig::WriteInteger(const QString& Entry, int32_t Value) {
    WriteString(Entry, QString::number(Value));
}

namespace {
// "0x1F" reads as "$1F"; everything else as the strict conversion sees it.
QString HexPrefixed(QString s) {
    // At least one character must follow the prefix, so a bare "0x" goes to the conversion
    // unchanged.
    if (s.size() > 2 && s[0] == QLatin1Char('0') && (s[1] == QLatin1Char('x') || s[1] == QLatin1Char('X')))
        s = QLatin1Char('$') + s.mid(2);
    return s;
}
} // namespace

int32_t TConfig::ReadInteger(const QString& Entry, int32_t Default) const {
    int32_t v = 0;
    // Text that does not convert gives Default as well, without an error. ReadCharCode and
    // ReadColor differ: they hand the text to StrToInt, with no default to fall back on.
    return TryStrToInt(HexPrefixed(ReadString(Entry, QString())), v) ? v : Default;
}

void TConfig::WriteInt64(const QString& Entry, int64_t Value) {
    WriteString(Entry, QString::number(Value));
}

int64_t TConfig::ReadInt64(const QString& Entry, int64_t Default) const {
    int64_t v = 0;
    return TryStrToInt64(HexPrefixed(ReadString(Entry, QString())), v) ? v : Default;
}

void TConfig::WriteFloat(const QString& Entry, double Value) {
    WriteString(Entry, FloatToStr(Value, DecimalSeparator()));
}

double TConfig::ReadFloat(const QString& Entry, double Default) const {
    const QString s = ReadString(Entry, QString());
    double v = 0;
    return (!s.isEmpty() && TryStrToFloat(s, v, DecimalSeparator())) ? v : Default;
}

void TConfig::WriteBool(const QString& Entry, bool Value) {
    WriteString(Entry, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TConfig::ReadBool(const QString& Entry, bool Default) const {
    // Goes by number, so any value but 0 is true, while a word such as "True" does not convert and
    // gives Default.
    return ReadInteger(Entry, Default ? 1 : 0) != 0;
}

void TConfig::WriteCharCode(const QString& Entry, uint16_t Cc) {
    WriteString(Entry, QLatin1Char('#') + QString::number(Cc));
}

int32_t TConfig::ReadCharCode(const QString& Entry, int32_t Default) const {
    QString s = Strip(ReadString(Entry, QString()));
    const qsizetype h = s.indexOf(QLatin1Char('#'));
    // Takes what follows the first number sign, so "#65" and "65" both give 65.
    if (h >= 0) s = s.mid(h + 1);
    if (s.isEmpty()) return Default;
    return StrToInt(s);
}

void TConfig::WriteColor(const QString& Entry, int32_t Value) {
    // The cast to unsigned avoids a minus sign: -1 becomes $FFFFFFFF, while 255 is padded to
    // $0000FF.
    WriteString(
        Entry,
        QLatin1Char('$') +
            QString::number(static_cast<uint32_t>(Value), 16).toUpper().rightJustified(6, QLatin1Char('0')));
}

int32_t TConfig::ReadColor(const QString& Entry, int32_t Default) const {
    bool found = false;
    const QString v = RawRead(Entry, found);
    return StrToInt(found ? v : QString::number(Default));
}

void TConfig::SetFontStyle(TFontStyles& Style, TFontStyle fs, bool Active) {
    if (Active)
        Style.Include(fs);
    else
        Style.Exclude(fs);
}

// ---------------------------------------------------------------------------------------------
// Objects

void TConfig::WriteProperties(const QString& Section, TObjRef Obj) {
    TCfgPathLevel level(*this, this, Section);
    WriteProperties(Obj);
}

void TConfig::ReadProperties(const QString& Section, TObjRef Obj) {
    TCfgPathLevel level(*this, this, Section);
    ReadProperties(Obj);
}

void TConfig::ForEachStoredMember(TObjRef Obj,
                                  const std::function<void(const TQxRtti&, const TRttiMember&)>& Fn) {
    // A null object or one without a class has nothing to store and is passed over without an
    // error.
    if (!Obj.Ptr || !Obj.Cls) return;
    // Pushed before the guard is made, since the guard pops whatever is on top. Nested objects
    // push their own helper, so the stack follows the nesting of the walk.
    lstRTI.push_back(std::make_unique<TQxRtti>(Obj));
    THelperGuard guard{lstRTI};
    // Refers to the helper itself, not to its slot in the vector, so it stays valid when a nested
    // walk makes the vector grow.
    const TQxRtti& R = *lstRTI.back();
    R.ForEachStorePropertyDo([&](const TRttiMember& m) {
        // With fOnException set, a member that fails is reported and the walk goes on with the
        // next one; without it the first failure ends the walk.
        try {
            Fn(R, m);
        } catch (const std::exception& e) {
            if (!fOnException) throw;
            fOnException(e);
        }
    });
}

void TConfig::WriteProperties(TObjRef Obj) {
    ForEachStoredMember(Obj, [&](const TQxRtti& R, const TRttiMember& m) {
        if (m.IsIndexed()) {
            const auto& P = static_cast<const TRttiIndexedProperty&>(m);
            if (!P.IsReadable()) return;
            TCfgPathLevel level(*this, this, P.Name());
            TQxRtti::ForEachPropertyElementDo(P, [&](const TRttiIndexedProperty& Prop, const TValues& Idx) {
                TValue el;
                try {
                    el = R.GetValue(Prop, Idx);
                } catch (const std::exception&) {
                    return false; // the end of the stored elements
                }
                if (el.IsEmpty()) return false;
                // tkUnknown as the parent marks a value that is a property in its own right: only
                // then does WriteValue accept an object, and a dynamic array store its lengths.
                WriteValue(IndexKey(Idx), tkUnknown, el);
                return true;
            });
        } else {
            const auto& P = static_cast<const TRttiProperty&>(m);
            if (P.IsReadable()) WriteValue(P.Name(), tkUnknown, R.GetValue(P));
        }
    });
}

void TConfig::ReadProperties(TObjRef Obj) {
    ForEachStoredMember(Obj, [&](const TQxRtti& R, const TRttiMember& m) {
        if (m.IsIndexed()) {
            ReadIndexedProperty(R, static_cast<const TRttiIndexedProperty&>(m));
            return;
        }
        const auto& P = static_cast<const TRttiProperty&>(m);
        const TRttiType* t = P.PropertyType();
        // An object is filled in place, so its property needs no setter, and a null one stays
        // null. Other values are read into a fresh TValue and assigned only if something was
        // stored; otherwise the property keeps what it has.
        if (t && t->TypeKind() == tkClass) {
            TValue obj = R.GetValue(P);
            ReadValue(P.Name(), t, obj);
        } else if (P.IsWritable()) {
            TValue v;
            if (ReadValue(P.Name(), t, v)) R.SetValue(P, v);
        }
    });
}

void TConfig::ReadIndexedProperty(const TQxRtti& R, const TRttiIndexedProperty& P) {
    const TRttiType* elType = P.PropertyType();
    const bool elIsClass = elType && elType->TypeKind() == tkClass;
    // Elements that are objects are filled in place, so a property without a setter is still worth
    // reading then.
    if (!P.IsWritable() && !elIsClass) return;
    TCfgPathLevel level(*this, this, P.Name());
    TQxRtti::ForEachPropertyElementDo(P, [&](const TRttiIndexedProperty& Prop, const TValues& Idx) {
        if (elIsClass) {
            TValue el = R.GetValue(Prop, Idx);
            if (el.IsEmpty()) return false;
            return ReadValue(IndexKey(Idx), elType, el);
        }
        TValue v;
        bool r = ReadValue(IndexKey(Idx), elType, v);
        if (r) {
            try {
                R.SetValue(Prop, Idx, v);
            } catch (const std::exception&) {
                // A setter that refuses the index ends the elements just as a missing entry does,
                // and the error goes no further.
                r = false;
            }
        }
        return r;
    });
}

void TConfig::WriteValue(const QString& Name, TTypeKind ParentTypeKind, const TValue& V) {
    switch (V.Kind()) {
    case tkInteger:
        WriteInteger(Name, static_cast<int32_t>(V.AsOrdinal()));
        break;
    case tkInt64:
        WriteInt64(Name, V.AsOrdinal());
        break;
    case tkFloat:
        WriteFloat(Name, V.AsExtended());
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        WriteString(Name, V.AsString());
        break;
    case tkChar:
    case tkWChar:
        WriteCharCode(Name, static_cast<uint16_t>(V.AsOrdinal()));
        break;
    case tkEnumeration:
        WriteEnum(Name, V);
        break;
    case tkSet: {
        const auto* st = static_cast<const TRttiSetType*>(V.TypeInfo());
        // Null if the set's elements are not an enumeration; the members are then written as
        // numbers. Bits 0 and 2 give "[A,C]" for names A, B and C, or "[0,2]" without names.
        const auto* et = dynamic_cast<const TRttiEnumerationType*>(st->ElementType());
        const auto bits = static_cast<uint64_t>(V.AsOrdinal());
        QStringList members;
        for (int i = 0; i < 64; ++i)
            if ((bits >> i) & 1u) members << (et ? et->GetName(i) : QString::number(i));
        WriteString(Name, QLatin1Char('[') + members.join(QLatin1Char(',')) + QLatin1Char(']'));
        break;
    }
    case tkClass:
        // Objects inside arrays and records arrive with that parent's kind and are refused here.
        if (ParentTypeKind != tkUnknown)
            throw Exception(QStringLiteral(
                "TConfig.WriteValue: ERROR. Objects supported as property or indexed property only."));
        if (!V.IsEmpty()) {
            TCfgPathLevel level(*this, this, Name);
            WriteProperties(TObjRef::Of(V));
        }
        break;
    case tkArray:
    case tkDynArray:
        WriteArray(Name, ParentTypeKind, V);
        break;
    case tkRecord: {
        TCfgPathLevel level(*this, this, Name);
        for (const auto& f : static_cast<const TRttiRecordType*>(V.TypeInfo())->GetFields())
            WriteValue(f->Name(), tkRecord, f->GetValue(V));
        break;
    }
    default:
        throw ECfg_Write_UnsupportedType(V.Kind());
    }
}

void TConfig::WriteArray(const QString& Name, TTypeKind ParentTypeKind, const TValue& V) {
    TCfgPathLevel level(*this, this, Name);
    TQxRtti::AssertKnownArrElType(Name, V.TypeInfo());
    // Lengths are stored once, at the outermost dynamic array. An inner one arrives with its own
    // kind as the parent's and is covered already, while a dynamic array inside a record or a
    // static array stores its own.
    if (ParentTypeKind != V.Kind()) WriteDimensions(Name, V);
    for (qsizetype i = 0; i < V.GetArrayLength(); ++i)
        WriteValue(QString::number(i), V.Kind(), V.GetArrayElement(i));
}

void TConfig::WriteDimensions(const QString& Name, const TValue& V) {
    if (V.Kind() != tkDynArray || V.IsEmpty()) return;
    const int dims = static_cast<const TRttiDynamicArrayType*>(V.TypeInfo())->DimensionCount();
    std::vector<int32_t> lengths;
    // Goes through the array depth by depth, with level holding the arrays of one depth, which
    // must all have the same length. {{1,2,3},{4,5,6}} gives lengths 2 and 3, while {{1,2},{3}}
    // throws. A depth without arrays counts as length 0.
    std::vector<const TValue*> level{&V};
    for (int d = 0; d < dims; ++d) {
        qsizetype len = level.empty() ? 0 : level.front()->GetArrayLength();
        std::vector<const TValue*> next;
        for (const TValue* a : level) {
            // Inner arrays of another kind than dynamic end the dimensions.
            if (a->Kind() != tkDynArray || a->GetArrayLength() != len) throw ECfg_WriteProp_ArrNotRect(Name);
            if (d + 1 < dims)
                for (const auto& e : a->Items())
                    next.push_back(&e);
        }
        lengths.push_back(static_cast<int32_t>(len));
        level = std::move(next);
    }
    // Written only after the whole array has passed, so a ragged one leaves no lengths behind.
    for (int d = 0; d < dims; ++d)
        WriteInteger(QStringLiteral("%L") + QString::number(d), lengths[static_cast<size_t>(d)]);
}

bool TConfig::ReadValue(const QString& Name, const TRttiType* pTI, TValue& V) {
    const TTypeKind kind = pTI ? pTI->TypeKind() : tkUnknown;
    // When nothing is stored the result is false and V stays as it came, which lets the callers
    // keep the present value.
    const bool exists = IsSimpleKind(kind) ? EntryExists(Name) : PathExists(Name);
    if (!exists) return false;
    switch (kind) {
    case tkInteger:
        V = TValue::From<int32_t>(ReadInteger(Name, 0));
        break;
    case tkInt64:
        V = TValue::From<int64_t>(ReadInt64(Name, 0));
        break;
    case tkFloat:
        V = TValue::From<double>(ReadFloat(Name, 0));
        break;
    case tkChar:
    case tkWChar:
        V = TValue::FromOrdinal(pTI, ReadCharCode(Name, 0));
        break;
    case tkEnumeration:
        ReadEnum(Name, pTI, V);
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        V = TValue::FromString(pTI, ReadString(Name, QString()));
        break;
    case tkSet:
        // Gives V the set's type with no members before the text is parsed into it.
        V = TValue::FromOrdinal(pTI, 0);
        ParseSet(ReadString(Name, QString()), static_cast<const TRttiSetType*>(pTI), V);
        break;
    case tkClass:
        if (!V.IsEmpty()) {
            TCfgPathLevel level(*this, this, Name);
            ReadProperties(TObjRef::Of(V));
        }
        break;
    case tkArray:
    case tkDynArray:
        return ReadArray(Name, pTI, V);
    case tkRecord: {
        TCfgPathLevel level(*this, this, Name);
        // Starts from a fresh record, so a field with nothing stored keeps the value Make gave it.
        V = TValue::Make(pTI);
        bool r = true;
        for (const auto& f : static_cast<const TRttiRecordType*>(pTI)->GetFields()) {
            TValue fv;
            r = ReadValue(f->Name(), f->FieldType(), fv);
            if (r) f->SetValue(V, fv);
        }
        return r;
    }
    default:
        throw ECfg_Read_UnsupportedType(kind);
    }
    return true;
}

bool TConfig::ReadArray(const QString& Name, const TRttiType* pTI, TValue& V) {
    TCfgPathLevel level(*this, this, Name);
    // Only an empty array is sized here. One that has elements, such as an inner array built by
    // MakeRect, is filled as it is and needs no stored lengths.
    if (V.IsEmpty()) {
        TQxRtti::AssertKnownArrElType(Name, pTI);
        if (pTI->TypeKind() == tkArray) {
            V = TValue::Make(pTI);
        } else {
            const int dims = static_cast<const TRttiDynamicArrayType*>(pTI)->DimensionCount();
            std::vector<int32_t> lengths;
            // Every element takes at least a line or a section, so lengths that promise more
            // than the document holds come from a damaged file: the array is left unassigned
            // instead of allocating whatever the file claims.
            const auto room = static_cast<double>(fDoc.LineCount() + fDoc.SectionCount());
            // A double, so that the product of large lengths cannot overflow. The test runs after
            // each factor: with room for 200, lengths of 1000 and 1000 are refused at the first.
            double elements = 1;
            for (int k = 0; k < dims; ++k) {
                lengths.push_back(
                    std::max<int32_t>(ReadInteger(QStringLiteral("%L") + QString::number(k), 0), 0));
                elements *= lengths.back();
                if (elements > room) return false;
            }
            V = MakeRect(pTI, lengths, 0);
        }
    }
    const TRttiType* elType = pTI->TypeKind() == tkArray
                                  ? static_cast<const TRttiArrayType*>(pTI)->ElementType()
                                  : static_cast<const TRttiDynamicArrayType*>(pTI)->ElementType();
    bool r = true;
    for (qsizetype i = 0; i < V.GetArrayLength(); ++i) {
        TValue el = V.GetArrayElement(i);
        r = ReadValue(QString::number(i), elType, el);
        // Elements are held by value, so every element read goes back into the array.
        if (r) V.SetArrayElement(i, el);
    }
    return r;
}

void TConfig::WriteEnum(const QString& Name, const TValue& V) {
    const auto* t = dynamic_cast<const TRttiOrdinalType*>(V.TypeInfo());
    if (!t) throw ECfg_Write_UnsupportedType(V.Kind());
    const int64_t ord = V.AsOrdinal();
    // Checked before anything is written, so an ordinal outside the type never reaches the
    // document.
    if (ord < t->MinValue() || ord > t->MaxValue()) throw ECfg_WriteEnum_OutOfRange(Name);
    const auto* e = dynamic_cast<const TRttiEnumerationType*>(t);
    // A boolean type with a negative minimum is stored as a word, any ordinal but 0 as True;
    // ReadEnum turns True back into -1.
    if (e && e->IsBoolean() && e->MinValue() < 0)
        WriteString(Name, ord != 0 ? QStringLiteral("True") : QStringLiteral("False"));
    else
        WriteString(Name, e ? e->GetName(ord) : QString::number(ord));
}

void TConfig::ReadEnum(const QString& Name, const TRttiType* pTI, TValue& V) {
    const auto* t = dynamic_cast<const TRttiOrdinalType*>(pTI);
    if (!t) throw ECfg_Read_UnsupportedType(pTI ? pTI->TypeKind() : tkUnknown);
    const auto* e = dynamic_cast<const TRttiEnumerationType*>(t);
    const QString s = ReadString(Name, QString());
    // Stays 0 when the entry holds no text, and the range test below still applies to it.
    int64_t ord = 0;
    if (!s.isEmpty()) {
        if (e && e->IsBoolean() && e->MinValue() < 0) {
            if (EqualAZ(s, u"False"))
                ord = 0;
            else if (EqualAZ(s, u"True"))
                ord = -1;
            else
                ord = StrToInt(s);
        } else if (s.size() >= 256 || !e) {
            ord = -1;
        } else {
            ord = e->GetValue(s);
        }
    }
    if (ord < t->MinValue() || ord > t->MaxValue()) throw ECfg_ReadEnum_OutOfRange(Name);
    V = TValue::FromOrdinal(pTI, ord);
}

void TConfig::ParseSet(const QString& Text, const TRttiSetType* T, TValue& V) const {
    const auto* et = dynamic_cast<const TRttiEnumerationType*>(T->ElementType());
    const qsizetype n = Text.size();
    const auto at = [&](qsizetype i) { return i < n ? Text[i] : QChar(); }; // NUL ends the text
    const auto sep = [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char(']');
    };
    qsizetype i = 0;
    while (at(i) == QLatin1Char(' ') || at(i) == QLatin1Char('['))
        ++i;
    uint64_t bits = 0;
    // Each round takes one name and the separators after it. "[A, C]" gives A, skips the comma and
    // the blank, gives C, skips the bracket, then finds an empty name and stops; with ordinals 0
    // and 2 the mask is 5.
    for (;;) {
        const qsizetype b = i;
        while (!at(i).isNull() && !sep(at(i)))
            ++i;
        const QString ident = Text.mid(b, i - b);
        while (sep(at(i)))
            ++i;
        if (ident.isEmpty()) break;
        const int64_t ord = (et && ident.size() < 256) ? et->GetValue(ident) : -1;
        // The mask has 64 bits, and a shift by a negative count or by more than 63 is undefined,
        // so such ordinals must be stopped before the shift.
        if (ord < 0 || ord > 63 || ord < T->ElementType()->MinValue() || ord > T->ElementType()->MaxValue())
            throw EPropertyConvertError(QStringLiteral("Invalid property element: %1").arg(ident));
        bits |= uint64_t{1} << ord;
    }
    V = TValue::FromOrdinal(T, static_cast<int64_t>(bits));
}

// ---------------------------------------------------------------------------------------------

TCfgPathLevel::TCfgPathLevel(TConfig& Cfg, const void* Owner, const QString& Path)
    : fCfg(Cfg), fOwner(Owner) {
    // The push comes first because ChangePath overwrites the top level, which must therefore be
    // one of its own.
    fCfg.PushPath(fOwner);
    try {
        fExists = fCfg.ChangePath(Path, fOwner);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the level has to
        // be popped here.
        fCfg.PopPath(fOwner);
        throw;
    }
}

// Runs during exception unwinding too, so nested levels come off in reverse order and the caller's
// path is current again. An exception must not leave it then, hence the catch.
TCfgPathLevel::~TCfgPathLevel() {
    try {
        fCfg.PopPath(fOwner);
    } catch (const std::exception& e) {
        // Only an unbalanced push inside the block gets here; the stack stays as it is.
        qCritical("%s", e.what());
    }
}
