// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/QxRtti.h"

#include <gtest/gtest.h>

namespace {

// Runs the TQxRtti helpers against small classes that describe themselves through a static
// RttiClass(), whose builder chain gives each property a name, a visibility and optional
// attributes. Those markers, together with the order of the chain, decide which names the store
// walk reports, so moving or re-marking a property changes the expected lists. StoredNames and
// Walk turn the callback walks into plain lists for comparison. The remaining tests cover access
// through an object, attribute and type look-up with its exact error texts, and conversion of
// tagged values.
enum TTri { trA, trB, trC };
// The pointer is unnamed and unused; it only lets overload resolution pick the description by enum
// type. The names follow the enumerators' order, from trA = 0 to trC = 2.
const TRttiEnumerationType& RttiEnum(TTri*) {
    return MakeEnumType<TTri>("TTri", {"trA", "trB", "trC"});
}

// Has the store marker but no visibility marker, so a store walk that reaches it reports the
// public B1 and leaves out the published B2.
class TRBase {
public:
    virtual ~TRBase() = default;
    int32_t B1 = 1, B2 = 2;
    // Each class overrides this with the same text, because the static type of this differs in
    // each. A derived class without its own override would hand over a TRBase pointer.
    virtual TObjRef RttiSelf() const { return TObjRef::Of(this); }
    static const TRttiInstanceType& RttiClass() {
        // The chain runs once, on the first call. Later calls return the same object, which is why
        // the tests may compare descriptions by address.
        static const TRttiInstanceType& t = TClassInfo<TRBase>("TRBase", {StoreAttribute()})
                                                .Prop("B1", mvPublic, &TRBase::B1)
                                                .Prop("B2", mvPublished, &TRBase::B2)
                                                .Build();
        return t;
    }
};

// Published only, own class only.
class TRPublished : public TRBase {
public:
    int32_t Pub = 0, Pb1 = 0, Pb2 = 0;
    int32_t Item(int32_t i) const { return i; }
    TObjRef RttiSelf() const override { return TObjRef::Of(this); }
    static const TRttiInstanceType& RttiClass() {
        // Items is registered between Pb2 and Pb1 on purpose: the expected order Pb2, Pb1, Items
        // shows that indexed properties come after plain ones. Pub falls out through its
        // visibility, and BaseAttribute keeps B1 out.
        static const TRttiInstanceType& t =
            TClassInfo<TRPublished, TRBase>(
                "TRPublished", {StoreAttribute(), BaseAttribute(), VisibilityAttribute({mvPublished})})
                .Prop("Pb2", mvPublished, &TRPublished::Pb2)
                .Prop("Pub", mvPublic, &TRPublished::Pub)
                .IdxProp("Items", mvPublished, &TRPublished::Item)
                .Prop("Pb1", mvPublished, &TRPublished::Pb1)
                .Build();
        return t;
    }
};

// Store marker alone: public properties, unless marked NoStore.
class TRPublic : public TRBase {
public:
    int32_t Pub = 0, Pbl = 0, Skip = 0;
    TObjRef RttiSelf() const override { return TObjRef::Of(this); }
    static const TRttiInstanceType& RttiClass() {
        static const TRttiInstanceType& t =
            TClassInfo<TRPublic, TRBase>("TRPublic", {StoreAttribute()})
                .Prop("Pub", mvPublic, &TRPublic::Pub)
                .Prop("Pbl", mvPublished, &TRPublic::Pbl)
                .Prop("Skip", mvPublic, &TRPublic::Skip, nullptr, {NoStoreAttribute()})
                .Build();
        return t;
    }
};

// No class markers: only what carries StoreAttribute itself and is public.
class TRUnmarked : public TRBase {
public:
    int32_t A = 0, B = 0, C = 0;
    TObjRef RttiSelf() const override { return TObjRef::Of(this); }
    static const TRttiInstanceType& RttiClass() {
        // Each property tests one condition: A has marker and visibility and is stored, B has the
        // marker but is private, C is public but has no marker.
        static const TRttiInstanceType& t =
            TClassInfo<TRUnmarked, TRBase>("TRUnmarked")
                .Prop("A", mvPublic, &TRUnmarked::A, nullptr, {StoreAttribute()})
                .Prop("B", mvPrivate, &TRUnmarked::B, nullptr, {StoreAttribute()})
                .Prop("C", mvPublic, &TRUnmarked::C)
                .Build();
        return t;
    }
};

// Keeps the order of the callbacks. A null description gives an empty list, since the walk then
// reports nothing.
std::vector<QString> StoredNames(const TRttiInstanceType* t) {
    std::vector<QString> names;
    TQxRtti::ForEachStorePropertyDo(t, [&](const TRttiMember& m) { names.push_back(m.Name()); });
    return names;
}

// Only the index lists matter here; the walk's callback decides what counts as found, so the
// getters can return a constant.
class TRIndexed {
public:
    int32_t ByEnum(TTri) const { return 0; }
    int32_t Matrix(int32_t, int32_t) const { return 0; }
    int32_t ByText(QString) const { return 0; }
    // Takes the index first and the value last. With no getter registered, the walk has to derive
    // its indexes from these parameters without counting the value.
    void SetOnly(TTri, int32_t) {}
    static const TRttiInstanceType& RttiClass() {
        // The last three entries are added by hand because no member function could yield them: a
        // getter without indexes, an index with a null type, and a property with neither getter
        // nor setter.
        static const TRttiInstanceType& t =
            TClassInfo<TRIndexed>("TRIndexed")
                .IdxProp("ByEnum", mvPublic, &TRIndexed::ByEnum)
                .IdxProp("Matrix", mvPublic, &TRIndexed::Matrix, nullptr, {"Row", "Col"})
                .IdxProp("ByText", mvPublic, &TRIndexed::ByText, nullptr, {"Key"})
                .IdxProp("SetOnly", mvPublic, nullptr, &TRIndexed::SetOnly)
                .Add(std::make_unique<TRttiIndexedProperty>(
                    "NoIdx", mvPublic, TTypeOf<int32_t>::Get(), TRttiParameters{},
                    [](const void*, const TValues&) { return TValue(); }, TRttiParameters{}, nullptr))
                .Add(std::make_unique<TRttiIndexedProperty>(
                    "Untyped", mvPublic, TTypeOf<int32_t>::Get(), TRttiParameters{{"I", nullptr}},
                    [](const void*, const TValues&) { return TValue(); }, TRttiParameters{}, nullptr))
                .Add(std::make_unique<TRttiIndexedProperty>("Neither", mvPublic, TTypeOf<int32_t>::Get(),
                                                            TRttiParameters{}, nullptr, TRttiParameters{},
                                                            nullptr))
                .Build();
        return t;
    }
};

// Returns every index the walk tried, including the misses that ended a row. The name must be one
// registered in TRIndexed, as the pointer is dereferenced unchecked.
std::vector<std::vector<int64_t>> Walk(const char* prop,
                                       const std::function<bool(const std::vector<int64_t>&)>& found) {
    std::vector<std::vector<int64_t>> visited;
    const auto* p = TRIndexed::RttiClass().GetIndexedProperty(prop);
    TQxRtti::ForEachPropertyElementDo(*p, [&](const TRttiIndexedProperty&, const TValues& idx) {
        std::vector<int64_t> v;
        for (const auto& i : idx)
            v.push_back(i.AsOrdinal());
        // Recorded before found is asked, so a miss shows up in the result too.
        visited.push_back(v);
        // The limit of 100 keeps an always-true callback from running through the whole int32_t
        // range of Matrix.
        return visited.size() < 100 && found(v);
    });
    return visited;
}

} // namespace

