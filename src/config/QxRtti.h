// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reflection tables for stored objects, tagged values and the property walk helper.
//
// A stored class describes itself with a static function next to its declaration:
//
//   class THdrCfg {
//   public:
//       int32_t Padding() const;  void SetPadding(int32_t v);
//       ...
//       static const TRttiInstanceType& RttiClass();
//   };
//
//   const TRttiInstanceType& THdrCfg::RttiClass() {
//       static const TRttiInstanceType& t =
//           TClassInfo<THdrCfg>("THdrCfg", {StoreAttribute(), VisibilityAttribute({mvPublic})})
//               .Prop("Padding", mvPublic, &THdrCfg::Padding, &THdrCfg::SetPadding)
//               .Prop("Hidden", mvPublic, &THdrCfg::Hidden, &THdrCfg::SetHidden, {NoStoreAttribute()})
//               .Build();
//       return t;
//   }
//
// A derived class names its described base: TClassInfo<TDerived, TBase>(...). In a polymorphic
// hierarchy every described class also reports itself, so that an object seen through a base
// pointer is stored as what it is, from the first call on:
//
//   virtual TObjRef RttiSelf() const { return TObjRef::Of(this); }   // "override" below the root
//
// Getters and
// setters are member function pointers, data member pointers (get and set in one) or callables
// taking (const C&) and (C&, value). Indexed properties: .IdxProp("Items", mvPublic,
// &C::Item, &C::SetItem) with ordinal index parameters. Enumerations are described by an ADL
// function RttiEnum(E*) returning MakeEnumType<E>(...); records by a static RttiRecord() built
// with TRecordInfo<R>.

#include "QxRttiFwd.h"
#include "SysUtils.h"

#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Visibilities

enum TMemberVisibility { mvPrivate, mvProtected, mvPublic, mvPublished };

// A set of visibilities kept as one bit per enumerator, which makes it cheap to copy and usable in
// constant expressions.
class TVisibilitySet {
public:
    constexpr TVisibilitySet() = default;
    // Each listed visibility sets the bit at its own ordinal, so duplicates change nothing.
    // {mvPublic, mvPublished} has ordinals 2 and 3 and gives 4 | 8 = 12; an empty list leaves 0,
    // which contains nothing.
    constexpr TVisibilitySet(std::initializer_list<TMemberVisibility> l) {
        for (auto v : l)
            fBits = static_cast<uint8_t>(fBits | (1u << v));
    }
    // Levels are tested one by one, with no ranking: a set holding mvPublic alone has bits 4, and
    // 4 >> 3 is 0 for mvPublished, so published members are not covered by it.
    constexpr bool Contains(TMemberVisibility v) const { return (fBits >> v) & 1u; }
    constexpr bool operator==(const TVisibilitySet&) const = default;

private:
    uint8_t fBits = 0;
};

// ---------------------------------------------------------------------------------------------
// Markers. A marker counts only where it is written; derived classes do not inherit it.

class TCustomAttribute {
public:
    // The virtual destructor makes markers polymorphic, which the dynamic_cast in
    // TQxRtti::GetAttribute and ForEachAttributeDo depends on.
    virtual ~TCustomAttribute() = default;
};
class StoreAttribute : public TCustomAttribute {};
class NoStoreAttribute : public TCustomAttribute {};
class BaseAttribute : public TCustomAttribute {};
// The one marker here that carries data. It replaces no default by itself; code that finds it
// through GetAttribute reads Vis from it.
class VisibilityAttribute : public TCustomAttribute {
public:
    explicit VisibilityAttribute(TVisibilitySet V) : Vis(V) {}
    TVisibilitySet Vis;
};

// One marker in a declaration list: {StoreAttribute(), VisibilityAttribute({mvPublic})}.
class TAttr {
public:
    // The constructor is deliberately implicit, so that markers can be written straight into a
    // braced list. It stores an object of the decayed concrete type, so the later dynamic_cast
    // still sees the marker's real class and not just TCustomAttribute.
    template <class A>
    requires std::derived_from<std::decay_t<A>, TCustomAttribute>
    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): constrained to attributes, never a TAttr
    TAttr(A&& a) : fA(std::make_shared<const std::decay_t<A>>(std::forward<A>(a))) {}
    // Hands out shared ownership: the list in the description keeps the marker alive after the
    // temporary TAttr of the declaration is gone.
    std::shared_ptr<const TCustomAttribute> Get() const { return fA; }

private:
    std::shared_ptr<const TCustomAttribute> fA;
};
using TAttributes = std::vector<std::shared_ptr<const TCustomAttribute>>;

// ---------------------------------------------------------------------------------------------
// Descriptions

class TValue;
class TRttiInstanceType;

// Base of everything that can carry markers: types, fields and members. Markers stay in the order
// they were added, and that order decides which one GetAttribute finds first.
class TRttiObject {
public:
    virtual ~TRttiObject() = default;
    const TAttributes& GetAttributes() const { return fAttrs; }
    void AddAttribute(const TAttr& a) { fAttrs.push_back(a.Get()); }

protected:
    TRttiObject() = default;
    // The backing array of an initializer_list dies with the full expression that wrote it, so the
    // shared pointers are copied into fAttrs here and the list itself is not kept.
    explicit TRttiObject(std::initializer_list<TAttr> attrs) {
        for (const auto& a : attrs)
            fAttrs.push_back(a.Get());
    }
    TAttributes fAttrs;
};

// Descriptions are handed around as plain const pointers, and several conversions below compare
// those pointers to decide whether two types are the same. There must therefore be one description
// object per native type, not several equal ones.
class TRttiType : public TRttiObject {
public:
    TRttiType(const QString& name, TTypeKind kind) : fName(name), fKind(kind) {}
    const QString& Name() const { return fName; }
    const QString& QualifiedName() const { return fName; }
    TTypeKind TypeKind() const { return fKind; }
    bool IsOrdinal() const;

private:
    QString fName;
    TTypeKind fKind;
};

// tkInteger, tkChar, tkWChar, tkEnumeration. fOrdSize/fSigned tell how a native value narrows.
class TRttiOrdinalType : public TRttiType {
public:
    TRttiOrdinalType(const QString& name, TTypeKind kind, int32_t minValue, int32_t maxValue)
        : TRttiType(name, kind), fMin(minValue), fMax(maxValue) {}
    int32_t MinValue() const { return fMin; }
    int32_t MaxValue() const { return fMax; }

private:
    // Limits are signed 32-bit, so an unsigned 32-bit maximum cannot be held as it is; code that
    // checks a range has to allow for a maximum below the minimum.
    int32_t fMin, fMax;
};

class TRttiEnumerationType : public TRttiOrdinalType {
public:
    // Identifiers of the ordinals MinValue .. MaxValue. A Boolean-like type (bBoolean) whose
    // minimum is negative reads and writes "True"/"False" for non-zero/zero.
    TRttiEnumerationType(const QString& name, const QStringList& names, bool bBoolean = false);
    TRttiEnumerationType(const QString& name, int32_t minValue, int32_t maxValue, bool bBoolean);
    const QStringList& GetNames() const { return fNames; }
    bool IsBoolean() const { return fBoolean; }
    QString GetName(int64_t ordinal) const; // empty text when out of range
    // Ordinal of an identifier, letters A-Z compared without case; -1 when none matches.
    int64_t GetValue(const QString& ident) const;

private:
    QStringList fNames;
    bool fBoolean;
};

