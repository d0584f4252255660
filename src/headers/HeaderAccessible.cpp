// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeaderAccessible.h"

#include "Headers.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QWidget>
#include <QWindow>

namespace {

// The title button of a group: a button that tells the group's whole caption and range and
// whether it is open, and opens or closes it.
class TTitleButtonAccessible final : public QAccessibleWidget {
public:
    explicit TTitleButtonAccessible(TTitleButton* B) : QAccessibleWidget(B, QAccessible::Button) {}

    // Null when the button's parent is not a TSubHeader. The overrides below test for that and
    // fall back to the plain button behaviour or do nothing.
    TSubHeader* Group() const { return qobject_cast<TSubHeader*>(widget()->parentWidget()); }

    QString text(QAccessible::Text T) const override {
        const TSubHeader* g = Group();
        if (!g) return QAccessibleWidget::text(T);
        switch (T) {
        case QAccessible::Name:
            return g->GetCaption();
        case QAccessible::Description: {
            QString d = THeaderAccess::ChannelRange(g->Node()->Data.Chn);
            // A layout's own hint (a port's full name, say) follows the range.
            const QString hint = widget()->toolTip();
            // A tool tip equal to the caption is dropped, since the reader already hears it as the
            // name. With another hint the result reads like "Channels 1-8, hint".
            if (!hint.isEmpty() && hint != g->GetCaption()) d += QStringLiteral(", ") + hint;
            return d;
        }
        default:
            return QAccessibleWidget::text(T);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const TSubHeader* g = Group()) {
            // Both flags come from the one GetExpanded value, so exactly one of them is set for a
            // group. A button without a group stays non-expandable.
            s.expandable = true;
            s.expanded = g->GetExpanded();
            s.collapsed = !g->GetExpanded();
        }
        return s;
    }

    QStringList actionNames() const override {
        // Expand and Collapse are both listed whatever the group's state; doAction ignores the one
        // that does not apply.
        return {pressAction(), THeaderAccess::ExpandAction(), THeaderAccess::CollapseAction()};
    }

    QString localizedActionDescription(const QString& Name) const override {
        if (Name == pressAction()) return QStringLiteral("Opens or closes the group");
        if (Name == THeaderAccess::ExpandAction()) return QStringLiteral("Opens the group");
        if (Name == THeaderAccess::CollapseAction()) return QStringLiteral("Closes the group");
        return QAccessibleWidget::localizedActionDescription(Name);
    }