TEST(QxRtti, StoredPropertiesFollowMarkersAndVisibility) {
    using V = std::vector<QString>;
    EXPECT_EQ(StoredNames(&TRPublished::RttiClass()), (V{"Pb2", "Pb1", "Items"}))
        << "published only, declared order, indexed after plain, base stops the walk";
    EXPECT_EQ(StoredNames(&TRPublic::RttiClass()), (V{"Pub", "B1"}))
        << "public only; the base by its own markers";
    // Lacking a class marker does not stop the walk: it goes on to TRBase, which adds B1 by its
    // own marker.
    EXPECT_EQ(StoredNames(&TRUnmarked::RttiClass()), (V{"A", "B1"}));
    EXPECT_EQ(StoredNames(nullptr), V{});
    EXPECT_NO_THROW(TQxRtti::ForEachStorePropertyDo(&TRPublic::RttiClass(), nullptr));
}

TEST(QxRtti, ObjectsAreDescribedByTheirActualClass) {
    TRPublic obj;
    obj.Pub = 5;
    obj.B1 = 6;
    // The static type is only TRBase, so the derived description can be found only through the
    // virtual RttiSelf().
    const TRBase* asBase = &obj;
    TQxRtti r(asBase);
    EXPECT_EQ(r.ObjectType(), &TRPublic::RttiClass());
    std::vector<QString> names;
    r.ForEachStorePropertyDo([&](const TRttiMember& m) { names.push_back(m.Name()); });
    EXPECT_EQ(names, (std::vector<QString>{"Pub", "B1"}));
    EXPECT_EQ(r.GetValue("pub").AsOrdinal(), 5) << "names found without case";
    EXPECT_EQ(r.GetValue("B1").AsOrdinal(), 6) << "base class property through the derived description";
    // B2 is never reported by the store walk, yet it can be set by name: the markers limit the
    // walk, not the access.
    r.SetValue("B2", TValue::From<int32_t>(9));
    EXPECT_EQ(obj.B2, 9);
    // An unknown name reads as an empty value, and writing to it is silently ignored.
    EXPECT_TRUE(r.GetValue("Missing").IsEmpty());
    EXPECT_NO_THROW(r.SetValue("Missing", TValue::From<int32_t>(1)));
}