class TRttiInt64Type : public TRttiType {
public:
    TRttiInt64Type(const QString& name, int64_t minValue, int64_t maxValue)
        : TRttiType(name, tkInt64), fMin(minValue), fMax(maxValue) {}
    int64_t MinValue() const { return fMin; }
    int64_t MaxValue() const { return fMax; }

private:
    // Signed limits as well: for uint64_t the maximum is stored as -1, while the minimum is 0.
    int64_t fMin, fMax;
};

class TRttiFloatType : public TRttiType {
public:
    TRttiFloatType(const QString& name, bool bSingle) : TRttiType(name, tkFloat), fSingle(bSingle) {}
    bool IsSingle() const { return fSingle; }

private:
    bool fSingle;
};

class TRttiStringType : public TRttiType {
public:
    explicit TRttiStringType(const QString& name, TTypeKind kind = tkUString) : TRttiType(name, kind) {}
};

// Sets of up to 64 members; bit n of the value is the member with ordinal n.
class TRttiSetType : public TRttiType {
public:
    // The element type is referenced, not owned, and has to outlive the set type; adopted
    // descriptions do, as they live to the end of the process.
    TRttiSetType(const QString& name, const TRttiOrdinalType* elementType)
        : TRttiType(name, tkSet), fElement(elementType) {}
    const TRttiOrdinalType* ElementType() const { return fElement; }

private:
    const TRttiOrdinalType* fElement;
};

class TRttiArrayType : public TRttiType {
public:
    TRttiArrayType(const QString& name, const TRttiType* elementType, int64_t count)
        : TRttiType(name, tkArray), fElement(elementType), fCount(count) {}
    const TRttiType* ElementType() const { return fElement; } // nullptr: no description
    int64_t TotalElementCount() const { return fCount; }

private:
    const TRttiType* fElement;
    int64_t fCount;
};

class TRttiDynamicArrayType : public TRttiType {
public:
    TRttiDynamicArrayType(const QString& name, const TRttiType* elementType)
        : TRttiType(name, tkDynArray), fElement(elementType) {}
    const TRttiType* ElementType() const { return fElement; } // nullptr: no description
    int DimensionCount() const;                               // nesting depth of dynamic arrays

private:
    const TRttiType* fElement;
};

class TRttiField : public TRttiObject {
public:
    TRttiField(const QString& name, const TRttiType* type, int index)
        : fName(name), fType(type), fIndex(index) {}
    const QString& Name() const { return fName; }
    const TRttiType* FieldType() const { return fType; }
    TValue GetValue(const TValue& record) const;
    void SetValue(TValue& record, const TValue& v) const;

private:
    QString fName;
    const TRttiType* fType;
    int fIndex;
};

// Fields are filled in through AddField while the record is being described. TRecordInfo adds the
// native accessors in the same order, so field i and accessor i belong together.
class TRttiRecordType : public TRttiType {
public:
    explicit TRttiRecordType(const QString& name) : TRttiType(name, tkRecord) {}
    const std::vector<std::unique_ptr<TRttiField>>& GetFields() const { return fFields; }
    const TRttiField& AddField(const QString& name, const TRttiType* type);

private:
    // Fields are held through unique_ptr, so a reference to a field stays valid when the vector
    // grows.
    std::vector<std::unique_ptr<TRttiField>> fFields;
};

// Property or indexed property of a class. Instances are passed as void* pointing to the
// object seen as the member's declaring class (Parent()).
class TRttiMember : public TRttiObject {
public:
    TRttiMember(const QString& name, TMemberVisibility vis, std::initializer_list<TAttr> attrs)
        : TRttiObject(attrs), fName(name), fVis(vis) {}
    const QString& Name() const { return fName; }
    TMemberVisibility Visibility() const { return fVis; }
    const TRttiInstanceType* Parent() const { return fParent; }
    virtual bool IsIndexed() const = 0;

private:
    // The friend is there because fParent has no setter: the class description that takes a member
    // in is the one place outside this class able to write it.
    friend class TRttiInstanceType;
    QString fName;
    TMemberVisibility fVis;
    // Null for a member that was built on its own and has not been added to a class. Instance
    // pointers passed to a member are understood relative to this class.
    const TRttiInstanceType* fParent = nullptr;
};

class TRttiProperty : public TRttiMember {
public:
    using TGetter = std::function<TValue(const void* instance)>;
    using TSetter = std::function<void(void* instance, const TValue& v)>;
    TRttiProperty(const QString& name, TMemberVisibility vis, const TRttiType* type, TGetter get, TSetter set,
                  std::initializer_list<TAttr> attrs = {})
        : TRttiMember(name, vis, attrs), fType(type), fGet(std::move(get)), fSet(std::move(set)) {}
    bool IsIndexed() const override { return false; }
    const TRttiType* PropertyType() const { return fType; }
    // An accessor that was not supplied is an empty std::function, which converts to false. A
    // write-only property therefore has no getter, and a read-only one has no setter.
    bool IsReadable() const { return static_cast<bool>(fGet); }
    bool IsWritable() const { return static_cast<bool>(fSet); }
    TValue GetValue(const void* instance) const;
    void SetValue(void* instance, const TValue& v) const; // converts to the exact type

private:
    // The type comes from the value type that TClassInfo::Prop works out, which is also what both
    // accessors convert to and from.
    const TRttiType* fType;
    TGetter fGet;
    TSetter fSet;
};

class TRttiParameter {
public:
    TRttiParameter(const QString& name, const TRttiType* type) : fName(name), fType(type) {}
    const QString& Name() const { return fName; }
    const TRttiType* ParamType() const { return fType; } // nullptr: no description

private:
    QString fName;
    const TRttiType* fType;
};
using TRttiParameters = std::vector<TRttiParameter>;
using TValues = std::vector<TValue>;

class TRttiIndexedProperty : public TRttiMember {
public:
    using TGetter = std::function<TValue(const void* instance, const TValues& idx)>;
    using TSetter = std::function<void(void* instance, const TValues& idx, const TValue& v)>;
    // getParams: the getter's parameters; setParams: the setter's indexes followed by the value.
    TRttiIndexedProperty(const QString& name, TMemberVisibility vis, const TRttiType* elementType,
                         TRttiParameters getParams, TGetter get, TRttiParameters setParams, TSetter set,
                         std::initializer_list<TAttr> attrs = {})
        : TRttiMember(name, vis, attrs), fType(elementType), fGetParams(std::move(getParams)),
          fSetParams(std::move(setParams)), fGet(std::move(get)), fSet(std::move(set)) {}
    // Lets a caller holding only a TRttiMember choose the right static_cast, since plain and
    // indexed properties have different GetValue and SetValue signatures.
    bool IsIndexed() const override { return true; }
    const TRttiType* PropertyType() const { return fType; }
    bool IsReadable() const { return static_cast<bool>(fGet); }
    bool IsWritable() const { return static_cast<bool>(fSet); }
    // The two parameter lists are independent, because either accessor may be absent. For a
    // property with two indexes the read list has 2 entries and the write list 3, the last being
    // the value.
    const TRttiParameters& ReadMethodParameters() const { return fGetParams; }
    const TRttiParameters& WriteMethodParameters() const { return fSetParams; }
    TValue GetValue(const void* instance, const TValues& idx) const;
    void SetValue(void* instance, const TValues& idx, const TValue& v) const;

private:
    const TRttiType* fType;
    TRttiParameters fGetParams, fSetParams;
    TGetter fGet;
    TSetter fSet;
};

