#pragma once
// The calibration summary's window: a rich-text editor with tool bar, ruler, menus and status pane, in
// which the summary is built and shown, and from which it is saved, printed or handed to another
// program.
#include "shell/WindowRegistry.h"
#include "summaries/PrintConfig.h"
#include "summaries/URichText.h"

#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QStatusBar;
class QTextCharFormat;
class QTextEdit;
class QToolBar;
class QToolButton;

namespace tarnix {

class AppContext;
class TfrmCalswr;

class TfrmRtf : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRtf(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmRtf() override;

    // What the menu item does: a window with the summary built, shown modally.
    static void Open(AppContext& ctx);

    void PrepareSummary();
    void BuildCalibrationSummary();
    void BuildRuler();
    void EditorSelectionChange();
    void EditorChange();
    void FileNew();
    void FileOpen();
    void FileSave();
    void FileSaveAs();
    void PrintSummary();
    void PrintSetup();
    void ApplyPrintLayout();
    void ToolButton_ExportClick();
    // The work of the dialogs once a file is chosen.
    bool OpenFile(const QString& path);
    bool SaveFile(const QString& path);
    // Save as to a chosen name: asks before overwriting an existing file.
    void SaveAsFile(const QString& path);
    // Prints what PrintSummary prints (the selection when there is one) on an already set-up printer.
    int PrintTo(QPrinter& printer);

    // Starts the exported document's program, or (document true) has the document opened by the
    // desktop's program for it, with the parameters; returns why that failed, empty when it started.
    static std::function<QString(const QString& program, const QString& parameters, bool document)> Launcher;

    // What may be typed: the editor takes at most this many characters. A longer file is read whole and
    // shown read-only.
    static constexpr int MaxEditorChars = 1000000;

    QString FileName;
    TRichText RichText;
    PrintLayout Layout;
    QPrinter Printer;

    QMenuBar* MainMenu;
    QToolBar* ToolBar;
    QFrame* Ruler;
    QLabel* FirstInd;
    QLabel* LeftInd;
    QLabel* RightInd;
    QTextEdit* Editor;
    QStatusBar* StatusBar;
    QLabel* StatusPane;
    QComboBox* FontName;
    QSpinBox* FontSize;
    QAction *OpenButton, *SaveButton, *PrintButton, *PrintSetupButton, *UndoButton, *CutButton, *CopyButton,
        *PasteButton, *BoldButton, *ItalicButton, *UnderlineButton, *LeftAlign, *CenterAlign, *RightAlign,
        *BulletsButton, *ToolButton_Export, *HelpButton;
    QAction *FileNewItem, *FileOpenItem, *FileSaveItem, *FileSaveAsItem, *FilePrintItem, *FilePrintSetupItem,
        *FileExitItem, *EditUndoItem, *EditCutItem, *EditCopyItem, *EditPasteItem, *EditSelectAllItem,
        *EditFontItem;
    QMenu* PopupMenu;
    QString RulerText;

protected:
    // What the caption shows before the file name, and the footer's credit line (the database's
    // printout window, a twin of this one, has its own).
    QString CaptionPrefix = " Kelvox SWR - Calibration summary: [ ";
    QString CreditText;
    void setFileName(const QString& name);
    // Loads a document just built into the scratch file (up to four attempts), deletes the file and
    // shows the document from its top, not modified.
    void LoadBuiltDocument(const std::string& file);
    void enableControls(bool on);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // The scratch file a summary is built into (formed on first use) and the print-in-colour setting.
    const std::string& scratchFile();
    bool printInColour() const;

private:
    // Reads a file into a new document, built away from the editor and then given to it whole, so
    // that it is laid out once. False when the file cannot be read or passes a limit of the reader
    // (*beyondLimit says which): the editor then keeps its document.
    bool loadIntoEditor(const QString& path, QString* beyondLimit);
    void showFromTheTop();
    void updatePasteState();
    void mergeFormat(const QTextCharFormat& f);
    void markerReleased(QLabel* marker, int left);
    void FormClose();

    AppContext& ctx_;
    TfrmCalswr* ownPoller_ = nullptr;
    bool updating_ = false;
    QLabel* dragging_ = nullptr;
    bool closed_ = false;
};

// The "Power calibration summary" item.
WindowEntry calSummaryEntry();

} // namespace tarnix
