/*
 * Shows the calibration summary in an editable rich-text window: the summary is built as RTF into
 * a scratch file, loaded into a LimitedTextEdit, and can then be edited, opened, saved, printed or
 * handed to another program. Toolbar and menu actions change formats through mergeFormat, and
 * EditorSelectionChange mirrors the cursor's format back into the buttons, font boxes and ruler
 * markers, with updating_ set so that mirroring is not taken as an edit. loadIntoEditor swaps
 * whole documents and reconnects modification tracking. FormClose runs once, from finished or the
 * destructor, closing a poller this window created and storing the window's place.
 */
#include "summaries/UfrmRtf.h"

#include "summaries/LimitedTextEdit.h"
#include "summaries/RulerFrame.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "calibration/UfrmCalswr.h"
#include "shell/AppContext.h"
#include "shell/Globals.h"
#include "shell/HelpLink.h"
#include "shell/UIniData.h"
#include "shell/WindowPlace.h"
#include "summaries/DocumentLauncher.h"
#include "summaries/RtfReader.h"
#include "summaries/RtfWriter.h"
#include "summaries/SummaryExport.h"
#include "summaries/SummaryPrint.h"
#include "summaries/UfrmPreSetup.h"
#include "summaries/UfrmSummaryExport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tarnix {

// Replaceable launcher: with document true, program is the saved document's path and openDocument
// chooses its program; otherwise the program is started detached with the parameters split as a
// shell would. Returns why it failed, empty on success.
std::function<QString(const QString&, const QString&, bool)> TfrmRtf::Launcher =
    [](const QString& program, const QString& parameters, bool document) -> QString {
    if (document)
        return openDocument(program, parameters);
    if (!QProcess::startDetached(program, QProcess::splitCommand(parameters)))
        return "it was not found or may not be run";
    return {};
};

namespace {

const char* const kFileFilter = "Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt);;All Files (*)";

// Points to pixels at 96 per inch: 9 pt gives 12 px, 15 pt gives 20 px.
int px(double points) {
    return int(std::lround(points * 4.0 / 3.0));
}

// A 9 × 10 label with a 9-pixel glyph, used as a draggable indent marker on the ruler.
QLabel* marker(QWidget* parent, const char* name, const QString& glyph) {
    auto* m = new QLabel(glyph, parent);
    m->setObjectName(name);
    m->setFixedSize(9, 10);
    m->setAlignment(Qt::AlignCenter);
    QFont f = m->font();
    f.setPixelSize(9);
    m->setFont(f);
    m->setCursor(Qt::SizeHorCursor);
    return m;
}

} // namespace

