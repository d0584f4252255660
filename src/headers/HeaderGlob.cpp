// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeaderGlob.h"

#include "config/QxRtti.h"

#include <QObject>

// Holds the program's header settings and describes them as named properties, and leads from a
// tree node to its control or to its port's full name. The settings are initialised at compile
// time, so initialisers in other sources can already read them.
constinit THdrCfg HdrCfg;

THdrControl* HdrControlOf(const THdrNode* N) {
    // QObject and THdrControl are unrelated bases, so it takes a dynamic_cast to cross between
    // them; a null C gives null.
    return N ? dynamic_cast<THdrControl*>(N->Data.C) : nullptr;
}

QString PortName(const THdrNode* N) {
    if (!N || N->Data.Chn.NumChn != 1) return QString();
    // A label stands for its group's channel; a collapsed client of one port for that port.
    if (!N->HasSubs()) N = N->Parent();
    // Steps down through groups that are an only child and stops at the one holding the labels,
    // whose Hint names the port.
    while (N && N->Subs().size() == 1 && N->FirstSub()->HasSubs())
        N = N->FirstSub();
    return N && N->Data.Chn.NumChn == 1 ? N->Data.Hint : QString();
}

const TRttiInstanceType& THdrCfg::RttiClass() {
    static const TRttiInstanceType& t =
        TClassInfo<THdrCfg>(QStringLiteral("THdrCfg"), {StoreAttribute(), VisibilityAttribute({mvPublic})})
            .Prop(QStringLiteral("Padding"), mvPublic, &THdrCfg::Padding, &THdrCfg::SetPadding)
            .Prop(QStringLiteral("TopLeftOfs"), mvPublic, &THdrCfg::TopLeftOfs, &THdrCfg::SetTopLeftOfs)
            .Prop(QStringLiteral("RightBottomOfs"), mvPublic, &THdrCfg::RightBottomOfs,
                  &THdrCfg::SetRightBottomOfs)
            .Prop(QStringLiteral("ChnLbWidth"), mvPublic, &THdrCfg::ChnLbWidth, &THdrCfg::SetChnLbWidth)
            .Prop(QStringLiteral("ChnLbHeight"), mvPublic, &THdrCfg::ChnLbHeight, &THdrCfg::SetChnLbHeight)
            .Prop(QStringLiteral("ExpBtnSize"), mvPublic, &THdrCfg::ExpBtnSize, &THdrCfg::SetExpBtnSize)
            .Prop(QStringLiteral("MinGrpWidth"), mvPublic, &THdrCfg::MinGrpWidth, &THdrCfg::SetMinGrpWidth)
            .Prop(QStringLiteral("MinGrpHeight"), mvPublic, &THdrCfg::MinGrpHeight, &THdrCfg::SetMinGrpHeight)
            .Build();
    return t;
}