TEST(QxRtti, IndexWalkRunsEachRowUntilItsFirstMiss) {
    using W = std::vector<std::vector<int64_t>>;
    EXPECT_EQ(Walk("ByEnum", [](const auto&) { return true; }), (W{{0}, {1}, {2}}))
        << "ends at the type's maximum";
    // Index 0 is found and 1 is not; 1 is still listed because it was tried, and 2 is never
    // reached.
    EXPECT_EQ(Walk("ByEnum", [](const auto& v) { return v[0] < 1; }), (W{{0}, {1}}));
    EXPECT_EQ(Walk("SetOnly", [](const auto&) { return true; }), (W{{0}, {1}, {2}}))
        << "indexes from the setter";
    // Row 0 finds columns 0 and 1 and misses at 2; row 1 finds 0 and misses at 1; row 2 misses at
    // its first column, which ends the whole walk.
    const W stored{{0, 0}, {0, 1}, {1, 0}};
    EXPECT_EQ(Walk("Matrix",
                   [&](const auto& v) { return std::find(stored.begin(), stored.end(), v) != stored.end(); }),
              (W{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}}));
    EXPECT_EQ(Walk("Matrix", [](const auto&) { return false; }), (W{{0, 0}}));
    // Row 0 runs until column 3 misses, then {1, 0} misses at once and ends the walk.
    EXPECT_EQ(Walk("Matrix", [](const auto& v) { return v[0] == 0 && v[1] < 3; }),
              (W{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}));
    EXPECT_NO_THROW(
        TQxRtti::ForEachPropertyElementDo(*TRIndexed::RttiClass().GetIndexedProperty("Matrix"), nullptr));
}