class TRttiInstanceType : public TRttiType {
public:
    using TCast = void* (*)(void*);
    // Asks an instance for the object and description of its actual (described) class.
    using TSelf = std::pair<void*, const TRttiInstanceType*> (*)(void*);

    // The base, toBase and self arguments may be null: a root class has no base and no cast, and a
    // class without RttiSelf() cannot report its actual class.
    TRttiInstanceType(const QString& name, const TRttiInstanceType* base, TCast toBase,
                      std::initializer_list<TAttr> attrs = {}, TSelf self = nullptr);
    const TRttiInstanceType* BaseType() const { return fBase; }
    // A derived object and its base part may lie at different addresses, for instance under
    // multiple inheritance, so a step to the base must run through the typed cast. Without a cast
    // the pointer comes back unchanged.
    void* ToBase(void* instance) const { return fToBase ? fToBase(instance) : instance; }
    TSelf Self() const { return fSelf; }
    bool InheritsFrom(const TRttiInstanceType* t) const;
    // Pointer to the same object seen as ancestor t (which must be this class or an ancestor).
    void* UpCast(void* instance, const TRttiInstanceType* t) const;

    // Returns raw pointers into storage owned by this description, limited to what the class
    // itself declares. Callers must not delete them.
    std::vector<const TRttiProperty*> GetDeclaredProperties() const;
    std::vector<const TRttiIndexedProperty*> GetDeclaredIndexedProperties() const;
    const TRttiProperty* GetProperty(const QString& name) const; // base classes included
    const TRttiIndexedProperty* GetIndexedProperty(const QString& name) const;

    void AddProperty(std::unique_ptr<TRttiProperty> p);
    void AddIndexedProperty(std::unique_ptr<TRttiIndexedProperty> p);
    TRttiMember* LastMember() const { return fLast; }

private:
    const TRttiInstanceType* fBase;
    TCast fToBase;
    // Null when the class has no RttiSelf(); callers have to test it before the call.
    TSelf fSelf;
    // The unique_ptr elements keep member addresses stable while more properties are added, so
    // pointers already handed out, fLast included, survive a reallocation.
    std::vector<std::unique_ptr<TRttiProperty>> fProps;
    std::vector<std::unique_ptr<TRttiIndexedProperty>> fIdxProps;
    TRttiMember* fLast = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Tagged value: kind and type description with data. Arrays and records hold their elements
// and fields as values.

class TValue {
public:
    // A default value has no type, so Kind() gives tkUnknown. This is the state that Empty()
    // returns.
    TValue() = default;
    static TValue Empty() { return TValue(); }
    static TValue Make(const TRttiType* type); // zero value of the type
    static TValue FromOrdinal(const TRttiType* type, int64_t ordinal);
    static TValue FromFloat(const TRttiType* type, double v);
    static TValue FromString(const TRttiType* type, const QString& s);
    static TValue FromString(const QString& s);                    // type "string"
    // The pointer is stored without any type check or ownership. Its static type is lost here, so
    // p has to point to the object seen as the class that type describes, or later casts compute a
    // wrong address.
    static TValue FromPointer(const TRttiType* type, void* p);     // objects and other references
    static TValue FromItems(const TRttiType* type, TValues items); // arrays and records

    const TRttiType* TypeInfo() const { return fType; }
    TTypeKind Kind() const { return fType ? fType->TypeKind() : tkUnknown; }
    // No data, a nil reference or a dynamic array of length 0.
    bool IsEmpty() const;

    int64_t AsOrdinal() const; // ordinal kinds, Int64 and sets
    double AsExtended() const; // floats and integers
    QString AsString() const;  // texts, characters
    void* AsPointer() const;   // objects and other references
    template <class T> T AsType() const;

    qsizetype GetArrayLength() const; // arrays and records
    const TValue& GetArrayElement(qsizetype i) const;
    void SetArrayElement(qsizetype i, const TValue& v);
    const TValues& Items() const { return fItems; }
    // Changes made through this reference go straight to the stored elements and do not pass
    // SetArrayElement.
    TValues& Items() { return fItems; }

