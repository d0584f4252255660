// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_Main.h"

#include "Application.h"
#include "Dialogs.h"
#include "EventHook.h"
#include "GraphParts.h"
#include "WindowAccess.h"
#include "WorkFolder.h"
#include "config/CfgHdl.h"
#include "config/IniDoc.h"
#include "device/RtgIfc.h"
#include "matrix/Matrix.h"
#include "qxswcomp.h"
#include "routing/Router.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

namespace {

// The program's own working layouts are .wcf files: the filter shows them beside the user's.
const QString CfgFilter = QStringLiteral("Matrix Layout Files (*.wcf *.cfg);;All Files (*)");
const QString RtgFilter = QStringLiteral("Matrix Routing Files (*.rtg);;All Files (*)");
constexpr unsigned OpenFlags = fdHideReadOnly | fdFileMustExist | fdEnableSizing;

// Copies a text file line by line; every line ends with CR LF as the settings files do. The
// bytes of each line stay as they are (one byte per character through Latin-1), so 8-bit and
// UTF-8 files keep their encoding; UTF-16 files are copied through their decoded text.
void CopyTextFile(const QString& Source, const QString& Target) {
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(Source), in.errorString()));
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(Source), in.errorString()));

    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    QString text;
    if (le || be) {
        QStringDecoder dec(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = dec.decode(bytes); // keeps the mark as U+FEFF
    } else {
        text = QString::fromLatin1(bytes);
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast(); // the last line's own end
    QString out;
    for (QString& l : lines) {
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        out += l + QStringLiteral("\r\n");
    }
    QByteArray result;
    if (le || be) {
        QStringEncoder enc(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        result = enc.encode(out);
    } else {
        result = out.toLatin1();
    }
    WriteFileAtomic(Target, result);
}

// Asks the desktop to open a document with its viewer. A missing document is not handed on, so
// that nothing (no desktop error window either) appears; Code follows the shell's convention
// (above 32: done).
bool ShellOpen(const QString& FileName, int& Code) {
    const QFileInfo fi(FileName);
    if (!fi.isFile()) {
        Code = 2; // file not found
        return false;
    }
    Code = QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())) ? 42 : 31; // 31: no viewer
    return Code > 32;
}

// The "details" symbol: the style's detail-view icon, or three bulleted lines where the style
// has none.
QIcon DetailsIcon(const QStyle* Style) {
    QIcon icon = Style->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    for (int i = 0; i < 3; ++i) {
        const int y = 5 + i * 6;
        p.drawEllipse(QRectF(3, y, 3, 3));
        p.drawRect(QRectF(9, y + 0.5, 12, 2));
    }
    return QIcon(pm);
}

} // namespace

