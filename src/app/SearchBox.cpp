// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchBox.h"

#include "EventHook.h"

#include <QKeyEvent>
#include <QLabel>

// Passes typing, Enter and Escape on to callbacks, run through RunGuarded and skipped while unset,
// and lays a notice over the right end of its own text. SetNoMatch shows the notice and widens the
// text margin, and resizeEvent places it; both use the same 24 pixels for the clear button and
// must change together.
TSearchBox::TSearchBox(QWidget* Parent) : QLineEdit(Parent) {
    setObjectName(QStringLiteral("edSearch"));
    setPlaceholderText(QStringLiteral("Find channel"));
    setClearButtonEnabled(true);
    setFixedWidth(220);
    lbNoMatch = new QLabel(QStringLiteral("no match"), this);
    lbNoMatch->setObjectName(QStringLiteral("lbNoMatch"));
    lbNoMatch->setStyleSheet(QStringLiteral("color: #b00000;"));
    // Clicks on the notice reach the field beneath it.
    lbNoMatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbNoMatch->hide();
    // textEdited, unlike textChanged, stays silent on setText, so text set by code starts no
    // search.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& T) {
        RunGuarded(this, [&] {
            if (OnFind) OnFind(T);
        });
    });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        RunGuarded(this, [&] {
            if (OnNext) OnNext();
        });
    });
}

void TSearchBox::SetNoMatch(bool bOn) {
    lbNoMatch->setVisible(bOn);
    // The typed text keeps clear of the notice.
    setTextMargins(0, 0, bOn ? lbNoMatch->sizeHint().width() + 24 : 0, 0);
}

bool TSearchBox::NoMatch() const {
    // Asks about the label relative to the field, so the answer holds while the field itself is
    // hidden.
    return lbNoMatch->isVisibleTo(this);
}

void TSearchBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        RunGuarded(this, [&] {
            if (OnClose) OnClose();
        });
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TSearchBox::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    const QSize s = lbNoMatch->sizeHint();
    // Left of the clear button.
    lbNoMatch->setGeometry(width() - s.width() - 24, (height() - s.height()) / 2, s.width(), s.height());
}
