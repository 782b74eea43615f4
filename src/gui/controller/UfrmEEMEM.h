#pragma once
// "Load /save data to/from Kelvox internal EEPROM": moves the whole controller settings image between
// the controller's internal EEPROM and "KelvoxEemem.ini" in the Vantor folder. Each button queues one
// transfer (scheduler slots 20 and 21), which runs to its end inside one scheduler tick.
#include <QDialog>

class QPushButton;

namespace tarnix {

class AppContext;

class TfrmEEMEM : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEEMEM(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmEEMEM() override;

    // The window, shown without blocking and on top of the others: the one that exists is brought
    // forward, else a new one is made. It is deleted when closed.
    static TfrmEEMEM* Open(AppContext& ctx);

    // Slot 20: every block from the controller into the settings image, then the file (with a backup
    // of the one it replaces).
    void RunEememSave();
    // Slot 21: the file into the settings image, then every block to the controller.
    void RunEememLoad();

    void RzBitBtn_SaveClick();
    void RzBitBtn_LoadClick();

    QPushButton* RzBitBtn_Save;
    QPushButton* RzBitBtn_Load;
    QPushButton* RzBitBtn_Help;
    QPushButton* RzBitBtn_Exit;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    AppContext& ctx_;
};

// The live window, while one exists; the scheduler tests it before running slots 20 and 21.
extern TfrmEEMEM* frmEEMEM;

} // namespace tarnix
