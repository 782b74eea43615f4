/*
 * Builds the modal dialog that shows and edits the user signature row, one row per byte: a spin
 * edit plus hex, character and binary labels that SpedChange keeps in step with it. Prepare blanks
 * every edit, pauses, and asks the context to run the read slot. The scheduler later calls
 * ReadSignatureRow through the global frmUsrow, which fills the edits. A save click stores the
 * byte's index and value in members and then requests the send slot, whose handler reads that pair
 * back. The global pointer lives from the constructor to the destructor, and sigRowEntry's alive
 * check uses it so that no slot runs without a dialog.
 */
#include "diagnostics/UfrmUsrow.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/WindowRegistry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnix {

// The slot lambdas in sigRowEntry reach the open dialog through this pointer. It is null while no
// dialog exists.
TfrmUsrow* frmUsrow = nullptr;

namespace {
constexpr int OpeningPauseMs = 200;
// Every spin edit starts at this value. The constructor's closing SpedChange pass shows its labels
// until Prepare blanks the edits.
constexpr int DesignValue = 111;
} // namespace

SigRowSpinEdit::SigRowSpinEdit(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 255);
    setSingleStep(1);
    setValue(DesignValue);
    // The blank state is one step below 0, shown as nothing; the first value leaves it for good. The
    // blank text goes with it: a spin box shows its special text at its minimum, which is then 0, a
    // byte like any other.
    connect(this, &QSpinBox::valueChanged, this, [this](int v) {
        // The v >= 0 test keeps clearText's own setValue(-1) from ending the blank state it has
        // just entered. Because this connection is made in the spin edit's constructor, it runs
        // before the dialog's SpedChange connection, so blank() already reads false there.
        if (v >= 0 && minimum() < 0)
            leaveBlank();
    });
}

// setMinimum(-1) must come before setValue(-1), since the value is clamped to the range. In the
// other order the edit would land on 0 instead of the blank state.
void SigRowSpinEdit::clearText() {
    setSpecialValueText(" ");
    setMinimum(-1);
    setValue(-1);
}

// leaveBlank runs here as well as in the valueChanged lambda, so a call that does not change the
// value still ends the blank state.
void SigRowSpinEdit::setByte(int v) {
    setValue(v);
    leaveBlank();
}

// Only called once the value is at least 0, so raising the minimum never clamps the value.
void SigRowSpinEdit::leaveBlank() {
    setMinimum(0);
    setSpecialValueText(QString());
}

// Row 0 of the grid holds the headings, and byte n sits on grid row n + 1.
TfrmUsrow::TfrmUsrow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmUsrow");
    setWindowTitle("View / edit Lumo AtXmeg128 User Signature Row (bytes 0-15)");
    frmUsrow = this;

    auto* grid = new QGridLayout;
    const char* heads[] = {"Byte", "Value", "Hex", "Char", "Binary"};
    for (int c = 0; c < 5; ++c)
        grid->addWidget(new QLabel(heads[c], this), 0, c);
    for (int n = 0; n < SigRowBytes; ++n) {
        const QString num = QString::number(n);
        const int row = n + 1;
        grid->addWidget(new QLabel(num, this), row, 0);
        Sped[n] = new SigRowSpinEdit(this);
        Sped[n]->setObjectName("Sped" + num);
        Sped[n]->setAccessibleName("Byte " + num + " value");
        Hex[n] = new QLabel(this);
        Hex[n]->setObjectName("Hex" + num);
        Hex[n]->setMinimumWidth(24);
        Char[n] = new QLabel(this);
        Char[n]->setObjectName("Char" + num);
        Char[n]->setMinimumWidth(24);
        Bin[n] = new QLabel(this);
        Bin[n]->setObjectName("Bin" + num);
        Bin[n]->setMinimumWidth(70);
        grid->addWidget(Sped[n], row, 1);
        grid->addWidget(Hex[n], row, 2);
        grid->addWidget(Char[n], row, 3);
        grid->addWidget(Bin[n], row, 4);
        connect(Sped[n], &QSpinBox::valueChanged, this, [this, n] { SpedChange(n); });
        // Byte 0 gets no save button, so Save[0] stays null. SpedChange checks for that.
        if (n == 0) {
            Sped[n]->setEnabled(false); // the board's I2C address: set it from its own window
            grid->addWidget(new QLabel("Lumo I2C address", this), row, 5);
            continue;
        }
        Save[n] = new QPushButton("save", this);
        Save[n]->setObjectName("Save" + num);
        Save[n]->setAccessibleName("Save byte " + num);
        Save[n]->setAutoDefault(false); // Enter in a byte's edit must not write byte 1
        grid->addWidget(Save[n], row, 5);
        connect(Save[n], &QPushButton::clicked, this, [this, n] { SaveClick(n); });
    }
    RzBitBtn_Exit = new QPushButton("Exit", this);
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    RzBitBtn_Exit->setAutoDefault(false);
    // Exit only rejects the dialog, which ends exec() in the menu entry's open function.
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RzBitBtn_Exit);
    auto* box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addLayout(buttons);
    // The spin edits took their starting value before these connections existed, so this pass
    // fills in their labels.
    for (int n = 0; n < SigRowBytes; ++n)
        SpedChange(n);
}