    template <class T> static TValue From(const T& v);

private:
    // Marked noreturn because the From() conversions call it through AsType<void>() as a bare
    // statement and go on to the conversion only when the kind was accepted.
    [[noreturn]] void InvalidCast(const char* to) const;
    // The type decides which of the fields below is meaningful: ordinals, Int64 and sets use fOrd,
    // floats fFloat, texts fStr, references fPtr, arrays and records fItems. The others keep their
    // defaults.
    const TRttiType* fType = nullptr;
    int64_t fOrd = 0;
    double fFloat = 0.0;
    QString fStr;
    // A borrowed address. Copying a TValue copies the pointer and not the object, and destroying
    // the value leaves the object alone.
    void* fPtr = nullptr;
    // Elements are complete values with their own type, so nested arrays and records are copied
    // deeply along with the outer value.
    TValues fItems;
};

// ---------------------------------------------------------------------------------------------
// Type registry and context

class TRttiContext {
public:
    // Owns descriptions built at run time; they live for the rest of the process.
    static const TRttiType* Adopt(std::unique_ptr<TRttiType> t, const std::type_info* native = nullptr);
    // Takes a plain pointer, so ownership stays with the caller and the description has to remain
    // alive as long as lookups may return it. Adopt is the variant that takes ownership.
    static void Register(const TRttiType* t, const std::type_info* native);
    static const TRttiType* FindType(const QString& name);         // nullptr when unknown
    static const TRttiType* GetType(const std::type_info& native); // nullptr when unknown
};

// ---------------------------------------------------------------------------------------------
// Native types and their descriptions: TTypeOf<T>::Get(), To(), From().

template <class T> struct TTypeOf;

// The result type must match exactly. A static RttiRecord() returning a pointer or a non-const
// reference does not satisfy the concept, and the type is then not treated as a record.
template <class T>
concept HasRttiRecord = requires {
    { T::RttiRecord() } -> std::same_as<const TRttiRecordType&>;
};
// The pointer argument lets argument-dependent lookup find RttiEnum in the namespace of the
// enumeration, so the function can stand next to the enum and need not be a member.
template <class T>
concept HasRttiEnum = std::is_enum_v<T> && requires(T* p) {
    { RttiEnum(p) } -> std::same_as<const TRttiEnumerationType&>;
};
// The primary TTypeOf is declared but not defined, so for an unsupported type this is simply
// false. The container specializations use it to drop out instead of failing deep inside their
// bodies.
template <class T>
concept HasTypeOf = requires {
    TTypeOf<T>::Get();
};

// Also satisfied by an inherited RttiSelf(), in contrast to HasOwnRttiSelf. TClassInfo uses this
// one to decide whether an instance can be asked for its class.
template <class T>
concept HasRttiSelf = requires(const T& c) {
    // For an inherited function &T::RttiSelf has the type TObjRef (Base::*)() const, which is how
    // the concept that follows tells a function declared in T from one that T merely inherits.
    c.RttiSelf();
};
// Declared by T itself, not only inherited.
template <class T>
concept HasOwnRttiSelf = requires {
    { &T::RttiSelf } -> std::same_as<TObjRef (T::*)() const>;
};

namespace qxrtti_detail {
// These helpers are ordinary functions, so the headers' templates only pass in what depends on T.
// The type_info argument ties the description to the native type; the templates keep the returned
// pointer in a function-local static.
const TRttiOrdinalType* IntegerType(const char* name, const std::type_info& ti, int32_t lo, int32_t hi);
const TRttiInt64Type* Int64Type(const char* name, const std::type_info& ti, int64_t lo, int64_t hi);
const TRttiType* FloatType(bool bSingle);
const TRttiType* StringType();
const TRttiEnumerationType* BooleanType();
const TRttiOrdinalType* CharType(bool bWide);
const TRttiType* PointerType();
const TRttiType* SetTypeOf(const TRttiOrdinalType* element, const std::type_info& ti);
const TRttiType* DynArrayOf(const TRttiType* element, const std::type_info& ti);
const TRttiType* StaticArrayOf(const TRttiType* element, int64_t count, const std::type_info& ti);
// The result is already adjusted to the target class, which is what makes the static_cast from
// void* in TTypeOf<C*>::From valid.
void* ObjectAs(const TValue& v, const TRttiInstanceType* target); // nil or pointer seen as target
} // namespace qxrtti_detail

// Chosen by size and signedness and not by type name, so a long lands here where it has 4 bytes
// and in the 8-byte specialization elsewhere. bool, char and char16_t are excluded because they
// are described as other kinds.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
         !std::is_same_v<T, char16_t> && sizeof(T) <= 4) struct TTypeOf<T> {
    static const TRttiType* Get() {
        // The lambda runs once per T. For uint16_t the size is 2 and s is false, giving "Word"
        // with limits 0 and 65535; for int8_t it gives "ShortInt" with -128 and 127.
        static const TRttiOrdinalType* t = [] {
            constexpr bool s = std::is_signed_v<T>;
            const char* n = sizeof(T) == 1   ? (s ? "ShortInt" : "Byte")
                            : sizeof(T) == 2 ? (s ? "SmallInt" : "Word")
                                             : (s ? "Integer" : "Cardinal");
            // Cardinal's maximum does not fit a signed 32-bit range and reads as -1.
            return qxrtti_detail::IntegerType(n, typeid(T),
                                              static_cast<int32_t>(std::numeric_limits<T>::min()),
                                              static_cast<int32_t>(std::numeric_limits<T>::max()));
        }();
        return t;
    }
    // Widening to 64 bits keeps every value exact: a uint32_t of 4000000000 stays positive in the
    // tagged value, although the type's stored maximum reads as -1.
    static TValue To(T v) { return TValue::FromOrdinal(Get(), static_cast<int64_t>(v)); }
    static T From(const TValue& v) {
        // Only the two integer kinds pass. Enumerations and characters are ordinals too, but they
        // are refused here, so they never turn into numbers by accident. AsType<void>() does not
        // return, hence no else branch.
        if (v.Kind() != tkInteger && v.Kind() != tkInt64) v.template AsType<void>();
        return static_cast<T>(v.AsOrdinal());
    }
};

template <class T>
requires(std::is_integral_v<T> && sizeof(T) == 8) struct TTypeOf<T> {
    static const TRttiType* Get() {
        static const TRttiInt64Type* t =
            qxrtti_detail::Int64Type(std::is_signed_v<T> ? "Int64" : "UInt64", typeid(T),
                                     static_cast<int64_t>(std::numeric_limits<T>::min()),
                                     static_cast<int64_t>(std::numeric_limits<T>::max()));
        return t;
    }
    // Unsigned values above the signed maximum travel with the same bits: 18446744073709551615 is
    // stored as -1, and the cast in From() turns -1 back into it.
    static TValue To(T v) { return TValue::FromOrdinal(Get(), static_cast<int64_t>(v)); }
    static T From(const TValue& v) {
        if (v.Kind() != tkInteger && v.Kind() != tkInt64) v.template AsType<void>();
        return static_cast<T>(v.AsOrdinal());
    }
};

template <class T>
requires std::is_floating_point_v<T>
struct TTypeOf<T> {
    static const TRttiType* Get() { return qxrtti_detail::FloatType(sizeof(T) == 4); }
    static TValue To(T v) { return TValue::FromFloat(Get(), static_cast<double>(v)); }
    // No kind test of its own: AsExtended accepts floats and integers, so an integer value can be
    // assigned to a floating-point member.
    static T From(const TValue& v) { return static_cast<T>(v.AsExtended()); }
};

template <> struct TTypeOf<bool> {
    static const TRttiType* Get() { return qxrtti_detail::BooleanType(); }
    static TValue To(bool v) { return TValue::FromOrdinal(Get(), v ? 1 : 0); }
    static bool From(const TValue& v);
};

template <> struct TTypeOf<char> {
    static const TRttiType* Get() { return qxrtti_detail::CharType(false); }
    // Goes through unsigned char because plain char may be signed. The byte 0xE9 must become
    // ordinal 233; converted directly it could arrive as -23.
    static TValue To(char v) { return TValue::FromOrdinal(Get(), static_cast<unsigned char>(v)); }
    static char From(const TValue& v);
};

template <> struct TTypeOf<QChar> {
    static const TRttiType* Get() { return qxrtti_detail::CharType(true); }
    static TValue To(QChar v) { return TValue::FromOrdinal(Get(), v.unicode()); }
    static QChar From(const TValue& v);
};

template <> struct TTypeOf<char16_t> {
    static const TRttiType* Get() { return qxrtti_detail::CharType(true); }
    static TValue To(char16_t v) { return TValue::FromOrdinal(Get(), v); }
    // Shares the QChar conversion, so both wide character types accept the same values and have
    // the same description.
    static char16_t From(const TValue& v) { return TTypeOf<QChar>::From(v).unicode(); }
};

template <> struct TTypeOf<QString> {
    static const TRttiType* Get() { return qxrtti_detail::StringType(); }
    static TValue To(const QString& v) { return TValue::FromString(Get(), v); }
    static QString From(const TValue& v) { return v.AsString(); }
};

template <class E>
requires HasRttiEnum<E>
struct TTypeOf<E> {
    // The null pointer is only a tag that selects the overload for E; RttiEnum must not
    // dereference it.
    static const TRttiType* Get() { return &RttiEnum(static_cast<E*>(nullptr)); }
    static TValue To(E v) { return TValue::FromOrdinal(Get(), static_cast<int64_t>(v)); }
    static E From(const TValue& v) {
        // Types are compared by address, so neither an integer nor a value of another enumeration
        // with the same ordinal is accepted.
        if (v.TypeInfo() != Get()) v.template AsType<void>(); // raises the invalid cast
        return static_cast<E>(v.AsOrdinal());
    }
};