TfrmRtf::TfrmRtf(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmRtf");
    // FormCreate: the poller that holds the calibration records, when none exists.
    if (!frmCalswr) {
        // ownPoller_ marks the poller as this window's, so FormClose closes only one it made.
        ownPoller_ = new TfrmCalswr(ctx_);
        frmCalswr = ownPoller_;
        ownPoller_->InitPoller();
    }
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar");
    // The editor refuses typed, pasted or dropped text beyond MaxEditorChars characters.
    Editor = new LimitedTextEdit(MaxEditorChars, this);
    Editor->setObjectName("Editor");
    Editor->setAccessibleName("Summary text");
    Editor->setAcceptRichText(true);
    Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines are not wrapped; long lines are reached with the always-shown horizontal scroll bar.
    Editor->setLineWrapMode(QTextEdit::NoWrap);
    Editor->document()->setDocumentMargin(6);
    Ruler = new RulerFrame(this, Editor);
    Ruler->setObjectName("Ruler");
    Ruler->setFixedHeight(24);
    // The first-line marker points down on the top row; the left marker sits at y 12. RightInd's x
    // is set only by EditorSelectionChange.
    FirstInd = marker(Ruler, "FirstInd", QString(QChar(0x25BD)));
    LeftInd = marker(Ruler, "LeftInd", QString(QChar(0x25B3)));
    RightInd = marker(Ruler, "RightInd", QString(QChar(0x25B3)));
    FirstInd->move(2, 0);
    LeftInd->move(2, 12);
    // The filter lets eventFilter drag the markers.
    for (QLabel* m : {FirstInd, LeftInd, RightInd})
        m->installEventFilter(this);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusPane = new QLabel(this);
    StatusPane->setObjectName("StatusPane");
    StatusPane->setMinimumWidth(120);
    StatusBar->addWidget(StatusPane);

    // Makes a named action connected to slot; a checkable action passes its new checked state to
    // the slot.
    auto action = [this](const char* name, const QString& text, auto slot, bool checkable = false) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto style = [this](QStyle::StandardPixmap p) { return this->style()->standardIcon(p); };
    OpenButton = action("OpenButton", "Open", &TfrmRtf::FileOpen);
    OpenButton->setIcon(style(QStyle::SP_DialogOpenButton));
    SaveButton = action("SaveButton", "Save", &TfrmRtf::FileSave);
    SaveButton->setIcon(style(QStyle::SP_DialogSaveButton));
    PrintButton = action("PrintButton", "Print", &TfrmRtf::PrintSummary);
    PrintSetupButton = action("PrintSetupButton", "Print setup", &TfrmRtf::PrintSetup);
    UndoButton = action("UndoButton", "Undo", [this] { Editor->undo(); });
    CutButton = action("CutButton", "Cut", [this] { Editor->cut(); });
    CopyButton = action("CopyButton", "Copy", [this] { Editor->copy(); });
    PasteButton = action("PasteButton", "Paste", [this] { Editor->paste(); });
    // Ignored while updating_ is set by EditorSelectionChange; otherwise the weight goes onto the
    // selection or the typing format.
    BoldButton = action(
        "BoldButton", "B",
        [this](bool on) {
            if (updating_)
                return;
            QTextCharFormat f;
            f.setFontWeight(on ? QFont::Bold : QFont::Normal);
            mergeFormat(f);
        },
        true);
    ItalicButton = action(
        "ItalicButton", "I",
        [this](bool on) {
            if (updating_)
                return;
            QTextCharFormat f;
            f.setFontItalic(on);
            mergeFormat(f);
        },
        true);
    UnderlineButton = action(
        "UnderlineButton", "U",
        [this](bool on) {
            if (updating_)
                return;
            QTextCharFormat f;
            f.setFontUnderline(on);
            mergeFormat(f);
        },
        true);
    // Each alignment gets its own closure; afterwards EditorSelectionChange re-checks the buttons,
    // so only the one matching the block stays checked even when a checked button is clicked
    // again.
    auto align = [this](Qt::Alignment a) {
        return [this, a] {
            if (updating_)
                return;
            Editor->setAlignment(a);
            EditorSelectionChange();
        };
    };
    LeftAlign = action("LeftAlign", "Left", align(Qt::AlignLeft), true);
    CenterAlign = action("CenterAlign", "Centre", align(Qt::AlignHCenter), true);
    RightAlign = action("RightAlign", "Right", align(Qt::AlignRight), true);
    // On: the cursor's block or blocks become a disc list. Off: the block leaves its list and its
    // indent goes back to 0.
    BulletsButton = action(
        "BulletsButton", "Bullets",
        [this](bool on) {
            if (updating_)
                return;
            QTextCursor c = Editor->textCursor();
            if (on) {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                c.createList(lf);
            } else if (QTextList* l = c.currentList()) {
                l->remove(c.block());
                QTextBlockFormat bf = c.blockFormat();
                bf.setIndent(0);
                c.setBlockFormat(bf);
            }
        },
        true);
    ToolButton_Export =
        action("ToolButton_Export", "Open in another program", &TfrmRtf::ToolButton_ExportClick);
    // The summary windows share one help page.
    HelpButton = action("HelpButton", "Help", [] { OpenHelpAddress(helpPageForContext(2700)); });

    FontName = new QComboBox(this);
    FontName->setObjectName("FontName");
    FontName->setAccessibleName("Font");
    // Families are sorted without regard to case.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    FontName->addItems(families);
    FontName->setMinimumWidth(140);
    FontSize = new QSpinBox(this);
    FontSize->setObjectName("FontSize");
    FontSize->setAccessibleName("Font size");
    FontSize->setRange(1, 200);
    // textActivated fires only on a choice by the user, never on setCurrentIndex.
    connect(FontName, &QComboBox::textActivated, this, [this](const QString& family) {
        if (updating_)
            return;
        QTextCharFormat f;
        f.setFontFamilies({family});
        mergeFormat(f);
    });
    // valueChanged also fires when EditorSelectionChange sets the value, hence the updating_
    // guard.
    connect(FontSize, &QSpinBox::valueChanged, this, [this](int size) {
        if (updating_)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        mergeFormat(f);
    });

    for (QAction* a : {OpenButton, SaveButton, PrintButton, PrintSetupButton})
        ToolBar->addAction(a);
    ToolBar->addSeparator();
    for (QAction* a : {UndoButton, CutButton, CopyButton, PasteButton})
        ToolBar->addAction(a);
    ToolBar->addSeparator();
    ToolBar->addWidget(FontName);
    ToolBar->addWidget(FontSize);
    ToolBar->addSeparator();
    for (QAction* a :
         {BoldButton, ItalicButton, UnderlineButton, LeftAlign, CenterAlign, RightAlign, BulletsButton})
        ToolBar->addAction(a);
    ToolBar->addSeparator();
    ToolBar->addAction(ToolButton_Export);
    ToolBar->addAction(HelpButton);

    QMenu* file = MainMenu->addMenu("&File");
    file->setObjectName("FileMenu");
    FileNewItem = file->addAction("&New", this, &TfrmRtf::FileNew);
    FileOpenItem = file->addAction("&Open", this, &TfrmRtf::FileOpen);
    FileSaveItem = file->addAction("&Save", this, &TfrmRtf::FileSave);
    FileSaveAsItem = file->addAction("Save &As", this, &TfrmRtf::FileSaveAs);
    file->addSeparator();
    FilePrintItem = file->addAction("&Print", this, &TfrmRtf::PrintSummary);
    FilePrintSetupItem = file->addAction("Print &Setup", this, &TfrmRtf::PrintSetup);
    file->addSeparator();
    // done() ends this dialog's modal loop; the queued close reaches the main window only
    // afterwards, from the event loop.
    FileExitItem = file->addAction("E&xit", this, [this] {
        // Ends the program, not only this window.
        done(QDialog::Rejected);
        // Without a main window only this window closes.
        if (QWidget* main = ctx_.mainWindow())
            QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
    });
    QMenu* edit = MainMenu->addMenu("&Edit");
    edit->setObjectName("EditMenu");
    EditUndoItem = edit->addAction("&Undo", Editor, &QTextEdit::undo);
    edit->addSeparator();
    EditCutItem = edit->addAction("Cut", Editor, &QTextEdit::cut);
    EditCopyItem = edit->addAction("Copy", Editor, &QTextEdit::copy);
    EditPasteItem = edit->addAction("Paste", Editor, &QTextEdit::paste);
    edit->addSeparator();
    EditSelectAllItem = edit->addAction("Select &all", Editor, &QTextEdit::selectAll);
    // The font dialog starts from the current font; cancelling changes nothing.
    EditFontItem = edit->addAction("&Font...", this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, Editor->currentFont(), this);
        if (ok) {
            QTextCharFormat cf;
            cf.setFont(f);
            mergeFormat(cf);
        }
    });
    // Menu actions made by addAction get their object names here, after the fact.
    for (auto [a, name] : {std::pair{FileNewItem, "FileNewItem"},
                           {FileOpenItem, "FileOpenItem"},
                           {FileSaveItem, "FileSaveItem"},
                           {FileSaveAsItem, "FileSaveAsItem"},
                           {FilePrintItem, "FilePrintItem"},
                           {FilePrintSetupItem, "FilePrintSetupItem"},
                           {FileExitItem, "FileExitItem"},
                           {EditUndoItem, "EditUndoItem"},
                           {EditCutItem, "EditCutItem"},
                           {EditCopyItem, "EditCopyItem"},
                           {EditPasteItem, "EditPasteItem"},
                           {EditSelectAllItem, "EditSelectAllItem"},
                           {EditFontItem, "EditFontItem"}})
        a->setObjectName(name);

    // The custom context menu policy replaces the editor's own menu with PopupMenu at the click
    // point.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    PopupMenu->addAction("Undo", Editor, &QTextEdit::undo);
    PopupMenu->addSeparator();
    PopupMenu->addAction("Cut", Editor, &QTextEdit::cut);
    PopupMenu->addAction("Copy", Editor, &QTextEdit::copy);
    PopupMenu->addAction("Paste", Editor, &QTextEdit::paste);
    PopupMenu->addSeparator();
    PopupMenu->addAction("Select all", Editor, &QTextEdit::selectAll);
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QTextEdit::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(Editor->mapToGlobal(at)); });

    // The editor gets stretch 1 and so takes all spare height.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->setMenuBar(MainMenu);
    v->addWidget(ToolBar);
    v->addWidget(Ruler);
    v->addWidget(Editor, 1);
    v->addWidget(StatusBar);

    // Dropped files are opened; the editor's own drop would insert their names.
    Editor->setAcceptDrops(true);
    // Drops land on the viewport of a scroll area, so the filter watches both it and the editor.
    Editor->viewport()->setAcceptDrops(true);
    Editor->viewport()->installEventFilter(this);
    Editor->installEventFilter(this);

    // Cursor and format changes update the controls; text, modification and undo changes update
    // the status pane and the undo actions; clipboard changes enable or disable Paste.
    connect(Editor, &QTextEdit::cursorPositionChanged, this, &TfrmRtf::EditorSelectionChange);
    connect(Editor, &QTextEdit::currentCharFormatChanged, this, &TfrmRtf::EditorSelectionChange);
    connect(Editor, &QTextEdit::textChanged, this, &TfrmRtf::EditorChange);
    connect(Editor->document(), &QTextDocument::modificationChanged, this, &TfrmRtf::EditorChange);
    connect(Editor, &QTextEdit::undoAvailable, this, &TfrmRtf::EditorChange);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmRtf::updatePasteState);
    // finished and the destructor both call FormClose; closed_ keeps it to one run.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });

    // Puts title, ruler, controls, status and Paste into a state that matches the empty editor.
    setFileName("Untitled");
    BuildRuler();
    EditorSelectionChange();
    EditorChange();
    updatePasteState();
}

