// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running window for the command, status-line and scrolling tests: a private profile
// folder, an archive with a small layout for 48 kHz, scripted file dialogs, and helpers that
// reach cells and headers the way the pointer does.

#include "AppTestUtil.h"

#include "app/Application.h"
#include "app/Program.h"
#include "app/StatusLine.h"
#include "app/ViewAids.h"
#include "app/ViewScrolling.h"
#include "app/frm_Main.h"
#include "config/CfgHdl.h"
#include "device/RtgIfc.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"
#include "tests/common/ViewTestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

// Sources: In 1-64 (IDs 512-575), Mic 1-2 (1024-1025). Destinations: Out 1-32 (0-31) and a
// second group named by the caller (two channels from SecondId): the second group is what
// differs between layouts.
inline QByteArray ShellLayout(const QByteArray& Second = "Phones", int SecondId = 1088) {
    QByteArray s = "[Matrix\\Headers]\r\nPadding=4\r\nTopLeftOfs=0\r\nRightBottomOfs=4\r\nChnLbWidth="
                   "26\r\nChnLbHeight=16\r\n"
                   "ExpBtnSize=16\r\nMinGrpWidth=52\r\nMinGrpHeight=20\r\n\r\n"
                   "[Matrix\\Sources]\r\nDimension=horizontal\r\n\r\n"
                   "[Matrix\\Sources\\0]\r\nName=In\r\nChns=1-64\r\nChnId=512\r\n\r\n"
                   "[Matrix\\Sources\\1]\r\nName=Mic\r\nChns=1-2\r\nChnId=1024\r\n\r\n"
                   "[Matrix\\Destinations]\r\nDimension=vertical\r\n\r\n"
                   "[Matrix\\Destinations\\0]\r\nName=Out\r\nChns=1-32\r\nChnId=0\r\n\r\n";
    s += "[Matrix\\Destinations\\1]\r\nName=" + Second +
         "\r\nChns=1-2\r\nChnId=" + QByteArray::number(SecondId) + "\r\n\r\n";
    return s;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        TProgram::SetArguments(
            {QStringLiteral("prog"), QStringLiteral("1: Tarvo"), QStringLiteral("/Emu:48000")});
        MakeZip(Env.ArchivePath(), {{QStringLiteral("matrix_48k~.wcf"), ShellLayout()}});
    }
    void TearDown() override {
        W.reset();
        TProgram::SetArguments({});
        TApplication::Instance()->SetOnException(nullptr);
    }

    // Creates and shows the window; the layout of the archive opens on the way.
    TfrmMain& Start() {
        W = std::make_unique<TfrmMain>();
        W->FormCreate();
        W->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(W.get()));
        return *W;
    }

    TMatrix& M() const { return *W->Matrix(); }
    TRouter& R() const { return *W->Router(); }
    TBaseHeader& Dest() const {
        return W->SectionHorizontal() == TfrmMain::SecDestinations ? *W->HeaderH() : *W->HeaderV();
    }
    TBaseHeader& Src() const {
        return W->SectionHorizontal() == TfrmMain::SecSources ? *W->HeaderH() : *W->HeaderV();
    }
    THdrNode* D(std::initializer_list<int> Path) const { return NodeAt(Dest(), Path); }
    THdrNode* S(std::initializer_list<int> Path) const { return NodeAt(Src(), Path); }

    // Routes d from s on the device, as one undo block.
    void Route(const THdrNode* d, const THdrNode* s) {
        R().NewRouteAction();
        R().SetRouteMode(rmSet);
        R().SetRoute(d, s);
        R().SetRouteMode(rmNone);
    }
    // Source of a destination slot, in the router and on the device (they must agree).
    int16_t Src(int Slot) const {
        const int16_t r = R().GetRoute(static_cast<int16_t>(Slot));
        EXPECT_EQ(r, W->RoutingInterface()->GetSrcOfDstNr(static_cast<int16_t>(Slot))) << "slot " << Slot;
        return r;
    }

    // Centre of a cell in the matrix's coordinates.
    QPointF Cell(const THdrNode* d, const THdrNode* s) const {
        const QPointF c = CellCentre(M(), d, s);
        EXPECT_FALSE(c.isNull()) << "cell not visible";
        return c;
    }

    // Mouse input as the platform delivers it to a widget (positions in its coordinates).
    void Mouse(QWidget* To, QEvent::Type T, QPointF P, Qt::MouseButton B = Qt::NoButton,
               Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        Pointer.Send(To, T, P, B, Mods);
    }
    void Press(QWidget* To, QPointF P, Qt::MouseButton B = Qt::LeftButton) {
        Mouse(To, QEvent::MouseMove, P);
        Mouse(To, QEvent::MouseButtonPress, P, B);
    }
    void Move(QWidget* To, QPointF P, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        Mouse(To, QEvent::MouseMove, P, Qt::NoButton, Mods);
    }
    void Release(QWidget* To, QPointF P, Qt::MouseButton B = Qt::LeftButton) {
        Mouse(To, QEvent::MouseButtonRelease, P, B);
    }
    void ClickStatus() {
        QTest::mouseClick(W->StatusLine().Label(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
    }
    QString StatusColour() const { return W->StatusLine().Label()->styleSheet(); }

    TTestEnv Env;
    TFakeDialogs Dlg;
    std::unique_ptr<TfrmMain> W;
    TMouseScript Pointer;
};