// Describes an enumeration: inline const TRttiEnumerationType& RttiEnum(TAxis*) {
//     return MakeEnumType<TAxis>("TAxis", {"axGroups", "axSubGroups"}); }
template <class E> const TRttiEnumerationType& MakeEnumType(const QString& name, const QStringList& idents) {
    // One static per E: the first call builds and adopts the description, and later calls return
    // it without looking at name or idents. Each enumeration therefore needs a single RttiEnum
    // function with fixed arguments.
    static const TRttiEnumerationType* t = static_cast<const TRttiEnumerationType*>(
        TRttiContext::Adopt(std::make_unique<TRttiEnumerationType>(name, idents), &typeid(E)));
    return *t;
}

template <class E>
requires HasRttiEnum<E>
struct TTypeOf<TSet<E>> {
    static const TRttiType* Get() {
        // The downcast holds because HasRttiEnum guarantees a TRttiEnumerationType, which derives
        // from TRttiOrdinalType.
        static const TRttiType* t = qxrtti_detail::SetTypeOf(
            static_cast<const TRttiOrdinalType*>(TTypeOf<E>::Get()), typeid(TSet<E>));
        return t;
    }
    // The bit mask travels as the ordinal. With the members of ordinals 0 and 2 the value is 1 + 4
    // = 5; a mask using bit 63 is stored as a negative number and gets its bits back in From().
    static TValue To(const TSet<E>& v) { return TValue::FromOrdinal(Get(), static_cast<int64_t>(v.Bits())); }
    static TSet<E> From(const TValue& v) {
        if (v.TypeInfo() != Get()) v.template AsType<void>();
        return TSet<E>::FromBits(static_cast<uint64_t>(v.AsOrdinal()));
    }
};

template <class T>
requires HasTypeOf<T>
struct TTypeOf<std::vector<T>> {
    static const TRttiType* Get() {
        // Getting the element description first makes nesting work: for a vector of vectors the
        // inner array type is created before the outer one refers to it.
        static const TRttiType* t = qxrtti_detail::DynArrayOf(TTypeOf<T>::Get(), typeid(std::vector<T>));
        return t;
    }
    static TValue To(const std::vector<T>& v) {
        TValues items;
        items.reserve(v.size());
        for (const auto& e : v)
            items.push_back(TTypeOf<T>::To(e));
        return TValue::FromItems(Get(), std::move(items));
    }
    static std::vector<T> From(const TValue& v) {
        // Static array values are accepted as well, so only the elements have to fit and not the
        // exact array type. Each element goes through its own From(), which raises on an element
        // of an unsuitable kind.
        if (v.Kind() != tkDynArray && v.Kind() != tkArray) v.template AsType<void>();
        std::vector<T> r;
        r.reserve(static_cast<size_t>(v.GetArrayLength()));
        for (const auto& e : v.Items())
            r.push_back(TTypeOf<T>::From(e));
        return r;
    }
};

template <class T, std::size_t N>
requires HasTypeOf<T>
struct TTypeOf<std::array<T, N>> {
    static const TRttiType* Get() {
        // The length is part of the description, so arrays of the same element type but different
        // N get separate type objects.
        static const TRttiType* t = qxrtti_detail::StaticArrayOf(TTypeOf<T>::Get(), static_cast<int64_t>(N),
                                                                 typeid(std::array<T, N>));
        return t;
    }
    static TValue To(const std::array<T, N>& v) {
        TValues items;
        items.reserve(N);
        for (const auto& e : v)
            items.push_back(TTypeOf<T>::To(e));
        return TValue::FromItems(Get(), std::move(items));
    }
    // Lengths need not agree. With N = 4 and a source of 2 elements, the first two are converted
    // and the rest keep the zero value from r{}; with 6 elements the last two are ignored.
    static std::array<T, N> From(const TValue& v) {
        if (v.Kind() != tkDynArray && v.Kind() != tkArray) v.template AsType<void>();
        std::array<T, N> r{};
        for (std::size_t i = 0; i < N && static_cast<qsizetype>(i) < v.GetArrayLength(); ++i)
            r[i] = TTypeOf<T>::From(v.GetArrayElement(static_cast<qsizetype>(i)));
        return r;
    }
};

// Objects travel as references: a pointer to a described class.
template <class C>
requires HasRttiClass<C>
struct TTypeOf<C*> {
    static const TRttiType* Get() { return &C::RttiClass(); }
    // The const is dropped because a TValue holds a plain void*. The value refers to the object
    // and does not own it, so the object has to outlive the value.
    static TValue To(const C* v) { return TValue::FromPointer(Get(), const_cast<C*>(v)); }
    // A value typed as a derived class can be read as a pointer to C, since ObjectAs returns the
    // object as seen through C's description.
    static C* From(const TValue& v) { return static_cast<C*>(qxrtti_detail::ObjectAs(v, &C::RttiClass())); }
};

// Any other pointer is an untyped reference (not storable).
template <class P>
requires(!HasRttiClass<P>) struct TTypeOf<P*> {
    static const TRttiType* Get() { return qxrtti_detail::PointerType(); }
    static TValue To(const P* v) {
        return TValue::FromPointer(Get(), const_cast<std::remove_const_t<P>*>(v));
    }
    static P* From(const TValue& v) {
        // Object references are refused here even though they also hold a pointer, so a described
        // object cannot lose its type by being read as an untyped one.
        if (v.Kind() != tkPointer) v.template AsType<void>();
        return static_cast<P*>(v.AsPointer());
    }
};

// A native value type as the reflection sees it: no references, no const, objects as C*.
template <class T> struct TNativeOf { using type = std::remove_cvref_t<T>; };
// remove_cvref alone would leave the const on the pointee. Removing it here, and in the reference
// forms below, makes const C* and C* share one TTypeOf specialization.
template <class T> struct TNativeOf<T*> { using type = std::remove_const_t<T>*; };
template <class T> struct TNativeOf<T* const> { using type = std::remove_const_t<T>*; };
template <class T> struct TNativeOf<T*&> { using type = std::remove_const_t<T>*; };
template <class T> struct TNativeOf<T* const&> { using type = std::remove_const_t<T>*; };
template <class T> using TNative = typename TNativeOf<T>::type;

template <class T> TValue TValue::From(const T& v) {
    // Reduces T to its native form first, so references and const variants meet the same
    // specialization. A type without one fails at compile time and not at run time.
    return TTypeOf<TNative<T>>::To(v);
}

template <class T> T TValue::AsType() const {
    // void is used as a request to fail: the specializations call AsType<void>() to raise the
    // invalid cast without needing access to the private InvalidCast.
    if constexpr (std::is_void_v<T>) {
        InvalidCast("the required type");
    } else {
        return TTypeOf<TNative<T>>::From(*this);
    }
}

// ---------------------------------------------------------------------------------------------
// Records: static const TRttiRecordType& RttiRecord() {
//     static const TRttiRecordType& t = TRecordInfo<TPt>("TPt").Field("X", &TPt::X).Build(); return t; }

namespace qxrtti_detail {
// Typed accessors for the fields of R, kept apart from the untyped TRttiRecordType. The get and
// set lists run parallel to its field list, and position is the only link between the three.
template <class R> struct TRecordAccess {
    std::vector<std::function<TValue(const R&)>> get;
    std::vector<std::function<void(R&, const TValue&)>> set;
    // One instance per R, shared by the builder that fills it and the conversions that read it. It
    // is not reset, so describing R a second time would append every accessor again; RttiRecord()
    // has to keep its result in a static.
    static TRecordAccess& Of() {
        static TRecordAccess a;
        return a;
    }
};
} // namespace qxrtti_detail