TfrmRtf::~TfrmRtf() {
    FormClose();
}

// Runs the window modally on the stack under the main window; the summary is built before exec()
// so it is shown from the start.
void TfrmRtf::Open(AppContext& ctx) {
    TfrmRtf w(ctx, ctx.mainWindow());
    w.PrepareSummary();
    w.Editor->setFocus();
    w.exec();
}

// The caption shows only the file's name, not its folder.
void TfrmRtf::setFileName(const QString& name) {
    FileName = name;
    setWindowTitle(CaptionPrefix + QFileInfo(name).fileName() + " ]");
}

// Only toolbar, ruler and menus are switched; the editor itself stays enabled.
void TfrmRtf::enableControls(bool on) {
    ToolBar->setEnabled(on);
    Ruler->setEnabled(on);
    MainMenu->setEnabled(on);
    PopupMenu->setEnabled(on);
}

// Makes a poller if none exists, loads the calibration files, restores the window's place, then
// builds the summary with the controls disabled meanwhile.
void TfrmRtf::PrepareSummary() {
    if (!frmCalswr) {
        ownPoller_ = new TfrmCalswr(ctx_);
        frmCalswr = ownPoller_;
        ownPoller_->InitPoller();
    }
    frmCalswr->LoadCalibrationFiles();
    placeWindow(*this, ctx_.settings(), WindowPlace::Summary);
    RichText.BaseFontSize = 9;
    RichText.FontName = "Ariel";
    enableControls(false);
    BuildCalibrationSummary();
    enableControls(true);
}

