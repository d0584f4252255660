#pragma once
// An event filter that runs a function: lets one concern of a window watch another widget's
// events without a class of its own. The function returns True to stop the event.

#include <QObject>
#include <functional>

class TEventHook final : public QObject {
public:
    using TFilter = std::function<bool(QObject* Watched, QEvent* Event)>;
    TEventHook(QObject* Parent, TFilter Filter) : QObject(Parent), fFilter(std::move(Filter)) {}

    // Installs a new hook, owned by Parent, on every object in Targets.
    static TEventHook* Install(QObject* Parent, std::initializer_list<QObject*> Targets, TFilter Filter) {
        auto* h = new TEventHook(Parent, std::move(Filter));
        for (QObject* t : Targets) t->installEventFilter(h);
        return h;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        return fFilter ? fFilter(Watched, Event) : QObject::eventFilter(Watched, Event);
    }

private:
    TFilter fFilter;
};