    // Press toggles, while Expand acts only on a closed group and Collapse only on an open one, so
    // repeating either of these leaves the group as it is. All three end in the same OnClick
    // handler, and without a handler nothing happens.
    void doAction(const QString& Name) override {
        const TSubHeader* g = Group();
        auto* b = qobject_cast<TTitleButton*>(widget());
        if (!g || !b || !b->OnClick) return;
        const bool open = g->GetExpanded();
        if (Name == pressAction() || (Name == THeaderAccess::ExpandAction() && !open) ||
            (Name == THeaderAccess::CollapseAction() && open)) {
            // As a click: the window and the grid follow the group's new size.
            const auto click = b->OnClick;
            // The call goes through the local copy, so the callable outlives the call even if the
            // click replaces OnClick or deletes the button.
            click(b);
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// A group: its title button first, then its sub-groups or its channel labels.
class TGroupAccessible final : public QAccessibleWidget {
public:
    explicit TGroupAccessible(TSubHeader* G) : QAccessibleWidget(G, QAccessible::Grouping) {}

    TSubHeader* Group() const { return static_cast<TSubHeader*>(widget()); }

    QString text(QAccessible::Text T) const override {
        if (T == QAccessible::Name) return Group()->GetCaption();
        if (T == QAccessible::Description) return THeaderAccess::ChannelRange(Group()->Node()->Data.Chn);
        return QAccessibleWidget::text(T);
    }

    // The title button takes index 0 and the sub-nodes follow, so sub-node i sits at index i + 1.
    // childCount, child and indexOfChild must agree on this: three sub-nodes give four children,
    // with indices 0 to 3.
    int childCount() const override { return 1 + static_cast<int>(Group()->Node()->Subs().size()); }

    QAccessibleInterface* child(int Index) const override {
        if (Index == 0) return QAccessible::queryAccessibleInterface(Group()->btnExp);
        const auto& subs = Group()->Node()->Subs();
        // An Index equal to subs.size() is still valid because of the shift by one: with three
        // sub-nodes, index 3 reads subs[2].
        if (Index < 0 || Index > static_cast<int>(subs.size())) return nullptr;
        QObject* c = subs[static_cast<size_t>(Index - 1)]->Data.C;
        // A sub-node without a control yields null but keeps its index, so the numbers of its
        // siblings do not move.
        return c ? QAccessible::queryAccessibleInterface(c) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* Child) const override {
        // The match is made on the underlying QObject, not on the interface pointer. A null Child,
        // or one whose object is gone, gives -1.
        const QObject* o = Child ? Child->object() : nullptr;
        if (!o) return -1;
        if (o == Group()->btnExp) return 0;
        const auto& subs = Group()->Node()->Subs();
        for (size_t i = 0; i < subs.size(); ++i)
            if (subs[i]->Data.C == o) return static_cast<int>(i) + 1;
        return -1;
    }
};

// A channel label: painted by its group, so it has no widget; a header cell of the grid's
// columns (top edge) or rows (left edge).
class TChnLabelAccessible final : public QAccessibleObject {
public:
    explicit TChnLabelAccessible(TChnLabel* L) : QAccessibleObject(L) {}

    TChnLabel* Label() const { return static_cast<TChnLabel*>(object()); }
    // The label's QObject parent stands in for the widget it lacks: window, position, role and
    // visibility are all derived from it. Null when that parent is not a TSubHeader.
    TSubHeader* Owner() const { return qobject_cast<TSubHeader*>(Label()->parent()); }

    QWindow* window() const override {
        const QWidget* w = Owner() ? Owner()->window() : nullptr;
        return w ? w->windowHandle() : nullptr;
    }
    // Leads back to the interface of the label's parent, so a reader can walk up from a label as
    // well as down to it.
    QAccessibleInterface* parent() const override {
        return Label()->parent() ? QAccessible::queryAccessibleInterface(Label()->parent()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text T) const override {
        if (T == QAccessible::Name) return THeaderAccess::NodeTitle(Label()->Node());
        // The value is the label's own text, which may differ from the title built by NodeTitle.
        // Other kinds of text are empty.
        if (T == QAccessible::Value) return Label()->Text();
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const QWidget* w = Owner();
        if (!w) return QRect();
        const QRect box = Label()->ScreenBox();
        // ScreenBox is taken in the owner's coordinates, so only its corner is mapped to the
        // screen and its size is kept.
        return QRect(w->mapToGlobal(box.topLeft()), box.size());
    }

    QAccessible::Role role() const override {
        const TSubHeader* g = Owner();
        // The layout object is compared by identity; a label without an owner counts as a row
        // header.
        return g && g->L == THorizontalLayout::Instance() ? QAccessible::ColumnHeader
                                                          : QAccessible::RowHeader;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        const QWidget* w = Owner();
        // Invisible is tested first, so offscreen is set only for a label that is shown but lies
        // wholly outside the part of its owner that can be seen, for instance when scrolled away.
        if (!Label()->Visible() || !w || !w->isVisible()) {
            s.invisible = true;
        } else if (!w->visibleRegion().intersects(Label()->ScreenBox())) {
            s.offscreen = true;
        }
        return s;
    }
};

// Qt calls this with the class name of the object and then those of its base classes until a
// factory answers, so null means "not one of ours" and lets the search go on. Qt keeps the
// returned interface and deletes it. A new header control needs a branch here.
QAccessibleInterface* HeaderFactory(const QString& Key, QObject* Obj) {
    if (Key == QLatin1String("TTitleButton")) {
        if (auto* b = qobject_cast<TTitleButton*>(Obj)) return new TTitleButtonAccessible(b);
    } else if (Key == QLatin1String("TSubHeader")) {
        if (auto* g = qobject_cast<TSubHeader*>(Obj)) return new TGroupAccessible(g);
    } else if (Key == QLatin1String("TChnLabel")) {
        if (auto* l = qobject_cast<TChnLabel*>(Obj)) return new TChnLabelAccessible(l);
    }
    return nullptr;
}

} // namespace

QString THeaderAccess::ExpandAction() {
    return QStringLiteral("Expand");
}

QString THeaderAccess::CollapseAction() {
    return QStringLiteral("Collapse");
}

void THeaderAccess::Install() {
    // The initialiser of a local static runs once, even with several threads calling, so the
    // factory is registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&HeaderFactory);
        return true;
    }();
    (void)installed;
}

QString THeaderAccess::ChannelRange(const TChnInfo& Chn) {
    // A count below 2, zero included, is told as a single channel. Otherwise the end is inclusive:
    // first number 9 with 8 channels gives "Channels 9-16".
    if (Chn.NumChn < 2) return QStringLiteral("Channel %1").arg(Chn.UsrNr);
    return QStringLiteral("Channels %1-%2").arg(Chn.UsrNr).arg(Chn.UsrNr + Chn.NumChn - 1);
}

QString THeaderAccess::NodeTitle(const THdrNode* N) {
    if (!N) return QString();
    // A port name takes precedence and is returned as it is, without a channel number.
    if (QString port = PortName(N); !port.isEmpty()) return port;
    const TChnInfo& chn = N->Data.Chn;
    QString n = chn.NumChn < 2 ? QString::number(chn.UsrNr)
                               : QStringLiteral("%1-%2").arg(chn.UsrNr).arg(chn.UsrNr + chn.NumChn - 1);
    // A group's Info starts with a blank.
    QString info = chn.Info.trimmed();
    if (info.isEmpty()) return n;
    // Only a whole word counts: "Mic 11" does not end with channel 1.
    if (info.compare(n, Qt::CaseInsensitive) == 0 || info.endsWith(QLatin1Char(' ') + n, Qt::CaseInsensitive))
        return info;
    // Reached when the Info does not end in the number as a word of its own: "Mic" on channel 5
    // becomes "Mic 5", and "Mic 11" on channel 1 becomes "Mic 11 1".
    return info + QLatin1Char(' ') + n;
}

QAccessibleInterface* THeaderAccess::NodeInterface(const THdrNode* N) {
    // A null node and a node without a control both leave c null; the casts below then fail and
    // the result is null.
    QObject* c = N ? N->Data.C : nullptr;
    if (auto* lb = qobject_cast<TChnLabel*>(c)) return QAccessible::queryAccessibleInterface(lb);
    if (auto* g = qobject_cast<TSubHeader*>(c)) return QAccessible::queryAccessibleInterface(g->btnName);
    return nullptr;
}

void THeaderAccess::ExpandedChanged(TSubHeader& G) {
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    // These flags mark which states changed, not their new values. Both are set because expanded
    // and collapsed always flip together. The new values are read from state(), so the group must
    // already have its new state when this is called.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent ev(G.btnExp, changed);
    QAccessible::updateAccessibility(&ev);
}
