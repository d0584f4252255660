// SPDX-License-Identifier: GPL-3.0-or-later
#include "QxRtti.h"

#include <QHash>

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

// Folding a to z never changes the length, so unequal sizes settle the comparison at once. Letters
// outside that range must match exactly.
bool EqualAZ(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The copy shares its data with s until the loop asks for writable characters, at which point it
// detaches and leaves the caller's string as it was.
QString FoldAZ(const QString& s) {
    QString r = s;
    for (auto& c : r)
        if (c.unicode() >= u'a' && c.unicode() <= u'z') c = QChar(static_cast<char16_t>(c.unicode() - 32));
    return r;
}

QString Demangle(const char* name) {
    int status = 0;
    // The demangler allocates the result with malloc, hence the free below, which also accepts the
    // null pointer of a failed call. In that case the raw name is returned.
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString r = QString::fromLatin1(status == 0 && d ? d : name);
    std::free(d);
    return r;
}

// Owned keeps every adopted type alive for the rest of the process, which lets the two maps and
// all callers hold plain pointers. Lock guards all three containers. In both maps the first
// registration of a key stays.
struct TRegistry {
    std::mutex Lock;
    std::vector<std::unique_ptr<TRttiType>> Owned;
    QHash<QString, const TRttiType*> ByName; // folded name, first registration wins
    std::unordered_map<std::type_index, const TRttiType*> ByNative;
    static TRegistry& Get() {
        // Created on first use, so types described while other static objects are being
        // initialised already find a registry.
        static TRegistry r;
        return r;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

QString TypeKindName(TTypeKind k) {
    // The enumerator's number is the index, so the order of the names must follow TTypeKind up to
    // tkMRecord. A number outside the table is printed as digits.
    static const char* const names[] = {
        "tkUnknown", "tkInteger",  "tkChar",    "tkEnumeration", "tkFloat",   "tkString",
        "tkSet",     "tkClass",    "tkMethod",  "tkWChar",       "tkLString", "tkWString",
        "tkVariant", "tkArray",    "tkRecord",  "tkInterface",   "tkInt64",   "tkDynArray",
        "tkUString", "tkClassRef", "tkPointer", "tkProcedure",   "tkMRecord"};
    const int i = static_cast<int>(k);
    return i >= 0 && i <= static_cast<int>(tkMRecord) ? QString::fromLatin1(names[i]) : QString::number(i);
}

bool IsStringKind(TTypeKind k) {
    return k == tkString || k == tkLString || k == tkWString || k == tkUString;
}

// Decided by the descriptor's class and not by its kind, so enumerations count because they derive
// from TRttiOrdinalType.
bool TRttiType::IsOrdinal() const {
    return dynamic_cast<const TRttiOrdinalType*>(this) != nullptr;
}

// ---------------------------------------------------------------------------------------------

TRttiEnumerationType::TRttiEnumerationType(const QString& name, const QStringList& names, bool bBoolean)
    : TRttiOrdinalType(name, tkEnumeration, 0, static_cast<int32_t>(names.size()) - 1), fNames(names),
      fBoolean(bBoolean) {}

// Leaves the name list empty, which is how GetName and GetValue recognise an enumeration known
// only by its range.
TRttiEnumerationType::TRttiEnumerationType(const QString& name, int32_t minValue, int32_t maxValue,
                                           bool bBoolean)
    : TRttiOrdinalType(name, tkEnumeration, minValue, maxValue), fBoolean(bBoolean) {}

// Without names, a Boolean type calls any nonzero ordinal True, and other types give the number as
// text. With names, the ordinal is counted from MinValue and anything outside the range gives a
// null string: for the names False and True, 1 gives "True" and 2 gives nothing.
QString TRttiEnumerationType::GetName(int64_t ordinal) const {
    if (fNames.isEmpty()) {
        if (fBoolean) return ordinal != 0 ? QStringLiteral("True") : QStringLiteral("False");
        return QString::number(ordinal);
    }
    if (ordinal < MinValue() || ordinal > MaxValue()) return QString();
    return fNames[static_cast<qsizetype>(ordinal - MinValue())];
}

int64_t TRttiEnumerationType::GetValue(const QString& ident) const {
    if (fNames.isEmpty() && fBoolean) {
        if (EqualAZ(ident, u"False")) return 0;
        if (EqualAZ(ident, u"True")) return -1;
        return -1;
    }
    // The first name that matches without regard to the case of a-z wins. A type that has neither
    // names nor the Boolean mark skips the loop and answers -1 for any identifier.
    for (qsizetype i = 0; i < fNames.size(); ++i)
        if (EqualAZ(fNames[i], ident)) return MinValue() + i;
    return -1;
}

// Counts nested dynamic arrays through their element types, so an array of arrays of Double gives
// 1 + 1 = 2. A static array or an unknown element type ends the count.
int TRttiDynamicArrayType::DimensionCount() const {
    const auto* inner = dynamic_cast<const TRttiDynamicArrayType*>(fElement);
    return 1 + (inner ? inner->DimensionCount() : 0);
}

TValue TRttiField::GetValue(const TValue& record) const {
    // A record value holds one item per field in the order of AddField, the layout TValue::Make
    // builds, so fIndex picks the item directly. The test covers the kind and the number of items.
    if (record.Kind() != tkRecord || fIndex >= record.GetArrayLength())
        throw EInvalidCast(
            QStringLiteral("Field \"%1\" read from a value that is not its record").arg(fName));
    return record.GetArrayElement(fIndex);
}

void TRttiField::SetValue(TValue& record, const TValue& v) const {
    if (record.Kind() != tkRecord || fIndex >= record.GetArrayLength())
        throw EInvalidCast(
            QStringLiteral("Field \"%1\" written to a value that is not its record").arg(fName));
    // Changes only the record value passed in. GetValue returns a copy, so a change inside a
    // nested record has to be written back into the outer one by a second SetValue.
    record.SetArrayElement(fIndex, v);
}

const TRttiField& TRttiRecordType::AddField(const QString& name, const TRttiType* type) {
    // The index is the number of fields before this one is appended. Since each field is a heap
    // object of its own, the returned reference stays good while more fields are added.
    fFields.push_back(std::make_unique<TRttiField>(name, type, static_cast<int>(fFields.size())));
    return *fFields.back();
}

// The instance must already be the address of the class that declares the property;
// TQxRtti::InstanceFor does that conversion before calling.
TValue TRttiProperty::GetValue(const void* instance) const {
    if (!fGet) throw EInvalidCast(QStringLiteral("Property \"%1\" is write-only").arg(Name()));
    return fGet(instance);
}

void TRttiProperty::SetValue(void* instance, const TValue& v) const {
    if (!fSet) throw EInvalidCast(QStringLiteral("Property \"%1\" is read-only").arg(Name()));
    fSet(instance, v);
}

TValue TRttiIndexedProperty::GetValue(const void* instance, const TValues& idx) const {
    if (!fGet) throw EInvalidCast(QStringLiteral("Property \"%1\" is write-only").arg(Name()));
    return fGet(instance, idx);
}

void TRttiIndexedProperty::SetValue(void* instance, const TValues& idx, const TValue& v) const {
    if (!fSet) throw EInvalidCast(QStringLiteral("Property \"%1\" is read-only").arg(Name()));
    fSet(instance, idx, v);
}

TRttiInstanceType::TRttiInstanceType(const QString& name, const TRttiInstanceType* base, TCast toBase,
                                     std::initializer_list<TAttr> attrs, TSelf self)
    : TRttiType(name, tkClass), fBase(base), fToBase(toBase), fSelf(self) {
    for (const auto& a : attrs)
        AddAttribute(a);
}

// A class counts as its own descendant. A null t gives false, because the loop ends before a null
// could be compared.
bool TRttiInstanceType::InheritsFrom(const TRttiInstanceType* t) const {
    for (const TRttiInstanceType* c = this; c; c = c->fBase)
        if (c == t) return true;
    return false;
}

// Converts the address one base at a time, because with multiple inheritance a base part may lie
// at a different address than the whole object. Going from C over B to A applies C's conversion
// and then B's. If t is not an ancestor, the loop runs off the root and the half-converted address
// is discarded by the exception.
void* TRttiInstanceType::UpCast(void* instance, const TRttiInstanceType* t) const {
    const TRttiInstanceType* c = this;
    while (c && c != t) {
        instance = c->ToBase(instance);
        c = c->fBase;
    }
    if (!c)
        throw EInvalidCast(
            QStringLiteral("%1 does not descend from %2").arg(Name(), t ? t->Name() : QStringLiteral("?")));
    return instance;
}

// Lists only what this class itself declares; ForEachStorePropertyDo walks the base classes on its
// own. The pointers stay owned by the class.
std::vector<const TRttiProperty*> TRttiInstanceType::GetDeclaredProperties() const {
    std::vector<const TRttiProperty*> r;
    for (const auto& p : fProps)
        r.push_back(p.get());
    return r;
}

std::vector<const TRttiIndexedProperty*> TRttiInstanceType::GetDeclaredIndexedProperties() const {
    std::vector<const TRttiIndexedProperty*> r;
    for (const auto& p : fIdxProps)
        r.push_back(p.get());
    return r;
}

const TRttiProperty* TRttiInstanceType::GetProperty(const QString& name) const {
    // The search starts at the most derived class, so a property declared again there hides the
    // one of the same name in a base.
    for (const TRttiInstanceType* c = this; c; c = c->fBase)
        for (const auto& p : c->fProps)
            if (EqualAZ(p->Name(), name)) return p.get();
    return nullptr;
}

const TRttiIndexedProperty* TRttiInstanceType::GetIndexedProperty(const QString& name) const {
    for (const TRttiInstanceType* c = this; c; c = c->fBase)
        for (const auto& p : c->fIdxProps)
            if (EqualAZ(p->Name(), name)) return p.get();
    return nullptr;
}

void TRttiInstanceType::AddProperty(std::unique_ptr<TRttiProperty> p) {
    // InstanceFor reads the parent to know which class address the accessor expects, so it has to
    // be set before the property is used.
    p->fParent = this;
    // cppcheck-suppress danglingLifetime ; the list below takes the object over, it lives on
    fLast = p.get();
    fProps.push_back(std::move(p));
}

void TRttiInstanceType::AddIndexedProperty(std::unique_ptr<TRttiIndexedProperty> p) {
    p->fParent = this;
    // cppcheck-suppress danglingLifetime ; the list below takes the object over, it lives on
    fLast = p.get();
    fIdxProps.push_back(std::move(p));
}

// ---------------------------------------------------------------------------------------------
// TValue

TValue TValue::Make(const TRttiType* type) {
    // Builds a value with its full structure: a static array of 3 records with 2 fields each gets
    // 3 items, each holding 2 items. Dynamic arrays start without items and simple kinds only
    // receive their type. A null type, such as an unknown element type, gives an untyped value.
    TValue v;
    v.fType = type;
    if (!type) return v;
    switch (type->TypeKind()) {
    case tkArray: {
        const auto* a = static_cast<const TRttiArrayType*>(type);
        v.fItems.reserve(static_cast<size_t>(a->TotalElementCount()));
        for (int64_t i = 0; i < a->TotalElementCount(); ++i)
            v.fItems.push_back(Make(a->ElementType()));
        break;
    }
    case tkRecord:
        for (const auto& f : static_cast<const TRttiRecordType*>(type)->GetFields())
            v.fItems.push_back(Make(f->FieldType()));
        break;
    default:
        break;
    }
    return v;
}

// Each factory fills one storage member and the type's kind later decides which member an accessor
// reads, so the type must fit the factory. Neither the kind nor the ordinal's range is tested
// here.
TValue TValue::FromOrdinal(const TRttiType* type, int64_t ordinal) {
    TValue v;
    v.fType = type;
    v.fOrd = ordinal;
    return v;
}

TValue TValue::FromFloat(const TRttiType* type, double f) {
    TValue v;
    v.fType = type;
    v.fFloat = f;
    return v;
}

TValue TValue::FromString(const TRttiType* type, const QString& s) {
    TValue v;
    v.fType = type;
    v.fStr = s;
    return v;
}

TValue TValue::FromString(const QString& s) {
    return FromString(qxrtti_detail::StringType(), s);
}

TValue TValue::FromPointer(const TRttiType* type, void* p) {
    TValue v;
    v.fType = type;
    v.fPtr = p;
    return v;
}

// For a record the items must come in field order, one for each field, because TRttiField
// addresses them by position.
TValue TValue::FromItems(const TRttiType* type, TValues items) {
    TValue v;
    v.fType = type;
    v.fItems = std::move(items);
    return v;
}

// Emptiness means an untyped value, a null reference or a dynamic array without items. A zero, an
// empty string, a record and a static array all count as present.
bool TValue::IsEmpty() const {
    if (!fType) return true;
    switch (fType->TypeKind()) {
    case tkClass:
    case tkPointer:
    case tkClassRef:
    case tkInterface:
    case tkMethod:
    case tkProcedure:
        return fPtr == nullptr;
    case tkDynArray:
        return fItems.empty();
    case tkUnknown:
        return true;
    default:
        return false;
    }
}

void TValue::InvalidCast(const char* to) const {
    // Throws on every path, which is why the accessors have no return statement after calling it.
    throw EInvalidCast(QStringLiteral("Invalid typecast of a %1 value to %2")
                           .arg(fType ? fType->Name() : QStringLiteral("empty"), QString::fromLatin1(to)));
}

int64_t TValue::AsOrdinal() const {
    switch (Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkInt64:
    case tkSet:
        return fOrd;
    default:
        InvalidCast("an ordinal");
    }
}

// Whole numbers are converted, and beyond 2^53 an Int64 may be rounded to the nearest double.
// Characters, enumerations and sets are refused although they are stored as ordinals too.
double TValue::AsExtended() const {
    switch (Kind()) {
    case tkFloat:
        return fFloat;
    case tkInteger:
    case tkInt64:
        return static_cast<double>(fOrd);
    default:
        InvalidCast("a float");
    }
}

QString TValue::AsString() const {
    if (IsStringKind(Kind())) return fStr;
    // A character value stands for a string of length one.
    if (Kind() == tkChar || Kind() == tkWChar) return QString(QChar(static_cast<char16_t>(fOrd)));
    InvalidCast("a string");
}

void* TValue::AsPointer() const {
    switch (Kind()) {
    case tkClass:
    case tkPointer:
    case tkClassRef:
    case tkInterface:
    case tkMethod:
    case tkProcedure:
        return fPtr;
    default:
        // An untyped value reads as a null pointer, whereas a typed value of another kind, such as
        // a number, throws.
        if (!fType) return nullptr;
        InvalidCast("a reference");
    }
}

qsizetype TValue::GetArrayLength() const {
    const TTypeKind k = Kind();
    // Records are let through because their fields are stored as items, and TRttiField relies on
    // that for its access.
    if (k != tkArray && k != tkDynArray && k != tkRecord) InvalidCast("an array");
    return static_cast<qsizetype>(fItems.size());
}

const TValue& TValue::GetArrayElement(qsizetype i) const {
    // GetArrayLength also rejects values that have no items by kind. The reference returned below
    // points into this value and lasts only as long as its items are neither replaced nor
    // destroyed.
    if (i < 0 || i >= GetArrayLength())
        throw EInvalidCast(QStringLiteral("Array index %1 out of range").arg(i));
    return fItems[static_cast<size_t>(i)];
}

void TValue::SetArrayElement(qsizetype i, const TValue& v) {
    if (i < 0 || i >= GetArrayLength())
        throw EInvalidCast(QStringLiteral("Array index %1 out of range").arg(i));
    // Stores a copy of v without comparing its type with the element type, so the caller has to
    // pass a fitting value.
    fItems[static_cast<size_t>(i)] = v;
}

bool TTypeOf<bool>::From(const TValue& v) {
    const auto* e = dynamic_cast<const TRttiEnumerationType*>(v.TypeInfo());
    // Accepts Boolean enumerations, Integer and Int64 and hands every other kind to AsType<void>.
    // Any nonzero ordinal is true, so 1 and -1 give the same result.
    if (!(e && e->IsBoolean()) && v.Kind() != tkInteger && v.Kind() != tkInt64) v.AsType<void>();
    return v.AsOrdinal() != 0;
}

char TTypeOf<char>::From(const TValue& v) {
    // The cast keeps the low eight bits only, so a wide character such as U+0141 arrives as 0x41.
    // A string is accepted when it holds exactly one character.
    if (v.Kind() == tkChar || v.Kind() == tkWChar) return static_cast<char>(v.AsOrdinal());
    if (IsStringKind(v.Kind()) && v.AsString().size() == 1)
        return static_cast<char>(v.AsString()[0].unicode());
    v.AsType<void>();
    return 0;
}

QChar TTypeOf<QChar>::From(const TValue& v) {
    if (v.Kind() == tkChar || v.Kind() == tkWChar) return QChar(static_cast<char16_t>(v.AsOrdinal()));
    if (IsStringKind(v.Kind()) && v.AsString().size() == 1) return v.AsString()[0];
    v.AsType<void>();
    return QChar();
}

// The class recorded is the one named by the value's type, possibly a base of the real object; the
// TQxRtti constructor narrows it down to the actual class.
TObjRef TObjRef::Of(const TValue& v) {
    if (v.Kind() != tkClass) v.AsType<void>();
    return {v.AsPointer(), static_cast<const TRttiInstanceType*>(v.TypeInfo())};
}

// ---------------------------------------------------------------------------------------------
// Registry

const TRttiType* TRttiContext::Adopt(std::unique_ptr<TRttiType> t, const std::type_info* native) {
    auto& r = TRegistry::Get();
    // Fetched while t still owns the object, because t is null after the move into the registry.
    const TRttiType* p = t.get();
    {
        // The lock must be released before Register is called, since that takes the same
        // non-recursive mutex and would otherwise wait for itself.
        std::lock_guard<std::mutex> g(r.Lock);
        r.Owned.push_back(std::move(t));
    }
    Register(p, native);
    // cppcheck-suppress returnDanglingLifetime ; the registry owns the object for the rest of the process
    return p;
}

// Adds look-up entries without taking ownership, so t has to live as long as the registry; Adopt
// ensures this by storing the object first. CharType calls it directly to give one descriptor a
// second native type.
void TRttiContext::Register(const TRttiType* t, const std::type_info* native) {
    auto& r = TRegistry::Get();
    std::lock_guard<std::mutex> g(r.Lock);
    const QString key = FoldAZ(t->Name());
    // Names that differ only in the case of a-z share one entry. A later type of the same name is
    // not found by name, but can still be found by its native type.
    if (!r.ByName.contains(key)) r.ByName.insert(key, t);
    if (native) r.ByNative.emplace(std::type_index(*native), t);
}

const TRttiType* TRttiContext::FindType(const QString& name) {
    auto& r = TRegistry::Get();
    std::lock_guard<std::mutex> g(r.Lock);
    return r.ByName.value(FoldAZ(name), nullptr);
}

const TRttiType* TRttiContext::GetType(const std::type_info& native) {
    auto& r = TRegistry::Get();
    std::lock_guard<std::mutex> g(r.Lock);
    // Finds only what has been registered so far and builds nothing. The built-in descriptors
    // below register on their first call, so float, for example, is unknown until FloatType has
    // run.
    const auto it = r.ByNative.find(std::type_index(native));
    return it == r.ByNative.end() ? nullptr : it->second;
}

namespace qxrtti_detail {

// Every call creates and adopts another descriptor, unlike the functions below that keep theirs in
// a static. Look-ups would go on returning the first one, so a caller should ask once and keep the
// result.
const TRttiOrdinalType* IntegerType(const char* name, const std::type_info& ti, int32_t lo, int32_t hi) {
    return static_cast<const TRttiOrdinalType*>(TRttiContext::Adopt(
        std::make_unique<TRttiOrdinalType>(QString::fromLatin1(name), tkInteger, lo, hi), &ti));
}

const TRttiInt64Type* Int64Type(const char* name, const std::type_info& ti, int64_t lo, int64_t hi) {
    return static_cast<const TRttiInt64Type*>(
        TRttiContext::Adopt(std::make_unique<TRttiInt64Type>(QString::fromLatin1(name), lo, hi), &ti));
}

const TRttiType* FloatType(bool bSingle) {
    // Both statics are initialised on the first call whichever one is wanted, so Single and Double
    // become known to the registry together.
    static const TRttiType* s =
        TRttiContext::Adopt(std::make_unique<TRttiFloatType>(QStringLiteral("Single"), true), &typeid(float));
    static const TRttiType* d = TRttiContext::Adopt(
        std::make_unique<TRttiFloatType>(QStringLiteral("Double"), false), &typeid(double));
    return bSingle ? s : d;
}

const TRttiType* StringType() {
    static const TRttiType* t =
        TRttiContext::Adopt(std::make_unique<TRttiStringType>(QStringLiteral("string")), &typeid(QString));
    return t;
}

const TRttiEnumerationType* BooleanType() {
    // The names make False ordinal 0 and True ordinal 1, and the Boolean mark is what
    // TTypeOf<bool>::From looks for when it accepts a value.
    static const auto* t = static_cast<const TRttiEnumerationType*>(TRttiContext::Adopt(
        std::make_unique<TRttiEnumerationType>(
            QStringLiteral("Boolean"), QStringList{QStringLiteral("False"), QStringLiteral("True")}, true),
        &typeid(bool)));
    return t;
}

const TRttiOrdinalType* CharType(bool bWide) {
    static const auto* a = static_cast<const TRttiOrdinalType*>(TRttiContext::Adopt(
        std::make_unique<TRttiOrdinalType>(QStringLiteral("AnsiChar"), tkChar, 0, 255), &typeid(char)));
    static const auto* w = [] {
        const auto* t = static_cast<const TRttiOrdinalType*>(TRttiContext::Adopt(
            std::make_unique<TRttiOrdinalType>(QStringLiteral("Char"), tkWChar, 0, 65535), &typeid(QChar)));
        // QChar and char16_t share one descriptor, so values of either native type compare as the
        // same type. The name is already registered by Adopt, so this call adds only the native
        // entry.
        TRttiContext::Register(t, &typeid(char16_t));
        return t;
    }();
    return bWide ? w : a;
}

const TRttiType* PointerType() {
    static const TRttiType* t = TRttiContext::Adopt(
        std::make_unique<TRttiType>(QStringLiteral("Pointer"), tkPointer), &typeid(void*));
    return t;
}

const TRttiType* SetTypeOf(const TRttiOrdinalType* element, const std::type_info& ti) {
    // A set value is read through AsOrdinal as a single int64_t, whose 64 bits leave room for the
    // ordinals 0 to 63. The element type's whole range has to fit, not just the members in use, so
    // a plain Integer is refused.
    if (element->MinValue() < 0 || element->MaxValue() > 63)
        throw EInvalidCast(QStringLiteral("Set of %1: only members with ordinals 0 to 63 are supported")
                               .arg(element->Name()));
    return TRttiContext::Adopt(
        std::make_unique<TRttiSetType>(QStringLiteral("set of %1").arg(element->Name()), element), &ti);
}

// An unknown element type is allowed here and shows as "TArray<?>"; AssertKnownArrElType is the
// place that rejects it.
const TRttiType* DynArrayOf(const TRttiType* element, const std::type_info& ti) {
    return TRttiContext::Adopt(
        std::make_unique<TRttiDynamicArrayType>(
            QStringLiteral("TArray<%1>").arg(element ? element->Name() : QStringLiteral("?")), element),
        &ti);
}

// The name shows the highest index and not the count: 3 elements of Double are called "array[0..2]
// of Double".
const TRttiType* StaticArrayOf(const TRttiType* element, int64_t count, const std::type_info& ti) {
    return TRttiContext::Adopt(
        std::make_unique<TRttiArrayType>(QStringLiteral("array[0..%1] of %2")
                                             .arg(count - 1)
                                             .arg(element ? element->Name() : QStringLiteral("?")),
                                         element, count),
        &ti);
}

void* ObjectAs(const TValue& v, const TRttiInstanceType* target) {
    // This test comes before the kind test, so an untyped value or a null reference of any kind
    // converts to a null object without an error.
    if (v.IsEmpty()) return nullptr;
    if (v.Kind() != tkClass) v.AsType<void>();
    const auto* cls = static_cast<const TRttiInstanceType*>(v.TypeInfo());
    // The stored address belongs to the value's own class and has to be converted for the target,
    // which must be that class or one of its bases, or UpCast throws.
    return cls->UpCast(v.AsPointer(), target);
}

} // namespace qxrtti_detail

// ---------------------------------------------------------------------------------------------
// Exceptions

EQxRtti_IdxProp_NoIndexType::EQxRtti_IdxProp_NoIndexType(const QString& PropName, const QString& ParName)
    : EQxRtti(QStringLiteral(
                  "TQxRtti.ForEachPropertyElementDo: ERROR. No Type found for Property \"%1\", Index \"%2\". "
                  "Do not use const or var for indexes.")
                  .arg(PropName, ParName)) {}

// Raised for an index whose type is known but has no TRttiOrdinalType descriptor, such as a
// string, because the walk can only count through ordinals.
EQxRtti_IdxProp_InvalidIndexType::EQxRtti_IdxProp_InvalidIndexType(const QString& PropName,
                                                                   const QString& ParName)
    : EQxRtti(QStringLiteral(
                  "TQxRtti.ForEachPropertyElementDo: ERROR. Non-Ordinal Types are not supported as index for "
                  "Property \"%1\", Index \"%2\"")
                  .arg(PropName, ParName)) {}

EQxRtti_IdxProp_NoIndexes::EQxRtti_IdxProp_NoIndexes(const QString& Name)
    : EQxRtti(QStringLiteral("TQxRtti.ForEachPropertyElementDo: ERROR. Property \"%1\" has no indexes?")
                  .arg(Name)) {}

EQxRtti_IdxProp_InvalidOp::EQxRtti_IdxProp_InvalidOp(const QString& Name)
    : EQxRtti(QStringLiteral("TQxRtti.ForEachPropertyElementDo: ERROR. Invalid Operation on Property \"%1\"")
                  .arg(Name)) {}

EQxRtti_Array_UnknownElType::EQxRtti_Array_UnknownElType(const QString& Name)
    : EQxRtti(QStringLiteral("TQxRtti.AssertknownArrElType: ERROR. Unknown Element Type of array \"%1\". "
                             "To be safe, use named types as array elements.")
                  .arg(Name)) {}

EQxRtti_TypeNotFound::EQxRtti_TypeNotFound(const QString& TypeName)
    : EQxRtti(QStringLiteral("TQxRtti.FindType: ERROR. Unknown Type \"%1\"").arg(TypeName)) {}

EQxRtti_NoTypeInfo::EQxRtti_NoTypeInfo(const QString& TypeName)
    : EQxRtti(QStringLiteral("TQxRtti.GetType: ERROR. Typeinformation not found for \"%1\"").arg(TypeName)) {}

// ---------------------------------------------------------------------------------------------
// TQxRtti

TQxRtti::TQxRtti(TObjRef Obj) : fRtti(std::make_unique<TRttiContext>()), fO(Obj.Ptr), fOT(Obj.Cls) {
    // Seen through a base class, an object is still described by its actual class; asking the
    // object needs no description to have been built before.
    if (fO && fOT && fOT->Self()) {
        // Address and class are replaced together, since the returned pointer belongs to the
        // actual class and InstanceFor converts it from there. If the actual class has no
        // description or does not descend from the given one, the object keeps the class it came
        // with.
        const auto [p, actual] = fOT->Self()(fO);
        if (actual && actual != fOT && actual->InheritsFrom(fOT)) {
            fO = p;
            fOT = actual;
        }
    }
}

TQxRtti::~TQxRtti() = default;

void TQxRtti::ForEachStorePropertyDo(const TPropertyDo& P) const {
    if (P && fOT) ForEachStorePropertyDo(fOT, P);
}

void TQxRtti::ForEachStorePropertyDo(const TRttiInstanceType* T, const TPropertyDo& P) {
    // Goes from the actual class towards the root, so derived members are reported before
    // inherited ones, and a property declared at two levels is reported for each declaration.
    for (; T && P; T = T->BaseType()) {
        const auto* va = GetAttribute<VisibilityAttribute>(*T);
        // Visibility and storage attributes are looked up again for each class in the chain.
        // Without a VisibilityAttribute only public members qualify.
        const TVisibilitySet vis = va ? va->Vis : TVisibilitySet{mvPublic};
        const bool classStore = AttrExists<StoreAttribute>(*T);
        const auto stored = [&](const TRttiMember& m) {
            // A member must be visible and then qualifies in one of two ways: its class is marked
            // for storing and the member is not excluded, or the member itself carries
            // StoreAttribute. The member's own mark therefore wins even over a NoStoreAttribute
            // beside it.
            return vis.Contains(m.Visibility()) &&
                   ((classStore && !AttrExists<NoStoreAttribute>(m)) || AttrExists<StoreAttribute>(m));
        };
        for (const TRttiProperty* p : T->GetDeclaredProperties())
            if (stored(*p)) P(*p);
        for (const TRttiIndexedProperty* p : T->GetDeclaredIndexedProperties())
            if (stored(*p)) P(*p);
        // Tested after the members were visited, so the marked class still takes part and only its
        // bases are left out.
        if (AttrExists<BaseAttribute>(*T)) break;
    }
}

// One odometer over the index ranges; its steps share every counter.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void TQxRtti::ForEachPropertyElementDo(const TRttiIndexedProperty& Prop, const TPropertyElementDo& P) {
    if (!P) return;
    TRttiParameters params;
    // The getter describes the indexes when there is one; its parameters are exactly the indexes.
    if (Prop.IsReadable()) {
        params = Prop.ReadMethodParameters();
    } else if (Prop.IsWritable()) {
        params = Prop.WriteMethodParameters();
        // The last parameter of the setter is the value to be written and not an index.
        if (!params.empty()) params.pop_back();
    } else {
        throw EQxRtti_IdxProp_InvalidOp(Prop.Name());
    }
    if (params.empty()) throw EQxRtti_IdxProp_NoIndexes(Prop.Name());

    std::vector<const TRttiOrdinalType*> types;
    TValues idx;
    // All index types are checked before the first callback, so a property with an unsuitable
    // index fails without any element having been visited. Each counter starts at 0, whatever the
    // lower bound of its type.
    for (const auto& par : params) {
        if (!par.ParamType()) throw EQxRtti_IdxProp_NoIndexType(Prop.Name(), par.Name());
        const auto* t = dynamic_cast<const TRttiOrdinalType*>(par.ParamType());
        if (!t) throw EQxRtti_IdxProp_InvalidIndexType(Prop.Name(), par.Name());
        types.push_back(t);
        idx.push_back(TValue::FromOrdinal(t, 0));
    }
    const int n = static_cast<int>(idx.size());
    const auto ord = [&](int k) { return static_cast<uint32_t>(idx[static_cast<size_t>(k)].AsOrdinal()); };
    const auto set = [&](int k, uint32_t v) {
        // Signed types keep their sign; Cardinal-like ones their full unsigned range.
        const int64_t o = types[static_cast<size_t>(k)]->MinValue() < 0
                              ? static_cast<int64_t>(static_cast<int32_t>(v))
                              : static_cast<int64_t>(v);
        idx[static_cast<size_t>(k)] = TValue::FromOrdinal(types[static_cast<size_t>(k)], o);
    };

    for (;;) {
        // The callback steers the walk: true means the element exists, and false means that an
        // index has run past its end. For 2 rows of 2 elements it sees (0,0), (0,1), (0,2) false,
        // (1,0), (1,1), (1,2) false, (2,0) false, and the walk ends.
        const bool r = P(Prop, idx);
        int pos;
        if (!r) {
            // After a refusal the last nonzero counter is taken as the one that ran out, because
            // those behind it are still at their start. It goes back to 0 and the counter before
            // it advances: (0,2,0) refused continues with (1,0,0).
            int k = n - 1;
            while (k >= 0 && ord(k) == 0)
                --k;
            // A refusal with all counters at 0 ends the whole walk, so an empty first row also
            // hides the rows after it.
            if (k < 0) return;
            set(k, 0);
            // The first index has no counter before it that could advance, so its end is the end
            // of the walk.
            if (k == 0) return;
            pos = k - 1;
        } else {
            pos = n - 1;
        }
        for (;;) {
            if (pos < 0) return;
            // Computed in 64 bits so that the step past the largest 32-bit value is noticed. A
            // MaxValue of -1 reads as 4294967295 here; adding 1 to that counter gives 4294967296,
            // which is greater and carries, where 32 bits would wrap to 0 and repeat forever.
            const uint64_t next = uint64_t{ord(pos)} + 1;
            if (next > static_cast<uint32_t>(types[static_cast<size_t>(pos)]->MaxValue())) {
                set(pos, 0);
                // Carries to the next counter on the left; once the first one overflows too, pos
                // becomes -1 and the walk is complete.
                --pos;
            } else {
                set(pos, static_cast<uint32_t>(next));
                break;
            }
        }
    }
}

void* TQxRtti::InstanceFor(const TRttiMember& m) const {
    if (!fO) throw EInvalidCast(QStringLiteral("Property \"%1\" accessed on a nil object").arg(m.Name()));
    // An accessor expects the address of the class that declares it, so the object is converted
    // from its actual class to the member's parent. A member of an unrelated class makes UpCast
    // throw.
    return fOT->UpCast(fO, m.Parent());
}

TValue TQxRtti::GetValue(const TRttiProperty& RttiProp) const {
    return RttiProp.GetValue(InstanceFor(RttiProp));
}

TValue TQxRtti::GetValue(const TRttiIndexedProperty& RttiIdxProp, const TValues& Idx) const {
    return RttiIdxProp.GetValue(InstanceFor(RttiIdxProp), Idx);
}

TValue TQxRtti::GetValue(const QString& PropName) const {
    const TRttiProperty* p = fOT ? fOT->GetProperty(PropName) : nullptr;
    // An unknown name gives an untyped value instead of an exception. A known property read
    // without an object still throws, in InstanceFor.
    return p ? GetValue(*p) : TValue();
}

void TQxRtti::SetValue(const TRttiProperty& RttiProp, const TValue& V) const {
    RttiProp.SetValue(InstanceFor(RttiProp), V);
}

void TQxRtti::SetValue(const TRttiIndexedProperty& RttiIdxProp, const TValues& Idx, const TValue& V) const {
    RttiIdxProp.SetValue(InstanceFor(RttiIdxProp), Idx, V);
}

void TQxRtti::SetValue(const QString& PropName, const TValue& V) const {
    // An unknown name is ignored, but a property that exists and is read-only throws.
    if (const TRttiProperty* p = fOT ? fOT->GetProperty(PropName) : nullptr) SetValue(*p, V);
}

void TQxRtti::AssertKnownArrElType(const QString& Name, const TRttiType* pTI) {
    if (!pTI)
        throw EQxRtti(
            QStringLiteral("TQxRtti.AssertknownArrElType: ERROR. No type information for \"%1\".").arg(Name));
    // Looks at the outermost element type only, so an array whose elements are arrays of an
    // unknown type passes. Types that are not arrays need nothing beyond a descriptor.
    if (pTI->TypeKind() == tkArray && !static_cast<const TRttiArrayType*>(pTI)->ElementType())
        throw EQxRtti_Array_UnknownElType(Name);
    if (pTI->TypeKind() == tkDynArray && !static_cast<const TRttiDynamicArrayType*>(pTI)->ElementType())
        throw EQxRtti_Array_UnknownElType(Name);
}

const TRttiType* TQxRtti::FindType(const QString& TypeName) {
    // The throwing counterpart of TRttiContext::FindType, which returns null for an unknown name,
    // so callers here can use the result without a test.
    const TRttiType* t = TRttiContext::FindType(TypeName);
    if (!t) throw EQxRtti_TypeNotFound(TypeName);
    return t;
}

const TRttiType* TQxRtti::GetType(const std::type_info& pTypeInfo) {
    const TRttiType* t = TRttiContext::GetType(pTypeInfo);
    // The raw name from type_info is mangled on this ABI, so it is turned into readable form for
    // the message.
    if (!t) throw EQxRtti_NoTypeInfo(Demangle(pTypeInfo.name()));
    return t;
}
