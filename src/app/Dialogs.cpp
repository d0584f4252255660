// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>

namespace {

// Supplies the Qt side of the dialog seam and the pointer that picks which side answers. Callers
// go through Dialogs(), which returns the installed replacement or else the built-in object, so a
// replacement must live for as long as it is installed. OpenFile and SaveFile differ only in their
// modes and both end in Run. AskText and Choose use their last argument as the starting value and
// as the result, and leave it untouched on cancel.
class TQtDialogs final : public TDialogs {
public:
    void ShowMessage(const QString& Text) override {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), Text, QMessageBox::Ok);
        box.exec();
    }

    QString OpenFile(QWidget* Parent, const TFileDialogOptions& Options) override {
        return Run(Parent, Options, QFileDialog::AcceptOpen,
                   Options.Flags & fdFileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }

    QString SaveFile(QWidget* Parent, const TFileDialogOptions& Options) override {
        return Run(Parent, Options, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    }

    bool Confirm(QWidget* Parent, const QString& Title, const QString& Text) override {
        // Cancel is the default button, so a stray Enter declines the step.
        return QMessageBox::question(Parent, Title, Text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Ok;
    }

    bool AskText(QWidget* Parent, const QString& Title, const QString& Label, QString& Text) override {
        bool ok = false;
        const QString answer = QInputDialog::getText(Parent, Title, Label, QLineEdit::Normal, Text, &ok);
        if (ok) Text = answer;
        return ok;
    }

    bool Choose(QWidget* Parent, const QString& Title, const QString& Label, const QStringList& Items,
                QString& Item) override {
        bool ok = false;
        // indexOf gives -1 for an Item that is not in the list; the max turns that into 0, so the
        // first entry is preselected. The false keeps the list from being edited.
        const QString answer =
            QInputDialog::getItem(Parent, Title, Label, Items,
                                  static_cast<int>(std::max<qsizetype>(0, Items.indexOf(Item))), false, &ok);
        if (ok) Item = answer;
        return ok && !answer.isEmpty();
    }

private:
    static QString Run(QWidget* Parent, const TFileDialogOptions& Options, QFileDialog::AcceptMode Mode,
                       QFileDialog::FileMode FileMode) {
        QFileDialog dlg(Parent, Options.Title, Options.InitialDir, Options.Filter);
        dlg.setAcceptMode(Mode);
        dlg.setFileMode(FileMode);
        dlg.setDefaultSuffix(Options.DefaultSuffix);
        dlg.setOption(QFileDialog::ReadOnly, false);
        // The option is the reverse of the flag: fdSaveFlags contains fdOverwritePrompt, so
        // DontConfirmOverwrite is off and Qt asks.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !(Options.Flags & fdOverwritePrompt));
        // The same dialog object is shown again after a refused folder, and the loop ends only
        // with a cancel or an accepted file.
        for (;;) {
            if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
            QString file = dlg.selectedFiles().constFirst();
            // Qt's save dialog takes a name in a folder that does not exist; ask again instead.
            if (!(Options.Flags & fdPathMustExist) || QFileInfo(file).absoluteDir().exists()) return file;
            QMessageBox::warning(&dlg, Options.Title,
                                 QStringLiteral("The folder \"%1\" does not exist.")
                                     .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
        }
    }
};

TQtDialogs gQtDialogs;
TDialogs* gDialogs = nullptr;

} // namespace

TDialogs& Dialogs() {
    if (gDialogs) return *gDialogs;
    return gQtDialogs;
}

void SetDialogs(TDialogs* Replacement) {
    gDialogs = Replacement;
}
