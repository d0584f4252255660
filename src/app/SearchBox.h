// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small find field over the grid. It only reports: the text as it is typed, Enter (next
// match) and Escape (close); "no match" is shown inside the field while the text finds nothing.

#include <QLineEdit>
#include <functional>

class QLabel;

class TSearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TSearchBox(QWidget* Parent);

    std::function<void(const QString& Text)> OnFind;
    std::function<void()> OnNext;
    std::function<void()> OnClose;

    void SetNoMatch(bool bOn);
    bool NoMatch() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QLabel* lbNoMatch = nullptr;
};