// The tab unit, date text and colour choice go into RichText before the builder writes the summary
// as RTF into the scratch file. A thrown error warns and leaves the editor as it was.
void TfrmRtf::BuildCalibrationSummary() {
    StatusPane->clear();
    RichText.TabUnit = QFontMetrics(QApplication::font()).horizontalAdvance("23/12/2004");
    FontName->setCurrentIndex(-1);
    RichText.DateText = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    try {
        BuildCalibrationSummaryText(RichText, frmCalswr->ForwardRecord, frmCalswr->ReflectedRecord,
                                    printInColour(), scratchFile());
    } catch (const std::exception&) {
        messages().warning("Error creating RTF file");
        return;
    }
    LoadBuiltDocument(scratchFile());
}

// One scratch name is made on first use and kept in the context, so later builds reuse it.
const std::string& TfrmRtf::scratchFile() {
    if (ctx_.dataFileName.empty())
        ctx_.dataFileName = FormTempFiles();
    return ctx_.dataFileName;
}

bool TfrmRtf::printInColour() const {
    return ctx_.reg().PrintInColor;
}

// Loading is tried up to four times, with pending events processed between tries; the scratch file
// is deleted after each try. A failure warns, naming the limit passed when there was one; either
// way the view goes to the top with no undo steps and no modified mark.
void TfrmRtf::LoadBuiltDocument(const std::string& file) {
    Editor->clear();
    Editor->setAcceptRichText(true);
    bool loaded = false;
    QString beyond;
    for (int attempt = 0; attempt < 4 && !loaded; ++attempt) {
        loaded = loadIntoEditor(QString::fromStdString(file), &beyond);
        QCoreApplication::processEvents();
        std::remove(file.c_str());
    }
    if (!loaded)
        messages().warning("Data display: Failed to load file " + file +
                           (beyond.isEmpty() ? std::string() : ": it holds " + beyond.toStdString()));
    showFromTheTop();
    Editor->document()->clearUndoRedoStacks();
    Editor->document()->setModified(false);
    EditorChange();
}