TEST(QxRtti, IndexWalkRefusesUnsuitableProperties) {
    const struct {
        const char* prop;
        const char* message;
    } cases[] = {
        {"NoIdx", "TQxRtti.ForEachPropertyElementDo: ERROR. Property \"NoIdx\" has no indexes?"},
        {"ByText", "TQxRtti.ForEachPropertyElementDo: ERROR. Non-Ordinal Types are not supported as index "
                   "for Property \"ByText\", "
                   "Index \"Key\""},
        {"Untyped", "TQxRtti.ForEachPropertyElementDo: ERROR. No Type found for Property \"Untyped\", Index "
                    "\"I\". Do not use const "
                    "or var for indexes."},
        {"Neither", "TQxRtti.ForEachPropertyElementDo: ERROR. Invalid Operation on Property \"Neither\""},
    };
    // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining cases still run.
    for (const auto& c : cases) {
        try {
            TQxRtti::ForEachPropertyElementDo(
                *TRIndexed::RttiClass().GetIndexedProperty(c.prop),
                [](const TRttiIndexedProperty&, const TValues&) { return false; });
            ADD_FAILURE() << c.prop;
        } catch (const EQxRtti& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(QxRtti, AttributesAndTypeLookUp) {
    class TSpecialStore : public StoreAttribute {};
    TRttiInstanceType t("TLocal", nullptr, nullptr,
                        {VisibilityAttribute({mvPrivate}), TSpecialStore(), StoreAttribute()});
    EXPECT_TRUE(TQxRtti::AttrExists<StoreAttribute>(t));
    EXPECT_FALSE(TQxRtti::AttrExists<BaseAttribute>(t));
    // The cast succeeds only if the attribute kept its derived type when it was stored.
    EXPECT_NE(dynamic_cast<const TSpecialStore*>(TQxRtti::GetAttribute<StoreAttribute>(t)), nullptr)
        << "first in order, derived counts";
    EXPECT_TRUE(TQxRtti::GetAttribute<VisibilityAttribute>(t)->Vis.Contains(mvPrivate));
    int calls = 0;
    // Here true stops the walk, the opposite of ForEachPropertyElementDo, where true asks for the
    // next element.
    TQxRtti::ForEachAttributeDo<StoreAttribute>(t, [&](const StoreAttribute&) { return ++calls == 1; });
    EXPECT_EQ(calls, 1) << "stops after the first true";
    calls = 0;
    // Asking for the common base class matches all three attributes.
    TQxRtti::ForEachAttributeDo<TCustomAttribute>(t, [&](const TCustomAttribute&) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 3);

    // The result is dropped; the call makes sure the description has been built, so the look-up by
    // name does not depend on an earlier test having run.
    TRPublic::RttiClass();
    EXPECT_EQ(TQxRtti::FindType("trpublic"), &TRPublic::RttiClass());
    EXPECT_EQ(TQxRtti::GetType(typeid(TTri)), TTypeOf<TTri>::Get());
    EXPECT_EQ(TQxRtti::GetType<std::vector<int32_t>>()->TypeKind(), tkDynArray);
    struct TUndescribed {};
    try {
        TQxRtti::FindType("TNoSuchType");
        FAIL();
    } catch (const EQxRtti_TypeNotFound& e) {
        EXPECT_EQ(e.Message(), "TQxRtti.FindType: ERROR. Unknown Type \"TNoSuchType\"");
    }
    try {
        TQxRtti::GetType(typeid(TUndescribed));
        FAIL();
    } catch (const EQxRtti_NoTypeInfo& e) {
        // Only the start and the type's name are compared, because the text of a typeid name
        // differs between compilers.
        EXPECT_TRUE(e.Message().startsWith("TQxRtti.GetType: ERROR. Typeinformation not found for \""))
            << e.what();
        EXPECT_TRUE(e.Message().contains("TUndescribed")) << e.what();
    }

    TRttiDynamicArrayType unknownEl("TArray<?>", nullptr);
    try {
        TQxRtti::AssertKnownArrElType("Arr", &unknownEl);
        FAIL();
    } catch (const EQxRtti_Array_UnknownElType& e) {
        EXPECT_EQ(e.Message(), "TQxRtti.AssertknownArrElType: ERROR. Unknown Element Type of array \"Arr\". "
                               "To be safe, use named types "
                               "as array elements.");
    }
    EXPECT_NO_THROW(TQxRtti::AssertKnownArrElType("Arr", TTypeOf<std::vector<int32_t>>::Get()));
    // A type that is not an array passes the check as well.
    EXPECT_NO_THROW(TQxRtti::AssertKnownArrElType("I", TTypeOf<int32_t>::Get()));
}

TEST(QxRtti, TaggedValuesConvertToTheExactType) {
    EXPECT_TRUE(TValue().IsEmpty());
    // Empty arrays and null pointers count as empty, whereas an empty string and a zero are
    // values.
    EXPECT_TRUE(TValue::From(std::vector<int32_t>{}).IsEmpty());
    EXPECT_TRUE(TValue::From(static_cast<TRBase*>(nullptr)).IsEmpty());
    EXPECT_FALSE(TValue::From(QString()).IsEmpty());
    EXPECT_FALSE(TValue::From(0).IsEmpty());

    // Only the low byte is kept: 300 - 256 = 44.
    EXPECT_EQ(TValue::From<int32_t>(300).AsType<uint8_t>(), 44) << "narrowed like an assignment";
    EXPECT_EQ(TValue::From<int32_t>(-1).AsType<uint32_t>(), 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(TValue::From<int32_t>(3).AsType<double>(), 3.0);
    EXPECT_EQ(TValue::From(QString("x")).AsType<QChar>(), QChar('x'));
    EXPECT_THROW(TValue::From(QString("xy")).AsType<QChar>(), EInvalidCast);
    EXPECT_THROW(TValue::From(QString("1")).AsType<int32_t>(), EInvalidCast);
    // Enumerations and bool do not convert into each other, in either direction, although integers
    // of different width and sign do.
    EXPECT_THROW(TValue::From(trB).AsType<bool>(), EInvalidCast);
    EXPECT_EQ(TValue::From(trC).AsType<TTri>(), trC);
    EXPECT_THROW(TValue::From(true).AsType<TTri>(), EInvalidCast);
    EXPECT_EQ((TValue::From(std::vector<std::vector<int32_t>>{{1}, {2, 3}})
                   .AsType<std::vector<std::vector<int32_t>>>()),
              (std::vector<std::vector<int32_t>>{{1}, {2, 3}}));
    EXPECT_EQ(TypeKindName(tkMethod), "tkMethod");
    EXPECT_EQ(TypeKindName(tkMRecord), "tkMRecord");
}