template <class R> class TRecordInfo {
public:
    explicit TRecordInfo(const QString& name) : fT(std::make_unique<TRttiRecordType>(name)) {}
    // The order of the Field calls fixes the order of the items in every tagged record value, as
    // To() and From() match fields by position and not by name.
    template <class F> TRecordInfo& Field(const QString& name, F R::*member) {
        using N = TNative<F>;
        fT->AddField(name, TTypeOf<N>::Get());
        auto& a = qxrtti_detail::TRecordAccess<R>::Of();
        // The member pointer is captured by value, so the accessor remains usable after the
        // builder is gone. TTypeOf<N> also covers nested records and arrays.
        a.get.push_back([member](const R& r) { return TTypeOf<N>::To(r.*member); });
        a.set.push_back([member](R& r, const TValue& v) { r.*member = TTypeOf<N>::From(v); });
        return *this;
    }
    const TRttiRecordType& Build() {
        // Gives the description away for good: fT is empty afterwards, so Build must be the last
        // call on the builder.
        return *static_cast<const TRttiRecordType*>(TRttiContext::Adopt(std::move(fT), &typeid(R)));
    }

private:
    std::unique_ptr<TRttiRecordType> fT;
};

template <class R>
requires HasRttiRecord<R>
struct TTypeOf<R> {
    static const TRttiType* Get() { return &R::RttiRecord(); }
    static TValue To(const R& v) {
        const TRttiType* t = Get(); // builds the description and its field accessors first
        const auto& a = qxrtti_detail::TRecordAccess<R>::Of();
        TValues fields;
        for (const auto& g : a.get)
            fields.push_back(g(v));
        return TValue::FromItems(t, std::move(fields));
    }
    static R From(const TValue& v) {
        // Only a value of exactly this record type is accepted. The call to Get() also makes sure
        // that the accessor lists are filled before they are read below.
        if (v.TypeInfo() != Get()) v.template AsType<void>();
        const auto& a = qxrtti_detail::TRecordAccess<R>::Of();
        // Starts from a value-initialized record, so fields for which the value has no item keep
        // their initial contents.
        R r{};
        // Bounded by both lengths: with 3 setters and a value of 2 items, fields 0 and 1 are
        // assigned and field 2 stays as r{} left it.
        for (std::size_t i = 0; i < a.set.size() && static_cast<qsizetype>(i) < v.GetArrayLength(); ++i)
            a.set[i](r, v.GetArrayElement(static_cast<qsizetype>(i)));
        return r;
    }
};

// ---------------------------------------------------------------------------------------------
// Class descriptions

