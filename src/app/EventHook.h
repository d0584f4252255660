// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Boundaries between Qt and the window's handlers. Qt's own code is not built to be unwound
// through, so whatever a handler throws is caught right where Qt calls it and handed to the
// application's exception handler (the status line while the window runs).

#include "Application.h"

#include <QObject>
#include <functional>
#include <utility>

template <typename F> void RunGuarded(QObject* Sender, F&& Fn) noexcept {
    try {
        std::forward<F>(Fn)();
    } catch (...) {
        if (TApplication* app = TApplication::Instance())
            app->HandleCurrentException(Sender);
        else
            qWarning("%s", qPrintable(CurrentExceptionAsException().Message()));
    }
}

// An event filter that runs a function: lets one concern of a window watch another widget's
// events without a class of its own. The function returns True to stop the event.
class TEventHook final : public QObject {
public:
    using TFilter = std::function<bool(QObject* Watched, QEvent* Event)>;
    TEventHook(QObject* Parent, TFilter Filter) : QObject(Parent), fFilter(std::move(Filter)) {}

    // Installs a new hook, owned by Parent, on every object in Targets.
    static TEventHook* Install(QObject* Parent, std::initializer_list<QObject*> Targets, TFilter Filter) {
        // Handed to its parent by a call of its own, where the static analyzer sees it go.
        auto* h = new TEventHook(nullptr, std::move(Filter));
        h->setParent(Parent);
        for (QObject* t : Targets)
            t->installEventFilter(h);
        return h;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        bool bStop = false;
        RunGuarded(Watched, [&] { bStop = fFilter && fFilter(Watched, Event); });
        return bStop;
    }

private:
    TFilter fFilter;
};