// The new document takes the editor's default font, margin and text option before reading. On
// failure it is discarded and the editor keeps its old document.
bool TfrmRtf::loadIntoEditor(const QString& path, QString* beyondLimit) {
    QTextDocument* old = Editor->document();
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(old->defaultFont());
    doc->setDocumentMargin(old->documentMargin());
    doc->setDefaultTextOption(old->defaultTextOption());
    if (!loadRtfFile(path, *doc, beyondLimit))
        return false;
    doc->setModified(false);
    // The editor deletes the document it made itself; those given to it are its children.
    const bool given = old->parent() == Editor;
    doc->setParent(Editor);
    Editor->setDocument(doc.release());
    if (given)
        delete old;
    // The signal connection made in the constructor was to the old document; the new one needs its
    // own.
    connect(Editor->document(), &QTextDocument::modificationChanged, this, &TfrmRtf::EditorChange);
    return true;
}

// Both scroll bars go to their minimum as well, since ensureCursorVisible alone may leave the view
// scrolled sideways.
void TfrmRtf::showFromTheTop() {
    Editor->moveCursor(QTextCursor::Start);
    Editor->ensureCursorVisible();
    Editor->verticalScrollBar()->setValue(Editor->verticalScrollBar()->minimum());
    Editor->horizontalScrollBar()->setValue(Editor->horizontalScrollBar()->minimum());
}

// A hundred tab-and-bar pairs, as many as RulerFrame draws ticks at most.
void TfrmRtf::BuildRuler() {
    RulerText.clear();
    for (int i = 0; i < 100; ++i)
        RulerText += "\t|";
    Ruler->update();
}

void TfrmRtf::EditorSelectionChange() {
    // Set so that the setChecked, setValue and setCurrentIndex calls below are not taken as edits.
    updating_ = true;
    const QTextBlockFormat bf = Editor->textCursor().blockFormat();
    // Indents in points, as the ruler measures them: the first line's indent from the margin, the
    // other lines' indent from the first line's, the right indent.
    const double first = (bf.leftMargin() + bf.textIndent()) * 0.75;
    const double left = -bf.textIndent() * 0.75;
    const double right = bf.rightMargin() * 0.75;
    // Example: leftMargin 40 px and textIndent -20 px give first 15 pt and left 15 pt; FirstInd
    // goes to px(15) + 2 = 22 and LeftInd to px(30) + 2 = 42.
    FirstInd->move(px(first) + 2, FirstInd->y());
    LeftInd->move(px(left + first) + 2, LeftInd->y());
    // The right marker is measured from the ruler's right end, so it moves when the window is
    // resized.
    RightInd->move(Ruler->width() - px(right + 6) - 6, RightInd->y());

    const QTextCharFormat cf = Editor->currentCharFormat();
    BoldButton->setChecked(cf.fontWeight() >= QFont::DemiBold);
    ItalicButton->setChecked(cf.fontItalic());
    UnderlineButton->setChecked(cf.fontUnderline());
    BulletsButton->setChecked(Editor->textCursor().currentList() != nullptr);
    const QFont font = Editor->currentFont();
    // A font without a point size (0 or less) shows as 9.
    FontSize->setValue(int(std::lround(font.pointSizeF() > 0 ? font.pointSizeF() : 9)));
    // A family missing from the list gives index -1, which leaves the box blank.
    FontName->setCurrentIndex(FontName->findText(font.family()));
    const Qt::Alignment a = Editor->alignment() & Qt::AlignHorizontal_Mask;
    // Left is checked whenever neither centre nor right is set, justified blocks included.
    LeftAlign->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
    CenterAlign->setChecked(bool(a & Qt::AlignHCenter));
    RightAlign->setChecked(bool(a & Qt::AlignRight));
    updating_ = false;
}

