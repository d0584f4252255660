// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <QDebug>
#include <exception>

// Keeps exceptions from event handlers out of Qt's event loop: notify catches them,
// CurrentExceptionAsException turns them into an Exception, and HandleException passes that to the
// installed handler or the log.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TApplication* TApplication::Instance() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

Exception CurrentExceptionAsException() {
    try {
        // Rethrows to sort by type; with no exception in flight this would end the program through
        // std::terminate.
        throw;
    } catch (const Exception& E) {
        return E;
    } catch (const std::exception& E) {
        return Exception(QString::fromUtf8(E.what()));
    } catch (...) {
        return Exception(QStringLiteral("Unknown exception."));
    }
}

void TApplication::HandleException(QObject* Sender, const Exception& E) noexcept {
    try {
        if (fOnException) {
            // Copy: the handler may replace itself (the main window does during its creation).
            TExceptionEvent handler = fOnException;
            handler(Sender, E);
            return;
        }
    } catch (...) {
        qCritical().noquote() << "Exception handler failed:" << CurrentExceptionAsException().Message();
    }
    // Reached without a handler or after one threw; in the latter case the log holds both
    // messages, the handler's failure first.
    qCritical().noquote() << E.Message();
}

void TApplication::HandleCurrentException(QObject* Sender) noexcept {
    HandleException(Sender, CurrentExceptionAsException());
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleCurrentException(Receiver);
    }
    // After an exception the event counts as not handled.
    return false;
}
