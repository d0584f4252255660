#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

class TQtDialogs final : public TDialogs {
public:
    void ShowMessage(const QString& Text) override {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), Text, QMessageBox::Ok);
        box.exec();
    }

    QString OpenFile(QWidget* Parent, const TFileDialogOptions& Options) override {
        return Run(Parent, Options, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    }

    QString SaveFile(QWidget* Parent, const TFileDialogOptions& Options) override {
        return Run(Parent, Options, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    }

private:
    static QString Run(QWidget* Parent, const TFileDialogOptions& Options, QFileDialog::AcceptMode Mode,
                       QFileDialog::FileMode FileMode) {
        QFileDialog dlg(Parent, Options.Title, Options.InitialDir, Options.Filter);
        dlg.setAcceptMode(Mode);
        dlg.setFileMode(FileMode);
        dlg.setDefaultSuffix(Options.DefaultSuffix);
        dlg.setOption(QFileDialog::ReadOnly, false);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
        return dlg.selectedFiles().constFirst();
    }
};

TQtDialogs gQtDialogs;
TDialogs* gDialogs = nullptr;

} // namespace

TDialogs& Dialogs() { return gDialogs ? *gDialogs : gQtDialogs; }

void SetDialogs(TDialogs* Replacement) { gDialogs = Replacement; }
