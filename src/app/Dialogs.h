// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message box and file dialogs behind one seam, so that tests can answer them.

#include <QString>
#include <QStringList>

class QWidget;

struct TFileDialogOptions {
    QString Title;
    QString DefaultSuffix; // without the dot
    QString Filter;        // Qt filter text, e.g. "Matrix Layout Files (*.cfg);;All Files (*)"
    QString InitialDir;    // empty: the platform's choice
    // The dialog's checks, as TFileDialogFlag bits.
    unsigned Flags = 0;
};

enum TFileDialogFlag : unsigned {
    fdFileMustExist = 1,   // open: only an existing file is accepted
    fdPathMustExist = 2,   // save: the chosen file's folder must exist
    fdOverwritePrompt = 4, // save: ask before replacing an existing file
    fdHideReadOnly = 8,    // no "open read-only" choice (Qt's dialogs never offer one)
    fdEnableSizing = 16    // the dialog can be resized (Qt's dialogs always can)
};

// What every save dialog of the program checks.
inline constexpr unsigned fdSaveFlags = fdOverwritePrompt | fdHideReadOnly | fdPathMustExist | fdEnableSizing;

class TDialogs {
public:
    virtual ~TDialogs() = default;
    virtual void ShowMessage(const QString& Text) = 0;
    // The chosen file, or an empty text when the user cancelled.
    virtual QString OpenFile(QWidget* Parent, const TFileDialogOptions& Options) = 0;
    virtual QString SaveFile(QWidget* Parent, const TFileDialogOptions& Options) = 0;
    // Asks before a step that cannot be undone; True: go ahead.
    virtual bool Confirm(QWidget* Parent, const QString& Title, const QString& Text) = 0;
    // Asks for a line of text, starting from Text; True and the text in Text unless cancelled.
    virtual bool AskText(QWidget* Parent, const QString& Title, const QString& Label, QString& Text) = 0;
    // Asks for one of Items; True and the item in Item unless cancelled.
    virtual bool Choose(QWidget* Parent, const QString& Title, const QString& Label, const QStringList& Items,
                        QString& Item) = 0;
};

// The dialogs in use: the Qt ones unless a test has installed its own.
TDialogs& Dialogs();
// Installs Replacement (not owned) in place of the Qt dialogs; nullptr restores them.
void SetDialogs(TDialogs* Replacement);
