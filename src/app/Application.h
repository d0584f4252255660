// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: a QApplication that never lets an exception unwind through Qt's event
// loop. Whatever an event handler throws is handed to the handler installed at that moment.

#include "config/SysUtils.h"

#include <QApplication>
#include <functional>

using TExceptionEvent = std::function<void(QObject* Sender, const Exception& E)>;

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // The handler that receives exceptions leaving event handlers; empty = none installed.
    const TExceptionEvent& OnException() const { return fOnException; }
    void SetOnException(TExceptionEvent Handler) { fOnException = std::move(Handler); }

    // Hands E to the installed handler; without one (or when the handler fails itself) the
    // message goes to the log so that nothing escapes.
    void HandleException(QObject* Sender, const Exception& E) noexcept;
    // Same for an exception caught as std::exception_ptr (any type).
    void HandleCurrentException(QObject* Sender) noexcept;

    bool notify(QObject* Receiver, QEvent* Event) override;

    static TApplication* Instance();

private:
    TExceptionEvent fOnException;
};

// Turns the exception in flight into an Exception carrying its message; call inside catch.
Exception CurrentExceptionAsException();
