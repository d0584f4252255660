// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowAccess.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QObject>

namespace {

// Kept beside the status line's label: what its press action runs.
class TStatusClick : public QObject {
public:
    // The object name is the key ClickOf searches with. Label as parent deletes this object along
    // with itself.
    TStatusClick(QObject* Parent, std::function<void()> Fn) : QObject(Parent), Click(std::move(Fn)) {
        setObjectName(QStringLiteral("TStatusClick"));
    }
    std::function<void()> Click;
};

// The class has no meta object of its own, so the type alone would match any QObject child; the
// name tells it apart. Finding one is also what marks a label as the status line for
// WindowFactory.
TStatusClick* ClickOf(const QObject* Label) {
    return Label ? Label->findChild<TStatusClick*>(QStringLiteral("TStatusClick"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

// The status line: its whole text (the label may show it cut), as a name and as text.
class TStatusAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TStatusAccessible(QLabel* L) : QAccessibleWidget(L, QAccessible::StatusBar) {}

    QString Text() const { return static_cast<QLabel*>(widget())->text(); }

    // The name is the label's current text, so a reader hears the message itself rather than a
    // fixed title.
    QString text(QAccessible::Text T) const override {
        if (T == QAccessible::Name) return Text();
        if (T == QAccessible::Description) return widget()->accessibleDescription();
        return QAccessibleWidget::text(T);
    }
    // Qt asks here for the text side of the object. The static_cast is needed because that
    // interface is the second base and lies at another address than this.
    void* interface_cast(QAccessible::InterfaceType T) override {
        if (T == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(T);
    }

    QStringList actionNames() const override {
        return ClickOf(widget()) ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& Name) override {
        const TStatusClick* c = ClickOf(widget());
        if (Name == pressAction() && c && c->Click) {
            // The function is copied first because it may call SetStatusLine, which deletes c and
            // the function stored in it while it still runs.
            const auto click = c->Click;
            click();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Read-only text: no selection, no caret.
    void selection(int, int* Start, int* End) const override { *Start = *End = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // End is exclusive: text(2, 5) gives the three characters from index 2.
    QString text(int Start, int End) const override { return Text().mid(Start, End - Start); }
    QString textBeforeOffset(int Offset, QAccessible::TextBoundaryType B, int* Start,
                             int* End) const override {
        // The piece that holds the character just before Offset. At Offset 0 this asks for -1 and
        // gets an empty text with both ends at 0.
        return Piece(Offset - 1, B, Start, End, Offset);
    }
    QString textAfterOffset(int Offset, QAccessible::TextBoundaryType B, int* Start,
                            int* End) const override {
        // The first call only finds where the piece at Offset ends; the second returns the piece
        // that starts there. For words in "Status line" at offset 2, the first ends at 7 and the
        // second gives "line".
        int s = 0, e = 0;
        Piece(Offset, B, &s, &e, INT_MAX);
        return Piece(e, B, Start, End, INT_MAX);
    }
    QString textAtOffset(int Offset, QAccessible::TextBoundaryType B, int* Start, int* End) const override {
        return Piece(Offset, B, Start, End, INT_MAX);
    }
    int characterCount() const override { return static_cast<int>(Text().size()); }
    // Characters are not located one by one: each gets the rectangle of the whole line.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int Offset, int* Start, int* End) const override {
        *Start = *End = Offset;
        return QString();
    }

private:
    // The character, word or whole line at Offset (the line is one line); empty beyond Limit.
    QString Piece(int Offset, QAccessible::TextBoundaryType B, int* Start, int* End, int Limit) const {
        const QString t = Text();
        const int n = static_cast<int>(t.size());
        *Start = *End = std::clamp(Offset, 0, n);
        // Start and End are already set to an empty range within the text, so a caller can use
        // them after this return too.
        if (Offset < 0 || Offset >= n || Offset >= Limit) return QString();
        int s = Offset, e = Offset + 1;
        // A word takes the blanks after it along. In "Status line", offset 2 grows back to 0 and
        // forward to 6, then over the blank to 7.
        if (B == QAccessible::WordBoundary) {
            while (s > 0 && !t[s - 1].isSpace())
                --s;
            while (e < n && !t[e].isSpace())
                ++e;
            while (e < n && t[e].isSpace())
                ++e;
        } else if (B != QAccessible::CharBoundary) {
            // Sentence, paragraph and line boundaries all give the whole text.
            s = 0;
            e = n;
        }
        *Start = s;
        *End = e;
        return t.mid(s, e - s);
    }
};

// Null tells Qt to go on to its other factories, so ordinary labels keep their standard interface.
// Qt takes ownership of the object returned.
QAccessibleInterface* WindowFactory(const QString&, QObject* Obj) {
    auto* l = qobject_cast<QLabel*>(Obj);
    return l && ClickOf(l) ? new TStatusAccessible(l) : nullptr;
}

} // namespace

void TWindowAccess::Install() {
    // The static initializer runs once, however often SetStatusLine comes through here.
    static const bool installed = [] {
        QAccessible::installFactory(&WindowFactory);
        return true;
    }();
    (void)installed;
}

void TWindowAccess::Name(QWidget* W, const QString& Name, const QString& Description) {
    if (!W) return;
    W->setAccessibleName(Name);
    // An empty description keeps the one set before instead of clearing it.
    if (!Description.isEmpty()) W->setAccessibleDescription(Description);
}

void TWindowAccess::SetStatusLine(QLabel* Label, std::function<void()> Click) {
    Install();
    // The old click goes first, as ClickOf expects one such child per label. Label must not be
    // null. Call this before a reader first asks for the label, since Qt keeps the interface it
    // made then.
    delete ClickOf(Label);
    new TStatusClick(Label, std::move(Click));
    Label->setAccessibleDescription(QStringLiteral("Status line"));
}

void TWindowAccess::Announce(QLabel* Label) {
    // Call this after the label's text is set: the events below carry the text it has now. With no
    // reader active nothing is sent.
    if (!Label || !QAccessible::isActive()) return;
    QAccessibleEvent named(Label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // The old text is given as empty, so the whole message counts as newly inserted at position 0.
    QAccessibleTextUpdateEvent text(Label, 0, QString(), Label->text());
    QAccessible::updateAccessibility(&text);
}