void TfrmRtf::EditorChange() {
    // The status pane reads "Modified" only while the document is marked as modified.
    StatusPane->setText(Editor->document()->isModified() ? "Modified" : "");
    const bool undo = Editor->document()->isUndoAvailable();
    UndoButton->setEnabled(undo);
    EditUndoItem->setEnabled(undo);
}

void TfrmRtf::updatePasteState() {
    const bool can = Editor->canPaste();
    PasteButton->setEnabled(can);
    EditPasteItem->setEnabled(can);
}

void TfrmRtf::mergeFormat(const QTextCharFormat& f) {
    // The selection's attributes, or the typing attributes when nothing is selected.
    Editor->mergeCurrentCharFormat(f);
    // Re-reads the format so the buttons match what was applied.
    EditorSelectionChange();
}

void TfrmRtf::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // RightInd depends on the ruler's width.
    EditorSelectionChange();
}

bool TfrmRtf::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Editor->viewport() || watched == Editor) {
        // Drags that carry URLs are accepted before the editor sees them, so it never inserts
        // their names.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* d = static_cast<QDropEvent*>(event);
            if (d->mimeData()->hasUrls()) {
                d->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(event);
            const QList<QUrl> urls = d->mimeData()->urls();
            // Only the first URL is opened, and only when it is a local file; other drops reach
            // the editor, whose insertion keeps to the character limit.
            if (!urls.isEmpty() && urls.front().isLocalFile()) {
                OpenFile(urls.front().toLocalFile());
                d->acceptProposedAction();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }
    auto* m = qobject_cast<QLabel*>(watched);
    // Markers move only while the ruler is enabled; g centres the marker on the pointer.
    if (m && (m == FirstInd || m == LeftInd || m == RightInd) && Ruler->isEnabled()) {
        const int g = m->width() / 2;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            dragging_ = m;
            const int x = m->mapToParent(me->position().toPoint()).x();
            m->move(x - g, m->y());
            return true;
        }
        if (event->type() == QEvent::MouseMove && dragging_ == m) {
            auto* me = static_cast<QMouseEvent*>(event);
            const int x = m->mapToParent(me->position().toPoint()).x();
            m->move(x - g, m->y());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && dragging_ == m) {
            dragging_ = nullptr;
            // Only the release changes the paragraph: the marker's final x becomes the new indent.
            markerReleased(m, m->x());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Reverses EditorSelectionChange: L is the marker's left edge, turned into points (× 0.75) and
// then into pixels (× 4 / 3) for the block format. With g = 4, FirstInd at L = 22 gives first =
// round(20 × 0.75) = 15 pt; left is recomputed so the left marker keeps its place on the ruler.
void TfrmRtf::markerReleased(QLabel* m, int L) {
    const int g = m->width() / 2;
    QTextCursor c = Editor->textCursor();
    QTextBlockFormat bf = c.blockFormat();
    double first = (bf.leftMargin() + bf.textIndent()) * 0.75;
    double left = -bf.textIndent() * 0.75;
    double right = bf.rightMargin() * 0.75;
    if (m == FirstInd) {
        first = std::lround((L + g - 6) * 0.75);
        left = std::lround((LeftInd->x() + g - 6) * 0.75) - first;
    } else if (m == LeftInd) {
        left = std::lround((L + g - 6) * 0.75) - first;
    } else {
        // Example: a 600-pixel ruler with the marker at 580 gives round(22 × 0.75) − 12 = 5 pt.
        right = std::lround((Ruler->width() + g - L - 2) * 0.75) - 12;
    }
    bf.setLeftMargin((first + left) * 4.0 / 3.0);
    bf.setTextIndent(-left * 4.0 / 3.0);
    bf.setRightMargin(right * 4.0 / 3.0);
    c.setBlockFormat(bf);
    // Setting the cursor again lets the editor report the new block format.
    Editor->setTextCursor(c);
    EditorSelectionChange();
}

void TfrmRtf::FileNew() {
    Editor->clear();
    Editor->document()->clearUndoRedoStacks();
    setFileName("Untitled");
    // A new document is always editable, even after a read-only file.
    Editor->setReadOnly(false);
    Editor->document()->setModified(false);
    EditorChange();
}

bool TfrmRtf::OpenFile(const QString& path) {
    QString beyond;
    // On failure the editor keeps its document; the message names the limit passed, when there was
    // one.
    if (!loadIntoEditor(path, &beyond)) {
        if (beyond.isEmpty())
            messages().error("Cannot open file \"" + path.toStdString() + "\".");
        else
            messages().error("Cannot open file \"" + path.toStdString() + "\": it holds " +
                             beyond.toStdString() +
                             ", the most this editor reads.\n\rThe file is not changed, and the editor keeps "
                             "what it showed.");
        return false;
    }
    setFileName(path);
    const int count = Editor->document()->characterCount() - 1;
    // A document larger than the limit is kept whole but made read-only, since the editor cannot
    // take edits of it.
    Editor->setReadOnly(count > MaxEditorChars);
    if (count > MaxEditorChars)
        messages().info(QFileInfo(path).fileName().toStdString() + " holds " + std::to_string(count) +
                        " characters, more than the " + std::to_string(MaxEditorChars) +
                        " this editor can edit.\n\rIt is opened whole, for reading only: it can be printed, "
                        "exported and saved, never cut short.");
    showFromTheTop();
    Editor->document()->clearUndoRedoStacks();
    Editor->document()->setModified(false);
    EditorSelectionChange();
    EditorChange();
    return true;
}

void TfrmRtf::FileOpen() {
    QFileDialog d(this, "Open", QString::fromStdString(programFolder()), kFileFilter);
    d.setObjectName("OpenDialog");
    d.setFileMode(QFileDialog::ExistingFile);
    // The non-native dialog has a layout, so the read-only box can be added to its grid; without a
    // grid the box is never shown and stays unchecked.
    d.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog's read-only box: the document opens for reading only.
    auto* readOnly = new QCheckBox("Open as &read-only", &d);
    readOnly->setObjectName("ReadOnlyBox");
    if (auto* grid = qobject_cast<QGridLayout*>(d.layout()))
        grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return;
    // Read-only is applied only after a successful open.
    if (OpenFile(d.selectedFiles().front()) && readOnly->isChecked())
        Editor->setReadOnly(true);
}

bool TfrmRtf::SaveFile(const QString& path) {
    QString error;
    // A path ending in ".txt" is saved as plain text; other names are saved as RTF.
    if (!saveRtfFile(path, *Editor->document(), &error)) {
        messages().error("Cannot save file \"" + path.toStdString() + "\": " + error.toStdString());
        return false;
    }
    Editor->document()->setModified(false);
    EditorChange();
    return true;
}

void TfrmRtf::FileSave() {
    // FileName equals the placeholder only until a path has been opened or saved.
    if (FileName == "Untitled")
        FileSaveAs();
    else
        SaveFile(FileName);
}

void TfrmRtf::SaveAsFile(const QString& path) {
    if (QFileInfo::exists(path)) {
        Message m{
            MsgIcon::Confirmation, "OK to overwrite " + path.toStdString(), MsgButtons::YesNoCancel, {}};
        // Only Yes goes on; No and Cancel both leave the file as it was.
        if (messages().show(m) != MsgResult::Yes)
            return;
    }
    // The window takes the new name only after a successful save.
    if (SaveFile(path))
        setFileName(path);
}

void TfrmRtf::FileSaveAs() {
    QFileDialog d(this, "Save As", QString::fromStdString(programFolder()), kFileFilter);
    d.setObjectName("SaveDialog");
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets ".RTF".
    d.setDefaultSuffix("RTF");
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setOption(QFileDialog::DontConfirmOverwrite); // the window asks itself
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return;
    const QString path = d.selectedFiles().front();
    if (!QFileInfo(path).absoluteDir().exists()) {
        messages().error("The folder of \"" + path.toStdString() + "\" does not exist.");
        return;
    }
    SaveAsFile(path);
}

void TfrmRtf::ApplyPrintLayout() {
    // Reads the 'S' print settings, turns them into Layout, then puts Layout onto Printer.
    ctx_.settings().LoadPrintSettings('S');
    ApplyPrintConfiguration(ctx_.reg().Print, Layout);
    // The page header is given no text (whether it shows stays as configured, and is saved so); the
    // footer carries the credit line and the page numbers.
    applyPrintLayout(Layout, Printer);
}

int TfrmRtf::PrintTo(QPrinter& printer) {
    const QTextCursor c = Editor->textCursor();
    // With a selection, only it is printed, copied into a document with the editor's default font.
    if (c.hasSelection()) {
        QTextDocument selection;
        selection.setDefaultFont(Editor->document()->defaultFont());
        QTextCursor(&selection).insertFragment(c.selection());
        return printRichText(selection, printer, Layout, CreditText);
    }
    return printRichText(*Editor->document(), printer, Layout, CreditText);
}

void TfrmRtf::PrintSummary() {
    // The layout goes onto the printer before the dialog, so the dialog opens with it.
    ApplyPrintLayout();
    QPrintDialog d(&Printer, this);
    d.setObjectName("PrintDialog");
    if (d.exec() == QDialog::Accepted)
        PrintTo(Printer);
}

void TfrmRtf::PrintSetup() {
    TfrmPreSetup pre(this);
    pre.setWindowTitle(" Summary print setup");
    if (pre.exec() != QDialog::Accepted)
        return;
    ApplyPrintLayout();
    QPrintPreviewDialog preview(&Printer, this);
    preview.setObjectName("PrintPreview");
    // The preview calls this on each repaint and prints into its own printer.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    preview.exec();
    if (messages().confirm("Do you want to save your changes as defaults for this workstation ?", {},
                           MsgButtons::YesNo)) {
        // What the preview's page setup changed on Printer goes back into Layout, then into the
        // stored configuration.
        capturePrintLayout(Printer, Layout);
        CapturePrintConfiguration(Layout, ctx_.reg().Print);
        ctx_.settings().SavePrintSettings('S');
    }
}

void TfrmRtf::ToolButton_ExportClick() {
    TfrmSummaryExport d(ctx_.settings(), this);
    d.PrepareExport();
    d.exec();
    // An empty program means nothing is exported.
    if (d.ExportProgram.isEmpty())
        return;
    // The document is saved to the export path first; if that fails nothing is started.
    if (!SaveFile(d.ExportPath))
        return;
    // A program equal to the path means the desktop chooses the program.
    const bool document = d.ExportProgram == d.ExportPath;
    const QString why = Launcher(d.ExportProgram, d.ExportParameters, document);
    if (!why.isEmpty())
        messages().warning((document ? "The document " + d.ExportPath + " could not be opened"
                                     : "The program \"" + d.ExportProgram + "\" could not be started")
                               .toStdString() +
                           ": " + why.toStdString() + ".\n\rThe document is saved as " +
                           d.ExportPath.toStdString() + ".");
}

void TfrmRtf::closeEvent(QCloseEvent* e) {
    // Closing never asks about unsaved changes.
    QDialog::closeEvent(e);
    // Accepted whatever the modified state.
    e->accept();
}

// Runs once; the poller is closed only while it is still the shared one, then forgotten, and the
// window's place is stored.
void TfrmRtf::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    if (ownPoller_) {
        if (frmCalswr == ownPoller_)
            ownPoller_->FormClose();
        ownPoller_ = nullptr;
    }
    keepWindowPlace(*this, ctx_.settings(), WindowPlace::Summary);
}

// The menu entry that opens this window from Menu_Swr under MI_CalSummary.
WindowEntry calSummaryEntry() {
    WindowEntry e;
    e.windowClass = "TfrmRtf";
    e.place = "Menu_Swr";
    e.item = "MI_CalSummary";
    e.caption = "Power calibration summary";
    e.open = [](AppContext& c) { TfrmRtf::Open(c); };
    return e;
}

} // namespace tarnix