namespace qxrtti_detail {
// For a lambda or functor the signature is read from its call operator. This needs exactly one
// non-template operator(): with an overloaded or generic one &F::operator() names no single type.
template <class F> struct TCallable : TCallable<decltype(&F::operator())> {};
template <class R, class... A> struct TSig {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class L, class R, class... A> struct TCallable<R (L::*)(A...) const> : TSig<R, A...> {
    static constexpr bool member = false;
};
template <class L, class R, class... A> struct TCallable<R (L::*)(A...)> : TSig<R, A...> {
    static constexpr bool member = false;
};
template <class R, class... A> struct TCallable<R (*)(A...)> : TSig<R, A...> {
    static constexpr bool member = false;
};

// Drops the leading object parameter of a callable's parameter list.
template <class Tup> struct TTail;
// For a getter taking (const C&, int, QString) the remaining tuple is <int, QString>, which is
// precisely the index list.
template <class H, class... T> struct TTail<std::tuple<H, T...>> { using type = std::tuple<T...>; };

template <class C, class G> struct TGetterSig;
// The index types are kept as declared, references included. They are reduced with TNative only
// where a description or a conversion is needed.
template <class C, class R, class... A> struct TGetterSig<C, R (C::*)(A...) const> {
    using Ret = R;
    using Idx = std::tuple<A...>;
};
template <class C, class R, class... A> struct TGetterSig<C, R (C::*)(A...)> {
    using Ret = R;
    using Idx = std::tuple<A...>;
};
template <class C, class G>
requires requires {
    &G::operator();
}
// A callable receives the object as its first argument, so that parameter is removed before the
// rest can count as indexes. A member function has no such parameter in its list.
struct TGetterSig<C, G> {
    using Ret = typename TCallable<G>::Ret;
    using Idx = typename TTail<typename TCallable<G>::Args>::type;
};

template <class Tup> struct TSplitLast;
// End of the recursion: a single remaining type is the value, with no indexes before it. An empty
// tuple has no definition, so a setter without a value parameter does not compile.
template <class V> struct TSplitLast<std::tuple<V>> {
    using Idx = std::tuple<>;
    using Last = V;
};
// Peels off the head until one type is left. For <int, QString, double> the inner steps give Last
// = double and Idx = <>, then QString and int are put back in front, giving Idx = <int, QString>.
template <class H, class... T>
requires(sizeof...(T) > 0) struct TSplitLast<std::tuple<H, T...>> {
    using Last = typename TSplitLast<std::tuple<T...>>::Last;
    template <class X, class Tup> struct TPrepend;
    template <class X, class... Y> struct TPrepend<X, std::tuple<Y...>> { using type = std::tuple<X, Y...>; };
    using Idx = typename TPrepend<H, typename TSplitLast<std::tuple<T...>>::Idx>::type;
};

template <class C, class S> struct TSetterSig;
// The last parameter is the value and all before it are indexes, so a setter has to take its value
// last. The return type R is ignored.
template <class C, class R, class... A> struct TSetterSig<C, R (C::*)(A...)> {
    using Idx = typename TSplitLast<std::tuple<A...>>::Idx;
    using Val = typename TSplitLast<std::tuple<A...>>::Last;
};
template <class C, class S>
requires requires {
    &S::operator();
}
struct TSetterSig<C, S> {
    using Rest = typename TTail<typename TCallable<S>::Args>::type;
    using Idx = typename TSplitLast<Rest>::Idx;
    using Val = typename TSplitLast<Rest>::Last;
};

template <class... I> TRttiParameters MakeParams(std::tuple<I...>*, const QStringList& names) {
    TRttiParameters r;
    // The comma fold runs from left to right, so n is the position of the current parameter. With
    // names = {"Row"} and two indexes the result is "Row" and "Index2"; surplus names are ignored.
    int n = 0;
    ((r.emplace_back(n < names.size() ? names[n] : QStringLiteral("Index%1").arg(n + 1),
                     TTypeOf<TNative<I>>::Get()),
      ++n),
     ...);
    return r;
}

template <class C, class F, class... I, std::size_t... K>
TValue CallGet(const F& f, const C& c, const TValues& idx, std::tuple<I...>*, std::index_sequence<K...>) {
    using R = decltype(std::invoke(f, c, std::declval<TNative<I>>()...));
    return TTypeOf<TNative<R>>::To(std::invoke(f, c, TTypeOf<TNative<I>>::From(idx[K])...));
}
// V cannot be deduced from the arguments, because v is only a tagged value; the caller has to name
// C, F and V explicitly.
template <class C, class F, class V, class... I, std::size_t... K>
void CallSet(const F& f, C& c, const TValues& idx, const TValue& v, std::tuple<I...>*,
             std::index_sequence<K...>) {
    // std::invoke treats member functions and callables alike, with the object as first argument.
    // Conversions happen while the arguments are formed, so a value that does not fit raises
    // before the setter runs.
    std::invoke(f, c, TTypeOf<TNative<I>>::From(idx[K])..., TTypeOf<TNative<V>>::From(v));
}

// Declared ahead of its definition because the constructor of TClassInfo takes its address.
template <class C> std::pair<void*, const TRttiInstanceType*> SelfOf(void* p);
} // namespace qxrtti_detail

// Builder for one class description. Calls are chained on a temporary and end with Build(); the
// accessors created here hide C behind void*, so every instance pointer they get must point to a
// C.
template <class C, class Base = void> class TClassInfo {
public:
    explicit TClassInfo(const QString& name, std::initializer_list<TAttr> attrs = {}) {
        const TRttiInstanceType* base = nullptr;
        TRttiInstanceType::TCast toBase = nullptr;
        if constexpr (!std::is_void_v<Base>) {
            static_assert(std::is_base_of_v<Base, C>, "Base must be a base class of C");
            // An inherited RttiSelf() would pass a base pointer to TObjRef::Of and report the base
            // class, so a derived object would lose its own properties. The check turns that
            // omission into a compile error.
            if constexpr (std::is_polymorphic_v<Base>)
                static_assert(HasOwnRttiSelf<Base> && HasOwnRttiSelf<C>,
                              "described classes of a polymorphic hierarchy declare RttiSelf()");
            // Builds the base description first if needed, so that it exists before the derived
            // one points to it.
            base = &Base::RttiClass();
            // The void* has to become a C* before it can become a Base*; only then does the
            // compiler apply the offset of the base part. The lambda captures nothing and so
            // converts to the plain function pointer TCast.
            toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<C*>(p)); };
        }
        TRttiInstanceType::TSelf self = nullptr;
        // An inherited RttiSelf() is enough here, and without one the pointer stays null and the
        // object is taken as the class it was given as.
        if constexpr (HasRttiSelf<C>) self = &qxrtti_detail::SelfOf<C>;
        fT = std::make_unique<TRttiInstanceType>(name, base, toBase, attrs, self);
    }

    // Plain property. get: R (C::*)() const, a data member pointer, or a callable (const C&);
    // set: void (C::*)(V), a callable (C&, V) or nullptr. A data member pointer needs no set.
    template <class G, class S = std::nullptr_t>
    TClassInfo& Prop(const QString& name, TMemberVisibility vis, G get, S set = nullptr,
                     std::initializer_list<TAttr> attrs = {}) {
        using V = typename TValueTypeOf<G, S>::type;
        // Both start empty and are filled only for accessors that exist; IsReadable and IsWritable
        // report exactly that.
        TRttiProperty::TGetter g;
        TRttiProperty::TSetter s;
        if constexpr (!std::is_null_pointer_v<G>) {
            // The value type V follows the getter's result: a getter returning const QString&
            // gives V = QString, so the tagged value holds a copy and not a reference into the
            // object.
            g = [get](const void* p) { return TTypeOf<V>::To(std::invoke(get, *static_cast<const C*>(p))); };
        }
        // Invoking a data member pointer on a non-const object yields an lvalue, so the same
        // pointer can be assigned through. This applies only when no setter is given; an explicit
        // setter takes precedence, for example to check the new value.
        if constexpr (std::is_member_object_pointer_v<G> && std::is_null_pointer_v<S>) {
            s = [get](void* p, const TValue& v) {
                std::invoke(get, *static_cast<C*>(p)) = TTypeOf<V>::From(v);
            };
        } else if constexpr (!std::is_null_pointer_v<S>) {
            // The value is converted to V, the getter's type if there is a getter. The setter may
            // declare a different parameter as long as V converts to it implicitly.
            s = [set](void* p, const TValue& v) {
                std::invoke(set, *static_cast<C*>(p), TTypeOf<V>::From(v));
            };
        }
        fT->AddProperty(
            std::make_unique<TRttiProperty>(name, vis, TTypeOf<V>::Get(), std::move(g), std::move(s), attrs));
        return *this;
    }

    // Indexed property: get R (C::*)(I...) const or callable (const C&, I...); set
    // void (C::*)(I..., V) or callable (C&, I..., V); either may be nullptr. indexNames name the
    // index parameters (default "Index1", "Index2", ...).
    template <class G, class S = std::nullptr_t>
    TClassInfo& IdxProp(const QString& name, TMemberVisibility vis, G get, S set = nullptr,
                        const QStringList& indexNames = {}, std::initializer_list<TAttr> attrs = {}) {
        // Separate lists for getter and setter, each left empty when its accessor is missing.
        TRttiParameters gp, sp;
        TRttiIndexedProperty::TGetter g;
        TRttiIndexedProperty::TSetter s;
        const TRttiType* elType = nullptr;
        if constexpr (!std::is_null_pointer_v<G>) {
            using Sig = qxrtti_detail::TGetterSig<C, G>;
            using Idx = typename Sig::Idx;
            // With a getter present its result type defines the element type; the setter's value
            // type is used only for write-only properties.
            elType = TTypeOf<TNative<typename Sig::Ret>>::Get();
            gp = qxrtti_detail::MakeParams(static_cast<Idx*>(nullptr), indexNames);
            g = [get](const void* p, const TValues& idx) {
                // Must come before CallGet, which reads idx[K] without a bounds check. Too many
                // values are refused as well as too few.
                CheckIdx(idx, std::tuple_size_v<Idx>);
                return qxrtti_detail::CallGet<C>(get, *static_cast<const C*>(p), idx,
                                                 static_cast<Idx*>(nullptr),
                                                 std::make_index_sequence<std::tuple_size_v<Idx>>());
            };
        }
        if constexpr (!std::is_null_pointer_v<S>) {
            using Sig = qxrtti_detail::TSetterSig<C, S>;
            using Idx = typename Sig::Idx;
            using V = typename Sig::Val;
            // Still null only if there was no getter, so the setter does not override the type
            // already found.
            if (!elType) elType = TTypeOf<TNative<V>>::Get();
            sp = qxrtti_detail::MakeParams(static_cast<Idx*>(nullptr), indexNames);
            // The value parameter goes last, matching the native setter. MakeParams has handled
            // the indexes only, so a property with one index ends up with "Index1" and "Value", or
            // with the given name in place of "Index1".
            sp.emplace_back(QStringLiteral("Value"), TTypeOf<TNative<V>>::Get());
            s = [set](void* p, const TValues& idx, const TValue& v) {
                CheckIdx(idx, std::tuple_size_v<Idx>);
                qxrtti_detail::CallSet<C, S, V>(set, *static_cast<C*>(p), idx, v, static_cast<Idx*>(nullptr),
                                                std::make_index_sequence<std::tuple_size_v<Idx>>());
            };
        }
        fT->AddIndexedProperty(std::make_unique<TRttiIndexedProperty>(
            name, vis, elType, std::move(gp), std::move(g), std::move(sp), std::move(s), attrs));
        return *this;
    }

    // Property described by hand (types without a native counterpart, tests).
    TClassInfo& Add(std::unique_ptr<TRttiProperty> p) {
        fT->AddProperty(std::move(p));
        return *this;
    }
    TClassInfo& Add(std::unique_ptr<TRttiIndexedProperty> p) {
        fT->AddIndexedProperty(std::move(p));
        return *this;
    }

    // Hands the description over to the context, which links it to typeid(C) and keeps it. The
    // builder is empty from then on and must not be used again.
    const TRttiInstanceType& Build() {
        return *static_cast<const TRttiInstanceType*>(TRttiContext::Adopt(std::move(fT), &typeid(C)));
    }