// The pointer is cleared only if it still names this dialog, so a newer dialog that replaced it
// keeps its entry.
TfrmUsrow::~TfrmUsrow() {
    if (frmUsrow == this)
        frmUsrow = nullptr;
}

// The read does not happen here. It runs later, when the scheduler reaches the requested slot and
// calls ReadSignatureRow on frmUsrow.
void TfrmUsrow::Prepare() {
    for (SigRowSpinEdit* s : Sped)
        s->clearText();
    pacer().pause(OpeningPauseMs);
    ctx_.request(SlotReadSignatureRow);
}

// On failure every edit stays blank, so no save button becomes enabled.
void TfrmUsrow::ReadSignatureRow() {
    std::array<uint8_t, SigRowBytes> row{};
    if (!tarnix::ReadSignatureRow(ctx_.usb(), row)) {
        messages().warning(SigRowReadFailed);
        return;
    }
    for (int n = 0; n < SigRowBytes; ++n)
        Sped[n]->setByte(row[static_cast<size_t>(n)]);
}

// Sends the byte and value that SaveClick stored before it requested this slot. After a successful
// send it pauses for SigRowStorePauseMs.
void TfrmUsrow::SendSignatureByte() {
    if (!tarnix::SendSignatureByte(ctx_.usb(), selectedByte_, selectedValue_)) {
        messages().warning(SigRowSendFailed);
        return;
    }
    messages().info(SigRowByteSentText(selectedByte_));
    pacer().pause(SigRowStorePauseMs());
}

// For a blank edit all three labels are cleared. The byte computed from its value of -1 is then
// not shown.
void TfrmUsrow::SpedChange(int n) {
    SigRowSpinEdit* s = Sped[n];
    const bool blank = s->blank();
    const uint8_t v = ByteOf(s->value());
    Hex[n]->setText(blank ? QString() : QString::fromStdString(HexByteText(v)));
    Char[n]->setText(blank ? QString() : QString::fromStdString(SigRowCharText(v)));
    Bin[n]->setText(blank ? QString() : QString::fromStdString(SigRowBinText(v)));
    // A byte nobody has seen is not written: its "save" waits for a value.
    if (Save[n])
        Save[n]->setEnabled(!blank);
}

// Does nothing for byte 0, an index out of range, or a byte that is still blank, so nothing unseen
// is ever sent.
void TfrmUsrow::SaveClick(int n) {
    if (n < SigRowFirstWritable || n >= SigRowBytes || Sped[n]->blank())
        return;
    selectedByte_ = n;
    selectedValue_ = ByteOf(Sped[n]->value());
    ctx_.request(SlotSendSignatureByte);
}

// Opening builds the dialog, runs Prepare and then blocks in exec. Both slots use the alive check
// and are skipped when frmUsrow is null.
WindowEntry sigRowEntry() {
    WindowEntry e;
    e.windowClass = "TfrmUsrow";
    e.place = "Menu_Setup";
    e.item = "MI_LumoSigRow";
    e.caption = "Lumo Xmega User Sig Row";
    e.needsLink = true;
    e.open = [](AppContext& c) {
        // The dialog lives on the stack, so its destructor clears frmUsrow as soon as exec
        // returns.
        TfrmUsrow w(c, c.mainWindow());
        w.Prepare();
        w.exec();
    };
    auto alive = [] { return frmUsrow != nullptr; };
    e.slotOps = {
        {SlotReadSignatureRow, [] { frmUsrow->ReadSignatureRow(); }, alive},
        {SlotSendSignatureByte, [] { frmUsrow->SendSignatureByte(); }, alive},
    };
    return e;
}

} // namespace tarnix
