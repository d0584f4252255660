// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared fixtures of the application tests: a private profile folder, a start folder holding the
// archive, scripted dialogs and ZIP archives made on the spot.

#include "app/Dialogs.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

struct TZipEntry {
    QString Name;
    QByteArray Data;
    bool bSymlink = false;
};

// Writes a ZIP archive with the entries in order; directories are names ending in "/".
void MakeZip(const QString& Path, const std::vector<TZipEntry>& Entries);

// Scripted dialogs: records every message box and answers file dialogs from a queue.
class TFakeDialogs : public TDialogs {
public:
    TFakeDialogs() { SetDialogs(this); }
    ~TFakeDialogs() override { SetDialogs(nullptr); }
    void ShowMessage(const QString& Text) override { Messages << Text; }
    QString OpenFile(QWidget*, const TFileDialogOptions& O) override { return Answer(O); }
    QString SaveFile(QWidget*, const TFileDialogOptions& O) override { return Answer(O); }
    bool Confirm(QWidget*, const QString&, const QString& Text) override {
        Questions << Text;
        return bConfirm;
    }
    // Both answered from Texts; an empty queue cancels.
    bool AskText(QWidget*, const QString&, const QString& Label, QString& Text) override {
        return Reply(Label, Text);
    }
    bool Choose(QWidget*, const QString&, const QString& Label, const QStringList&, QString& Item) override {
        return Reply(Label, Item);
    }

    QStringList Messages;
    QStringList Answers; // empty text: cancel
    std::vector<TFileDialogOptions> Asked;
    QStringList Questions;
    bool bConfirm = true;
    QStringList Texts;   // answers of AskText and Choose
    QStringList Prompts; // their labels, as asked

private:
    bool Reply(const QString& Label, QString& Text) {
        Prompts << Label;
        if (Texts.isEmpty()) return false;
        Text = Texts.takeFirst();
        return true;
    }
    QString Answer(const TFileDialogOptions& O) {
        Asked.push_back(O);
        return Answers.isEmpty() ? QString() : Answers.takeFirst();
    }
};

// A private HOME, runtime folder and current folder for the duration of a test.
class TTestEnv {
public:
    TTestEnv();
    ~TTestEnv();
    QString Home() const { return fHome.path(); }
    QString StartDir() const { return fStart.path(); }
    QString UserPath() const {
        return QDir(fHome.path()).filePath(QStringLiteral("QUORIX/Tarvo Routing Matrix"));
    }
    QString ArchivePath() const { return QDir(fStart.path()).filePath(QStringLiteral("QxRtgCfg.zip")); }
    QString UserFile(const QString& Name) const { return QDir(UserPath()).filePath(Name); }

private:
    QTemporaryDir fHome, fStart, fRuntime;
    QByteArray fOldHome, fOldRuntime;
    QString fOldCwd;
};

// A small layout: two source groups and two destination groups, the second of each nested.
// A null Dimension leaves the entry out.
QByteArray MiniLayout(const QByteArray& SrcDim, const QByteArray& DstDim, int DstChannels = 8);

QByteArray ReadFile(const QString& Path);
void WriteFile(const QString& Path, const QByteArray& Data);