void TfrmMain::InitCommands() {
    // Every handler runs guarded: an exception ends at the status line, not inside Qt.
    const auto bind = [this](QAction* A, void (TfrmMain::*Handler)()) {
        connect(A, &QAction::triggered, this,
                [this, A, Handler] { RunGuarded(A, [&] { (this->*Handler)(); }); });
    };
    bind(actSwap, &TfrmMain::SwapAxes);
    bind(actLoadCfg, &TfrmMain::actLoadCfgExecute);
    bind(actSaveCfg, &TfrmMain::actSaveCfgExecute);
    bind(actResetLayout, &TfrmMain::actResetLayoutExecute);
    bind(actLoadRtg, &TfrmMain::actLoadRtgExecute);
    bind(actSaveRtg, &TfrmMain::actSaveRtgExecute);
    bind(actExportPicture, &TfrmMain::actExportPictureExecute);
    bind(actExportTable, &TfrmMain::actExportTableExecute);
    bind(actUndo, &TfrmMain::actUndoExecute);
    bind(actRedo, &TfrmMain::actRedoExecute);
    connect(actExit, &QAction::triggered, this, [this] { RunGuarded(actExit, [this] { close(); }); });
    bind(actHelp, &TfrmMain::actHelpExecute);

    popMain = new QMenu(this);
    popMain->setObjectName(QStringLiteral("popMain"));
    popMain->addAction(actSwap);
    popMain->addSeparator();
    popMain->addAction(actLoadRtg);
    popMain->addAction(actSaveRtg);
    popMain->addAction(actExportPicture);
    popMain->addAction(actExportTable);
    popMain->addSeparator();
    popMain->addAction(actUndo);
    popMain->addAction(actRedo);
    popMain->addSeparator();
    popMain->addAction(actHelp);
    popMain->addAction(actExit);

    btnMenu = new QToolButton(Client);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnMenu->setGeometry(0, 0, 41, 41);
    btnMenu->setAutoRaise(true);
    btnMenu->setIcon(DetailsIcon(style()));
    btnMenu->setIconSize(QSize(24, 24));
    // Focusable, so that the keyboard reaches the menu: Space or Enter opens it below the button.
    btnMenu->setFocusPolicy(Qt::StrongFocus);
    TWindowAccess::Name(btnMenu, QStringLiteral("Menu"), QStringLiteral("Opens the menu of commands"));
    btnMenu->setContextMenuPolicy(Qt::CustomContextMenu);
    btnMenu->raise();
    connect(btnMenu, &QToolButton::clicked, this,
            [this] { RunGuarded(btnMenu, [this] { btnMenuClick(); }); });
    connect(btnMenu, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { popMain->popup(btnMenu->mapToGlobal(P)); });
    TEventHook::Install(this, {btnMenu}, [this](QObject*, QEvent* E) {
        if (E->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(E)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        popMain->popup(btnMenu->mapToGlobal(QPoint(0, btnMenu->height())));
        return true;
    });

    // Every key the window sees goes on to the matrix (Escape ends a preview there).
    TEventHook::Install(this, {this}, [this](QObject*, QEvent* E) {
        if (E->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(E);
        int key = ke->key();
        QChar ch = ke->text().isEmpty() ? QChar() : ke->text().front();
        FormKeyDown(this, key, ch, ke->modifiers());
        return false;
    });
}

// The layout open until now is closed first and comes back when the chosen one fails: the user
// keeps a working window, and the view file goes on naming that layout.
void TfrmMain::actLoadCfgExecute() {
    if (dlgOpenCfgDir.isEmpty()) dlgOpenCfgDir = UserPath;
    const QString file = Dialogs().OpenFile(this, {QStringLiteral("Open Layout File"), QStringLiteral("cfg"),
                                                   CfgFilter, dlgOpenCfgDir, OpenFlags});
    if (file.isEmpty()) return;
    dlgOpenCfgDir = QFileInfo(file).absolutePath();
    const QString previous = fUserCfgFln;
    const bool bWasOpen = LayoutOpen() || actSaveCfg->isEnabled();
    // Files that cannot be written at the close are named, and the chosen layout opens all the same.
    QString closeFailure;
    if (bWasOpen) {
        try {
            CloseLayout();
        } catch (const Exception& E) {
            closeFailure = QStringLiteral("Error: %1.").arg(E.Message());
        }
    }
    try {
        OpenLayout(file, file);
    } catch (...) {
        const Exception e = CurrentExceptionAsException();
        fUserCfgFln = previous;
        if (bWasOpen) OpenLayout(LayoutFileName());
        ShowStatus(stError,
                   LayoutFailedText(file, e) +
                       (LayoutOpen() ? QStringLiteral(" The layout open before stays open.") : QString()),
                   actLoadCfg);
    }
    if (!closeFailure.isEmpty()) ShowStatus(stError, closeFailure, nullptr);
}

void TfrmMain::actSaveCfgExecute() {
    const QString file = Dialogs().SaveFile(this, {QStringLiteral("Save Layout File"), QStringLiteral("cfg"),
                                                   CfgFilter, dlgSaveCfgDir, fdSaveFlags});
    if (file.isEmpty() || !LayoutCfg) return;
    dlgSaveCfgDir = QFileInfo(file).absolutePath();
    SaveView();
    TakePendingLayout();
    LayoutCfg->Flush();
    CopyTextFile(LayoutFileName(), file);
}

// The shipped layout of this clock mode takes the working layout's place and is the one in use
// from now on; the user's own layout files stay as they are. A graph's layout is generated anew.
void TfrmMain::actResetLayoutExecute() {
    const QString generated = GeneratedLayoutFile();
    const QString text =
        generated.isEmpty()
            ? QStringLiteral("Replace the working layout for %1 kHz with the one the program ships with? "
                             "Changes made to it are lost.")
                  .arg(RateKHz(CM))
            : QStringLiteral("Generate the layout anew from the ports of the graph? Changes made to it "
                             "are lost.");
    if (!Dialogs().Confirm(this, QStringLiteral("Reset Layout"), text)) return;
    // Read before anything closes: a damaged archive leaves the window as it was.
    const QByteArray shipped =
        generated.isEmpty()
            ? ReadArchiveEntry(SwCfg->FileNameByID(QStringLiteral("RtgMatrixCfg")), WorkFileName(CM))
            : QByteArray();
    // Cleared first, so that the view file closing now no longer names a layout of the user's.
    fUserCfgFln.clear();
    QString closeFailure;
    try {
        CloseLayout();
    } catch (const Exception& E) {
        closeFailure = QStringLiteral("Error: %1.").arg(E.Message());
    }
    if (generated.isEmpty()) {
        WriteFileAtomic(QDir(WorkPath).filePath(WorkFileName(CM)), shipped);
    } else {
        // Anew indeed: the old file's swapped edges and header settings carry over no more. Without
        // ports to generate from (the server away) the old file stays rather than none.
        WriteGeneratedLayout(true);
    }
    OpenLayout(LayoutFileName());
    if (!closeFailure.isEmpty())
        ShowStatus(stError, closeFailure, nullptr);
    else if (LayoutOpen())
        ShowStatus(stInfo, QStringLiteral("Layout reset."), nullptr);
}

void TfrmMain::actLoadRtgExecute() {
    if (dlgRtgDir.isEmpty()) dlgRtgDir = UserPath;
    const QString file = Dialogs().OpenFile(
        this, {QStringLiteral("Load Routing"), QStringLiteral("rtg"), RtgFilter, dlgRtgDir, OpenFlags});
    if (file.isEmpty()) return;
    dlgRtgDir = QFileInfo(file).absolutePath();
    LoadRoutingFile(file);
}

// Either form, as one undo step; the status line says how it went.
void TfrmMain::LoadRoutingFile(const QString& File) {
    if (!View.R) return;
    int32_t skipped = 0;
    if (View.R->ManySources() && fGraphParts) {
        QFile f(File);
        if (!f.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open File \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(File), f.errorString()));
        const QByteArray bytes = f.readAll();
        if (TGraphRouting::Recognise(bytes)) {
            // A line the reader cannot take refuses the whole File: half a routing is no routing.
            QString refusal;
            const TGraphRouting routing = TGraphRouting::Parse(bytes, &refusal);
            if (!refusal.isEmpty()) {
                ShowStatus(stError,
                           QStringLiteral("Error: \"%1\", %2.").arg(QDir::toNativeSeparators(File), refusal),
                           nullptr);
                return;
            }
            ShowLoaded(fGraphParts->LoadRouting(*View.R, routing));
            return;
        }
    }
    {
        // Read-only: loading a routing never rewrites the user's File.
        const std::unique_ptr<TConfig> store = TConfig::CreateRO(File, TRouter::RoutingSection, this);
        // A layout, a text or an empty File would otherwise clear every route.
        if (!store->Document().SectionExists(TRouter::RoutingSection)) {
            ShowStatus(
                stError,
                QStringLiteral("Error: \"%1\" holds no routing data.").arg(QDir::toNativeSeparators(File)),
                nullptr);
            return;
        }
        skipped = View.R->Load(*store);
        // A graph's routing names ports; those absent now (either end) are skipped.
        if (RtgIfc && RtgIfc->Graph()) {
            QSet<int16_t> dests;
            for (const TRouter::TRoute& r : View.R->RtgSlots())
                dests.insert(r.DestID);
            QStringList lines;
            store->ReadEntries(lines);
            for (const QString& line : lines) {
                const QString k = line.section(QLatin1Char('='), 0, 0).trimmed();
                int32_t id = -1, src = -1;
                if (TryStrToInt(k, id) && !dests.contains(static_cast<int16_t>(id)) &&
                    TryStrToInt(store->ReadString(k, QString()), src) && src >= 0 && src <= MaxChnId)
                    ++skipped;
            }
        } else {
            skipped = 0;
        }
    }
    ShowLoaded(skipped);
}

void TfrmMain::ShowLoaded(int32_t Skipped) {
    if (Skipped == 1)
        ShowStatus(stInfo, QStringLiteral("Routing loaded; 1 route skipped because its ports are absent."),
                   nullptr);
    else if (Skipped > 0)
        ShowStatus(
            stInfo,
            QStringLiteral("Routing loaded; %1 routes skipped because their ports are absent.").arg(Skipped),
            nullptr);
    else
        ShowStatus(stInfo, QStringLiteral("Routing loaded successfully."), nullptr);
}

void TfrmMain::actSaveRtgExecute() {
    if (dlgRtgDir.isEmpty()) dlgRtgDir = UserPath;
    const QString file = Dialogs().SaveFile(
        this, {QStringLiteral("Save Routing"), QStringLiteral("rtg"), RtgFilter, dlgRtgDir, fdSaveFlags});
    if (file.isEmpty()) return;
    dlgRtgDir = QFileInfo(file).absolutePath();
    if (!View.R) return;
    SaveRouting(file, true);
    ShowStatus(stInfo, QStringLiteral("Routing saved successfully."), nullptr);
}

void TfrmMain::actUndoExecute() {
    if (!View.R || !View.M) return;
    View.R->UndoRouteAction();
    ShowSkippedSteps();
}

void TfrmMain::actRedoExecute() {
    if (!View.R || !View.M) return;
    View.R->RedoRouteAction();
    ShowSkippedSteps();
}

// A graph step whose ports are gone is done as far as it can be.
void TfrmMain::ShowSkippedSteps() {
    if (View.R->SkippedSteps() == 1)
        ShowStatus(stInfo, QStringLiteral("1 connection skipped because its ports are absent."), nullptr);
    else if (View.R->SkippedSteps() > 0)
        ShowStatus(stInfo,
                   QStringLiteral("%1 connections skipped because their ports are absent.")
                       .arg(View.R->SkippedSteps()),
                   nullptr);
    else if (RtgIfc && !RtgIfc->bActive())
        RouteRefused();
}

// A document that is missing stays silent; one that no program could open is named, so the user
// can open it by hand.
void TfrmMain::actHelpExecute() {
    int code = 0;
    const QString doc = SwCfg->FileNameByID(QStringLiteral("RtgMatrixHlp"));
    if (!ShellOpen(doc, code) && code == 31)
        ShowStatus(stError,
                   QStringLiteral("No program could open the help document \"%1\".")
                       .arg(QDir::toNativeSeparators(QFileInfo(doc).absoluteFilePath())),
                   nullptr);
}

void TfrmMain::btnMenuClick() {
    popMain->popup(QCursor::pos());
}

void TfrmMain::FormKeyDown(QObject* Sender, int& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift) {
    if (View.M) View.M->EvKeyDown(Sender, Key, KeyChar, Shift);
}

// bDeleteFirst: the file is to hold exactly this routing. The new document is built apart from
// the old file and replaces it in one step, so a failed write never leaves the user without one.
// Otherwise the routing is merged into what the file holds.
void TfrmMain::SaveRouting(const QString& FileName, bool bDeleteFirst) {
    if (!View.R) return;
    if (View.R->ManySources() && fGraphParts) {
        // Ports by name. The accumulated file keeps the inputs this graph lacks now.
        TGraphRouting routing = fGraphParts->RoutingToSave(*View.R);
        if (!bDeleteFirst) {
            QFile old(FileName);
            if (old.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = old.readAll();
                if (TGraphRouting::Recognise(bytes)) {
                    TGraphRouting merged = TGraphRouting::Parse(bytes);
                    merged.Merge(routing);
                    routing = std::move(merged);
                }
            }
        }
        WriteFileAtomic(FileName, routing.Text());
        return;
    }
    if (bDeleteFirst) {
        TConfig doc(QString(), TRouter::RoutingSection, this, true);
        View.R->Save(doc);
        WriteFileAtomic(FileName, doc.Document().SaveToBytes());
        return;
    }
    TConfig store(FileName, TRouter::RoutingSection, this);
    View.R->Save(store);
    // Written here, changed or not, so that the file exists and a failure is seen.
    store.Flush();
}
