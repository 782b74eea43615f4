#pragma once
// "Kelvox SWR meter - calibration": the modal window that calibrates one channel (forward or
// reflected) of the controller's SWR/power meter. The user keys the transmitter into a dummy load,
// double-clicks a row to capture the live ADC reading and types the watts an external wattmeter
// shows; the points are normalised into a table of watts every 32 ADC counts, kept in a calibration
// file and sent to the controller (slot 38). A chart beside the grid draws the points and the table.
#include "calibration/CalColumns.h"
#include "calibration/SwrCal.h"

#include <QDialog>
#include <QString>
#include <string>

class QButtonGroup;
class QDoubleSpinBox;
class QFileDialog;
class QGroupBox;
class QLCDNumber;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QTimer;

namespace tarnix {

class AppContext;
class SwrCurve;

class TfrmCal : public QDialog {
    Q_OBJECT
public:
    enum Column { Col_Id = CalColumnId, Col_ADC = CalColumnAdc, Col_Watts = CalColumnWatts };
    // The radio group's items.
    enum { DataAsEntered = 0, DataNormalised = 1 };

    explicit TfrmCal(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmCal() override;

    SwrChannel Channel = SwrChannel::Forward;
    // Creates the poller when there is none and starts its polling; titles, filters and the heading
    // of the channel.
    void PrepareWindow();

    // --- what the window holds ---
    SwrCalRecord Working;
    SwrCalRecord Normalised;
    bool ShowingNormalised = false;
    QString FileName = "untitled";
    int CurrentReading = 0;
    // Edits (points, watts, settings, comment) since the last new calibration, open or save.
    bool Modified = false;

    // --- handlers ---
    void FormShow();
    void FormClose();
    void TimerAdcTimer();
    // A double click on a row's id or ADC cell takes the live reading into the row; on its watts cell
    // it only edits the watts.
    void dxDBGridCalDblClick();
    // The live ADC reading into the current row (0 for the zero point, row 1); also Ctrl+R in the grid.
    void TakeReading();
    // True when there are no unsaved edits, or the user agrees to lose them.
    bool MayDiscardEdits();
    void RzBitBtn_NewClick();
    void RzBitBtn_OpenClick();
    void RzBitBtn_SaveClick();
    void RzBitBtn_CalClick();
    void RzRadioGroup_CalABClick();
    void RzBitBtn_VantorClick();
    void RzBitBtn_HelpClick();
    void RzBitBtn_ExitClick();
    // Slot 38: normalises and shows, then sends the table and reports both checksums.
    void SendCalibration();

    // --- the steps the handlers share ---
    void NewCalibration();
    void GridToRecord();
    void RecordToGrid(const SwrCalRecord& r);
    void UpdateCaption();
    // Reads a calibration file into the working record and shows it under that name (the Open
    // button after its dialog).
    void OpenFile(const QString& path);
    // The Save button before its dialog: the grid into the working record, then normalised (its
    // messages shown; a refusal keeps the record's tables as they are).
    void NormaliseForSave();
    // Writes the working record (the Save button after its dialog).
    void SaveFile(const QString& path);

    // The radio group's selection; selecting another item runs RzRadioGroup_CalABClick.
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    // What the LED display shows: "----" or the reading.
    QString LedText() const { return ledText_; }

    QStandardItemModel* Dataset;
    QTableView* dxDBGridCal;
    QLabel* RzLabel_Heading;
    QSpinBox* RzSpinEdit_FsWatts;
    QDoubleSpinBox* RzSpinEdit_MismatchWatts;
    QSpinBox* RzSpinEdit_MismatchSeconds;
    QLabel* RzLabel_MismatchWatts;
    QLabel* RzLabel_MismatchSeconds;
    QPlainTextEdit* RzMemo_Comment;
    QLCDNumber* RzLEDDisplay;
    QGroupBox* RzRadioGroup_CalAB;
    QButtonGroup* RzRadioGroup_CalAB_Items;
    QPushButton* RzBitBtn_New;
    QPushButton* RzBitBtn_Open;
    QPushButton* RzBitBtn_Save;
    QPushButton* RzBitBtn_Cal;
    QPushButton* RzBitBtn_Vantor;
    QPushButton* RzBitBtn_Help;
    QPushButton* RzBitBtn_Exit;
    QFileDialog* SaveDialog1;
    QFileDialog* OpenDialog1;
    QTimer* TimerAdc;
    SwrCurve* Curve;

protected:
    void done(int r) override;
    void showEvent(QShowEvent* e) override;

private:
    // Filling the controls from a record is no edit.
    class QuietEdits {
    public:
        explicit QuietEdits(TfrmCal& w) : w_(w), was_(w.quiet_) { w_.quiet_ = true; }
        ~QuietEdits() { w_.quiet_ = was_; }

    private:
        TfrmCal& w_;
        bool was_;
    };
    void noteEdit();
    // The record the grid and controls describe, over the working record's other fields.
    SwrCalRecord recordFromGrid() const;
    void redrawCurve();
    // The setting that names this channel's file.
    std::string& calFileSetting() const;

    AppContext& ctx_;
    int itemIndex_ = DataAsEntered;
    bool shown_ = false;
    bool closed_ = false;
    bool fillingGrid_ = false;
    bool quiet_ = false;
    QString ledText_ = "----";
    bool ownsPoller_ = false;
};

// The live window, while one exists; the scheduler tests it before running slot 38.
extern TfrmCal* frmCal;

class WindowRegistry;
// The menu items "Forward power calibration" and "Reflected power calibration", the scheduler slots of
// the calibration window and its poller (38 and 27), and the window's stop on the tour.
void addSwrWindows(WindowRegistry& r);

} // namespace tarnix
