// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds headers from layout text the way the main window does, inside a scroll box.

#include "config/CfgHdl.h"
#include "headers/Headers.h"
#include "tests/common/TestApp.h"

#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <memory>

// Turns layout text into live headers for the tests. Store writes the text to a file in Dir and
// opens a config over it; Build makes a header from such a config, and Load and Save then run that
// header against a second, view config. The caller owns the stores, while the fixture owns the
// files and the scroll boxes with their headers, so a header pointer is good only as long as the
// fixture. The free functions below find nodes, groups and labels in a built header.
class THdrFixture {
public:
    THdrFixture() { TestApp(); }

    // A store over a file holding Text, rooted at "Matrix".
    std::unique_ptr<TConfig> Store(const QString& Name, const QByteArray& Text, bool bReadOnly = true) {
        const QString fln = Dir.filePath(Name);
        QFile f(fln);
        // WriteOnly truncates, so using a name again replaces the earlier text.
        if (f.open(QIODevice::WriteOnly)) f.write(Text);
        f.close();
        return bReadOnly ? TConfig::CreateRO(fln, QStringLiteral("Matrix"), this)
                         : TConfig::Create(fln, QStringLiteral("Matrix"), this);
    }

    // A header of Section built in its own scroll box; Init errors propagate.
    TBaseHeader* Build(CLayouter L, TConfig& Cfg, const QString& Section = QStringLiteral("Sources")) {
        auto box = std::make_unique<QScrollArea>();
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setFrameShape(QFrame::NoFrame);
        auto* hdr = new TBaseHeader(box.get(), L, box.get());
        // The scroll area takes ownership of the header, which is therefore deleted with its box.
        box->setWidget(hdr);
        // Stored before Init runs, so that after a failed Init a test can still look at the box
        // through Boxes.
        Boxes.push_back(std::move(box));
        Cfg.PushPath(this);
        try {
            Cfg.ChangePath(Section, this);
            hdr->Init(Cfg);
        } catch (...) {
            // The path is popped on failure as well, which leaves Cfg where it was and usable for
            // another Build.
            Cfg.PopPath(this);
            throw;
        }
        Cfg.PopPath(this);
        return hdr;
    }

    void Load(TBaseHeader& Hdr, TConfig& View, const QString& Section = QStringLiteral("Sources"),
              bool bIgnoreExists = true) {
        // Must be a named object: a temporary would end before the Load call.
        TCfgPathLevel level(View, this, Section);
        Hdr.Load(View, bIgnoreExists);
    }
    void Save(TBaseHeader& Hdr, TConfig& View, const QString& Section = QStringLiteral("Sources"),
              bool bIgnoreExists = true) {
        TCfgPathLevel level(View, this, Section);
        Hdr.Save(View, bIgnoreExists);
    }

    QScrollArea& BoxOf(const TBaseHeader& Hdr) { return *qobject_cast<QScrollArea*>(Hdr.VP); }

    QTemporaryDir Dir;
    // Declared after Dir and so destroyed before it: the headers go first, then the files.
    std::vector<std::unique_ptr<QScrollArea>> Boxes;
};

// Node by path of sub indexes from the header's node.
inline THdrNode* NodeAt(const TBaseHeader& Hdr, std::initializer_list<int> Path) {
    THdrNode* n = Hdr.Node();
    // {0, 1} leads to the second child of the first child, and an empty path stays at the header's
    // own node. An index out of range, negative ones included, makes at() throw.
    for (int i : Path)
        n = n->Subs().at(static_cast<size_t>(i));
    return n;
}
// Null if the node's control is not a group, for instance when the path ends at a channel.
inline TSubHeader* GroupAt(const TBaseHeader& Hdr, std::initializer_list<int> Path) {
    return qobject_cast<TSubHeader*>(NodeAt(Hdr, Path)->Data.C);
}
inline TChnLabel* LabelAt(const TBaseHeader& Hdr, std::initializer_list<int> Path) {
    return qobject_cast<TChnLabel*>(NodeAt(Hdr, Path)->Data.C);
}
