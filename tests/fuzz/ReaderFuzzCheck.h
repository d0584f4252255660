// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What any bytes given as a layout, routing or view file must satisfy: they are read, or
// refused with the reader's own error, in bounded time and memory and without undefined
// behaviour, and what they leave behind is consistent (node lists, cell table, slot table and
// device agree). Shared by the fuzz targets and the regression tests that replay the inputs
// which once broke them. Needs a QApplication (offscreen is enough).

#include "config/CfgHdl.h"
#include "device/RtgIfc.h"
#include "headers/HeaderLayouters.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <memory>

namespace reader_fuzz {

inline const int gOwner = 0;

class ENoSection : public Exception {
public:
    using Exception::Exception;
};

inline std::unique_ptr<TConfig> StoreOver(const QByteArray& Bytes, const QString& Root) {
    auto cfg = std::make_unique<TConfig>(QStringLiteral("/nonexistent/fuzz.cfg"), Root, &gOwner, true);
    cfg->Document().LoadFromBytes(Bytes);
    return cfg;
}

// The two headers, the router and the matrix of one layout, placed and painted the way the
// main window shows them at the first start.
class TLayoutRig {
public:
    // Reads the header settings, builds both headers and loads their view state; the readers'
    // errors propagate.
    TLayoutRig(TConfig& Layout, TConfig& View) {
        Window.resize(900, 600);
        Layout.ReadProperties(QStringLiteral("Headers"), &HdrCfg);
        QString dim;
        {
            TCfgPathLevel level(Layout, &gOwner, QStringLiteral("Sources"));
            dim = Layout.ReadString(QStringLiteral("Dimension"), QString()).trimmed().toLower();
        }
        const bool srcH = dim != QLatin1String("vertical");
        const QString secH = srcH ? QStringLiteral("Sources") : QStringLiteral("Destinations");
        const QString secV = srcH ? QStringLiteral("Destinations") : QStringLiteral("Sources");
        HdrH = Build(THorizontalLayout::Instance(), secH, Layout, View);
        HdrV = Build(TVerticalLayout::Instance(), secV, Layout, View);
        Dest = srcH ? HdrV : HdrH;
    }
    ~TLayoutRig() { HdrCfg = THdrCfg(); }

    // Router and matrix over the headers; nothing here may fail.
    void Open() {
        Ifc = CreateRtgIfc(QStringLiteral("1: Tarvo"), 1);
        Ifc->Init(nullptr, nullptr, nullptr);
        Rtr = std::make_unique<TRouter>();
        Rtr->SetLastRoutingFiles(QString(), QString());
        uint16_t cfgN = 0, hwN = 0;
        Rtr->Init(Ifc.get(), Dest->Node()->FirstSub(), cfgN, hwN);
        M = new TMatrix(&Window);
        M->setGeometry(std::min(HdrV->width(), 400), std::min(HdrH->height(), 300), 480, 280);
        M->Init(HdrH, HdrV, Rtr.get());
        M->ReInit(0, 0);
        // What the event loop does right after opening; with events left queued, freeing
        // thousands of controls would search the queue once for each.
        QCoreApplication::sendPostedEvents();
    }

