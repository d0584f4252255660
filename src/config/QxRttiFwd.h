// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What users of the configuration store see of the reflection: type kinds, the set type and
// the object reference. QxRtti.h holds the descriptions themselves.

#include <QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>

class TValue;
class TRttiType;
class TRttiSetType;
class TRttiMember;
class TRttiIndexedProperty;
class TRttiInstanceType;
class TQxRtti;

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure,
    tkMRecord
};
QString TypeKindName(TTypeKind k); // "tkMethod"
bool IsStringKind(TTypeKind k);

template <class T>
concept HasRttiClass = requires {
    { T::RttiClass() } -> std::same_as<const TRttiInstanceType&>;
};

// A set of enumeration members (Delphi-like "set of E"), up to 64 members.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> l) {
        for (E e : l)
            Include(e);
    }
    static constexpr TSet FromBits(uint64_t b) {
        TSet s;
        s.fBits = b;
        return s;
    }
    constexpr uint64_t Bits() const { return fBits; }
    constexpr void Include(E e) { fBits |= uint64_t{1} << static_cast<unsigned>(e); }
    constexpr void Exclude(E e) { fBits &= ~(uint64_t{1} << static_cast<unsigned>(e)); }
    constexpr bool Contains(E e) const { return (fBits >> static_cast<unsigned>(e)) & 1u; }
    constexpr bool IsEmpty() const { return fBits == 0; }
    constexpr bool operator==(const TSet&) const = default;

private:
    uint64_t fBits = 0;
};

// ---------------------------------------------------------------------------------------------
// A reference to an object together with the description of the class it is seen as.

struct TObjRef {
    void* Ptr = nullptr;
    const TRttiInstanceType* Cls = nullptr;
    template <class C>
    requires HasRttiClass<C>
    static TObjRef Of(const C* obj) { return {const_cast<C*>(obj), &C::RttiClass()}; }
    static TObjRef Of(const TValue& v); // tkClass value
};
