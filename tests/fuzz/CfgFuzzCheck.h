// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What any bytes given as a settings file must satisfy: they load, every listed section and
// key is found again, typed reads convert without undefined behaviour or runaway allocation,
// and the written form reads back to itself. Shared by the fuzz target and the regression test
// that replays the inputs which once broke it.

#include "config/CfgHdl.h"
#include "config/QxRtti.h"

namespace cfg_fuzz {

enum TFz { fzA, fzB, fzC };
inline const TRttiEnumerationType& RttiEnum(TFz*) {
    return MakeEnumType<TFz>("TFz", {"fzA", "fzB", "fzC"});
}

inline const int gOwner = 0;

// nullptr when every invariant holds, else the one that broke.
inline const char* CheckSettingsBytes(const QByteArray& bytes) {
    TConfig cfg(QStringLiteral("/nonexistent/fuzz.cfg"), QString(), &gOwner, true);
    TIniDocument& doc = cfg.Document();
    doc.LoadFromBytes(bytes);

    const QStringList sections = doc.Sections();
    for (qsizetype s = 0; s < sections.size() && s < 64; ++s) {
        const QString& name = sections[s];
        if (!doc.SectionExists(name)) return "a listed section exists";
        if (!doc.SectionPrefixExists(name.left(name.size() / 2))) return "a section's prefix is found";
        cfg.PushPath(&gOwner);
        cfg.ChangePath(name, &gOwner);
        const QStringList lines = doc.SectionLines(name);
        for (qsizetype l = 0; l < lines.size() && l < 64; ++l) {
            const qsizetype eq = lines[l].indexOf(QLatin1Char('='));
            const QString key = eq >= 0 ? lines[l].left(eq) : lines[l];
            if (!doc.ValueExists(name, key)) return "every line's key exists";
            (void)cfg.ReadInteger(key, 0);
            (void)cfg.ReadInt64(key, 0);
            (void)cfg.ReadFloat(key, 0);
            (void)cfg.ReadBool(key, false);
            try {
                (void)cfg.ReadCharCode(key, 0);
            } catch (const EConvertError&) {
            }
            try {
                (void)cfg.ReadColor(key, 0);
            } catch (const EConvertError&) {
            }
            TValue v;
            try {
                cfg.ReadEnum(key, TTypeOf<TFz>::Get(), v);
            } catch (const Exception&) {
            }
            try {
                cfg.ReadValue(key, TTypeOf<TSet<TFz>>::Get(), v);
            } catch (const EPropertyConvertError&) {
            }
        }
        TValue arr;
        try {
            cfg.ReadValue(QStringLiteral("A"), TTypeOf<std::vector<std::vector<int32_t>>>::Get(), arr);
        } catch (const Exception&) {
        }
        cfg.PopPath(&gOwner);
    }

    const QByteArray once = doc.SaveToBytes();
    TIniDocument again;
    again.LoadFromBytes(once);
    if (again.Sections() != sections) return "sections survive a round trip";
    const QByteArray twice = again.SaveToBytes();
    TIniDocument third;
    third.LoadFromBytes(twice);
    if (third.SaveToBytes() != twice) return "the written form is stable";
    return nullptr;
}

} // namespace cfg_fuzz