private:
    static void CheckIdx(const TValues& idx, std::size_t n) {
        if (idx.size() != n) throw EInvalidCast(QStringLiteral("Wrong number of index values"));
    }
    // Finds the value type of a plain property. The two cases are split by constraint, so the
    // setter's signature is examined only when there is no getter; S may then stay nullptr_t for a
    // readable property.
    template <class G, class S> struct TValueTypeOf;
    template <class G, class S>
    requires(!std::is_null_pointer_v<G>) struct TValueTypeOf<G, S> {
        using type = TNative<std::invoke_result_t<G, const C&>>;
    };
    // Write-only property: with nothing to read, the type can only come from the last parameter of
    // the setter.
    template <class G, class S>
    requires(std::is_null_pointer_v<G>) struct TValueTypeOf<G, S> {
        using type = TNative<typename qxrtti_detail::TSetterSig<C, S>::Val>;
    };

    std::unique_ptr<TRttiInstanceType> fT;
};

// ---------------------------------------------------------------------------------------------
template <class C> std::pair<void*, const TRttiInstanceType*> qxrtti_detail::SelfOf(void* p) {
    // p has to point to the C part of the object. If RttiSelf() is virtual the call reaches the
    // override of the actual class, whose TObjRef carries both the adjusted pointer and the
    // matching description.
    const TObjRef r = static_cast<const C*>(p)->RttiSelf();
    return {r.Ptr, r.Cls};
}

// ---------------------------------------------------------------------------------------------
// Exceptions

class EQxRtti : public Exception {
public:
    using Exception::Exception;
};
// The specific errors share the base EQxRtti, so one handler can catch them together. Failed value
// conversions and a wrong index count are not among them: CheckIdx raises EInvalidCast.
class EQxRtti_IdxProp_NoIndexType : public EQxRtti {
public:
    EQxRtti_IdxProp_NoIndexType(const QString& PropName, const QString& ParName);
};
class EQxRtti_IdxProp_InvalidIndexType : public EQxRtti {
public:
    EQxRtti_IdxProp_InvalidIndexType(const QString& PropName, const QString& ParName);
};
class EQxRtti_IdxProp_NoIndexes : public EQxRtti {
public:
    explicit EQxRtti_IdxProp_NoIndexes(const QString& Name);
};
class EQxRtti_IdxProp_InvalidOp : public EQxRtti {
public:
    explicit EQxRtti_IdxProp_InvalidOp(const QString& Name);
};
class EQxRtti_Array_UnknownElType : public EQxRtti {
public:
    explicit EQxRtti_Array_UnknownElType(const QString& Name);
};
class EQxRtti_TypeNotFound : public EQxRtti {
public:
    explicit EQxRtti_TypeNotFound(const QString& TypeName);
};
class EQxRtti_NoTypeInfo : public EQxRtti {
public:
    explicit EQxRtti_NoTypeInfo(const QString& TypeName);
};

// ---------------------------------------------------------------------------------------------
// The helper over one object

using TPropertyDo = std::function<void(const TRttiMember& RttiProp)>;
using TPropertyElementDo = std::function<bool(const TRttiIndexedProperty& Prop, const TValues& Idx)>;

// Binds one object to its description for reading and writing by property. It holds plain pointers
// only, so the object must outlive the helper.
class TQxRtti {
public:
    explicit TQxRtti(TObjRef Obj); // the description used is that of the object's actual class
    template <class C>
    requires HasRttiClass<C>
    explicit TQxRtti(const C* Obj) : TQxRtti(TObjRef::Of(Obj)) {}
    virtual ~TQxRtti();
    TQxRtti(const TQxRtti&) = delete;
    TQxRtti& operator=(const TQxRtti&) = delete;

    void ForEachStorePropertyDo(const TPropertyDo& P) const;
    static void ForEachStorePropertyDo(const TRttiInstanceType* T, const TPropertyDo& P);
    static void ForEachPropertyElementDo(const TRttiIndexedProperty& Prop, const TPropertyElementDo& P);

    // Returns the first marker that is an AC or derives from it, in the order of declaration, or
    // null. The pointer belongs to the description. Base classes are not searched, in line with
    // the rule that markers are not inherited.
    template <class AC> static const AC* GetAttribute(const TRttiObject& RttiObj) {
        for (const auto& a : RttiObj.GetAttributes())
            if (auto p = dynamic_cast<const AC*>(a.get())) return p;
        return nullptr;
    }
    template <class AC> static bool AttrExists(const TRttiObject& RttiObj) {
        return GetAttribute<AC>(RttiObj) != nullptr;
    }
    template <class AC>
    static void ForEachAttributeDo(const TRttiObject& RttiObj, const std::function<bool(const AC&)>& P) {
        // An empty std::function would throw when called, so it counts as nothing to do. Otherwise
        // the callback sees the matching markers in order and stops the walk by returning true.
        if (!P) return;
        for (const auto& a : RttiObj.GetAttributes())
            if (auto p = dynamic_cast<const AC*>(a.get()))
                if (P(*p)) return;
    }

    TValue GetValue(const TRttiProperty& RttiProp) const;
    TValue GetValue(const TRttiIndexedProperty& RttiIdxProp, const TValues& Idx) const;
    TValue GetValue(const QString& PropName) const;
    void SetValue(const TRttiProperty& RttiProp, const TValue& V) const;
    void SetValue(const TRttiIndexedProperty& RttiIdxProp, const TValues& Idx, const TValue& V) const;
    void SetValue(const QString& PropName, const TValue& V) const;

    static void AssertKnownArrElType(const QString& Name, const TRttiType* pTI);
    static const TRttiType* FindType(const QString& TypeName);
    static const TRttiType* GetType(const std::type_info& pTypeInfo);
    // Needs no registry lookup, as the type is known at compile time. It also creates the
    // description on first use, whereas a lookup by name can only find what is already registered.
    template <class T> static const TRttiType* GetType() { return TTypeOf<TNative<T>>::Get(); }

    TRttiContext& Context() const { return *fRtti; }
    void* Object() const { return fO; }
    const TRttiInstanceType* ObjectType() const { return fOT; }

private:
    // Members expect the object as seen by their declaring class, whereas fO belongs to fOT. For
    // an inherited member the two addresses can differ, so fO cannot simply be passed on.
    void* InstanceFor(const TRttiMember& m) const;
    std::unique_ptr<TRttiContext> fRtti;
    // Always to be read together with fOT: the address is only meaningful as an object of that
    // described class.
    void* fO;
    const TRttiInstanceType* fOT;
};