    // nullptr when the matrix agrees with its headers and paints, else what broke.
    const char* Check() {
        for (TDimension d : {dimH, dimV}) {
            const TBaseHeader* hdr = d == dimH ? HdrH : HdrV;
            const auto& L = M->Nodes(d).L;
            int32_t visible = 0;
            for (const THdrNode* n = hdr->Node()->FirstVisible(); n; n = n->NextVisible())
                ++visible;
            if (visible != static_cast<int32_t>(L.size())) return "one node info per visible node";
            // Padding apart, visible nodes follow each other without overlapping.
            if (HdrCfg.Padding() >= 0 && HdrCfg.ChnLbHeight() > 0)
                for (size_t i = 1; i < L.size(); ++i)
                    if (L[i]->Pos + 0.01f < L[i - 1]->Pos + L[i - 1]->Size)
                        return "visible nodes keep their order";
        }
        if (M->Dots().Rows() != static_cast<int32_t>(M->Nodes(M->DimRD()).L.size()) ||
            M->Dots().Cols() != static_cast<int32_t>(M->Nodes(M->DimRS()).L.size()))
            return "one cell per pair of visible nodes";
        QImage img(M->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        M->EvPainting(p, QRectF(M->rect()));
        // A sweep over the matrix, so the stripes and the hit test see every edge.
        for (float x = -5; x < 500; x += 37)
            M->TrackMouse(Qt::NoModifier, x, x * 0.6f);
        M->EvPainting(p, QRectF(M->rect()));
        return nullptr;
    }

    QWidget Window;
    TBaseHeader* HdrH = nullptr;
    TBaseHeader* HdrV = nullptr;
    TBaseHeader* Dest = nullptr;
    std::unique_ptr<TRtgIfc> Ifc;
    std::unique_ptr<TRouter> Rtr;
    TMatrix* M = nullptr;

private:
    TBaseHeader* Build(CLayouter L, const QString& Section, TConfig& Layout, TConfig& View) {
        auto* box = new QScrollArea(&Window);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* hdr = new TBaseHeader(box, L, box);
        box->setWidget(hdr);
        TCfgPathLevel layoutLevel(Layout, &gOwner);
        TCfgPathLevel viewLevel(View, &gOwner);
        if (!Layout.ChangePath(Section, &gOwner))
            throw ENoSection(QStringLiteral("Matrix::Load: %1 Configuration not found").arg(Section));
        hdr->Init(Layout);
        View.ChangePath(Section, &gOwner);
        hdr->Load(View, true);
        return hdr;
    }
};

// A layout with nested groups on both edges, for the routing and view readers.
inline QByteArray SmallLayout() {
    return "[Matrix\\Sources]\r\nDimension=horizontal\r\n"
           "[Matrix\\Sources\\0]\r\nName=In\r\nChns=1-8\r\nChnId=0\r\n"
           "[Matrix\\Sources\\0\\0]\r\nChns=1-4\r\n[Matrix\\Sources\\0\\1]\r\nChns=5-8\r\n"
           "[Matrix\\Sources\\0\\1\\0]\r\nChns=5-6\r\n[Matrix\\Sources\\0\\1\\1]\r\nChns=7-8\r\n"
           "[Matrix\\Sources\\1]\r\nName=Mic\r\nChns=1-2\r\nChnId=1598\r\n"
           "[Matrix\\Destinations]\r\n"
           "[Matrix\\Destinations\\0]\r\nName=Out\r\nChns=1-6\r\nChnId=0\r\n"
           "[Matrix\\Destinations\\0\\0]\r\nChns=1-2\r\n[Matrix\\Destinations\\0\\1]\r\nChns=3-6\r\n"
           "[Matrix\\Destinations\\1]\r\nChns=1\r\nChnId=1599\r\n"
           "[Matrix\\Destinations\\2]\r\nChns=1-4\r\nChnId=7\r\n";
}

// Layout bytes: opened with an empty view file (the first groups expanded), or refused.
inline const char* CheckLayoutBytes(const QByteArray& Bytes) {
    auto layout = StoreOver(Bytes, QStringLiteral("Matrix"));
    auto view = StoreOver(QByteArray(), QStringLiteral("Matrix"));
    struct TResetSettings {
        ~TResetSettings() { HdrCfg = THdrCfg(); }
    } reset; // also when the rig is never built
    // The refusals the window shows: a missing section, an error in a group, no destinations.
    std::unique_ptr<TLayoutRig> rig;
    try {
        rig = std::make_unique<TLayoutRig>(*layout, *view);
        rig->Open();
    } catch (const ENoSection&) {
        return nullptr;
    } catch (const EConvertError&) {
        return nullptr;
    } catch (const EMatrix& e) {
        if (e.Message() == QLatin1String("No Routing Destination List.")) return nullptr;
        throw;
    }
    for (const TBaseHeader* h : {rig->HdrH, rig->HdrV}) {
        int32_t labels = 0;
        for (const THdrNode* n = h->Node()->FirstSub(); n; n = n->Next()) {
            std::vector<const THdrNode*> todo{n};
            while (!todo.empty()) {
                const THdrNode* x = todo.back();
                todo.pop_back();
                if (!x->HasSubs() && x->Layer() > 1 && !qobject_cast<TBaseHeader*>(x->Data.C)) ++labels;
                todo.insert(todo.end(), x->Subs().begin(), x->Subs().end());
            }
        }
        if (labels > TBaseHeader::MaxChannels) return "a header holds at most MaxChannels labels";
    }
    return rig->Check();
}

// View bytes: the expansion state of the small layout's groups.
inline const char* CheckViewBytes(const QByteArray& Bytes) {
    auto layout = StoreOver(SmallLayout(), QStringLiteral("Matrix"));
    auto view = StoreOver(Bytes, QStringLiteral("Matrix"));
    TLayoutRig rig(*layout, *view);
    rig.Open();
    return rig.Check();
}

// Routing bytes: loaded over the small layout's destinations as one undo block, undone and
// redone; table and device agree throughout.
inline const char* CheckRoutingBytes(const QByteArray& Bytes) {
    auto layout = StoreOver(SmallLayout(), QStringLiteral("Matrix"));
    auto view = StoreOver(QByteArray(), QStringLiteral("Matrix"));
    TLayoutRig rig(*layout, *view);
    rig.Open();
    TRouter& R = *rig.Rtr;
    // The device keeps the low 11 bits of a source (2047: none).
    auto agrees = [&] {
        for (int16_t i = 0; i < R.RtgSlotCount(); ++i)
            if ((static_cast<uint16_t>(R.GetRoute(i)) & 0x7FF) != rig.Ifc->GetSrcOfDstNr(i)) return false;
        return true;
    };
    std::vector<int16_t> before;
    for (const auto& s : R.RtgSlots())
        before.push_back(s.SrcID);
    auto rtg = StoreOver(Bytes, TRouter::RoutingSection);
    R.Load(*rtg);
    rig.M->Refresh();
    if (!agrees()) return "the device holds what the table says after a load";
    if (const char* broken = rig.Check()) return broken;
    R.UndoRouteAction();
    std::vector<int16_t> undone;
    for (const auto& s : R.RtgSlots())
        undone.push_back(s.SrcID);
    if (undone != before) return "undo restores the routing before the load";
    R.RedoRouteAction();
    rig.M->Refresh();
    if (!agrees()) return "the device holds what the table says after a redo";
    return nullptr;
}

} // namespace reader_fuzz
