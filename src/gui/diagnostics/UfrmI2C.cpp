/*
 * Modal dialog that edits the I2C part of the eemem settings file: a task table backed by
 * I2cTaskModel, device enables, address choices and two DAC trims. PrepareI2cWindow reads the file
 * into the context's image, turns the image into an I2cForm and spreads the form over the widgets,
 * then requests the controller's DAC values. Form gathers the widgets back, and Accept stores the
 * form into the image and writes the file. Each trim change goes out at once through a requested
 * slot, with DacToSend telling SendDacValue which trim changed. frmI2C points to the live dialog.
 */
#include "diagnostics/UfrmI2C.h"

#include "base/Messages.h"
#include "config/UEememIni.h"
#include "diagnostics/I2cTaskModel.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnix {

// Set by the constructor; cleared by the destructor only if it still points here.
TfrmI2C* frmI2C = nullptr;

namespace {

// Adds the texts in order, so a line's index is its text's position in the table.
template <typename Texts> QComboBox* pickList(QWidget* parent, const char* name, const Texts& texts) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (std::string_view t : texts)
        box->addItem(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    return box;
}

// A stored address in its box: its line, or, for a value no line stands for, a line of its own that
// shows the value as held (and gives it back until another line is chosen).
void showAddress(QComboBox* box, int lines, int value) {
    while (box->count() > lines)
        box->removeItem(lines);
    if (value >= 0 && value < lines) {
        box->setCurrentIndex(value);
        return;
    }
    box->addItem(QString::fromStdString(heldAddressText(value)), value);
    box->setCurrentIndex(lines);
}

// The address a box holds: its line's index, a held value, or −1 with nothing selected.
int addressOf(const QComboBox* box, int lines) {
    const int i = box->currentIndex();
    // For example, with 8 lines, index 8 returns the held data (say 12), index 3 returns 3, and no
    // selection gives -1.
    return i >= lines ? box->itemData(i).toInt() : i;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

TfrmI2C::TfrmI2C(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    frmI2C = this;
    setObjectName("frmI2C");
    setWindowTitle(I2cCaption);
    // The dialog is modal.
    setModal(true);

    Tasks = new I2cTaskModel(this);
    dxDBGrid_Tasks = new QTableView(this);
    dxDBGrid_Tasks->setObjectName("dxDBGrid_Tasks");
    dxDBGrid_Tasks->setAccessibleName("I2C tasks");
    dxDBGrid_Tasks->setTabKeyNavigation(false); // arrows inside, Tab out
    dxDBGrid_Tasks->setModel(Tasks);
    // One delegate serves both the operation and the address columns.
    auto* pick = new I2cPickListDelegate(dxDBGrid_Tasks);
    dxDBGrid_Tasks->setItemDelegateForColumn(TaskColOperation, pick);
    dxDBGrid_Tasks->setItemDelegateForColumn(TaskColAddress, pick);
    // The data column stays in the model but is not shown.
    dxDBGrid_Tasks->setColumnHidden(TaskColData, true);
    dxDBGrid_Tasks->verticalHeader()->hide();
    // A click or a key opens a cell's editor; the focus coming in by Tab does not, so that Tab leaves
    // the table again.
    dxDBGrid_Tasks->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    QHeaderView* h = dxDBGrid_Tasks->horizontalHeader();
    h->setMinimumSectionSize(22);
    // At least as wide as their headings need at the font in use.
    for (auto [c, w] : {std::pair{TaskColNo, 30},
                        {TaskColLabel, 150},
                        {TaskColOperation, 250},
                        {TaskColGroup, 46},
                        {TaskColAddress, 90}})
        dxDBGrid_Tasks->setColumnWidth(c, std::max(w, h->sectionSizeHint(c)));
    // Every column from TaskColBit15 to the last is 24 px wide.
    for (int c = TaskColBit15; c < TaskColumnCount; ++c)
        dxDBGrid_Tasks->setColumnWidth(c, 24);
    // The band header sits directly above the table in the layout.
    Bands = new I2cBandHeader(h, this);
    // Every task in sight without scrolling, at the font in use.
    dxDBGrid_Tasks->setMinimumHeight(
        h->sizeHint().height() + Tasks->rowCount() * dxDBGrid_Tasks->verticalHeader()->defaultSectionSize() +
        2 * dxDBGrid_Tasks->frameWidth());

    RzCheckBox_EnablePCA9555 = new QCheckBox("Enable PCA9555 control", this);
    RzCheckBox_EnablePCA9555->setObjectName("RzCheckBox_EnablePCA9555");
    RzCheckBox_MixerEnable = new QCheckBox("H-mode mixer control", this);
    RzCheckBox_MixerEnable->setObjectName("RzCheckBox_MixerEnable");
    RzCheckBox_RooferEnable = new QCheckBox("SSB/CW roofer switching", this);
    RzCheckBox_RooferEnable->setObjectName("RzCheckBox_RooferEnable");

    RzCombo_BpfType = pickList(this, "RzCombo_BpfType", BpfTypeTexts);
    RzCombo_BpfAddress = pickList(this, "RzCombo_BpfAddress", AddressTexts);
    // The two boxes built from AddressTexts show FirstAddressComboText on their first line in
    // place of the table's own text.
    RzCombo_BpfAddress->setItemText(0, QString::fromUtf8(FirstAddressComboText.data()));
    RzCombo_RooferAddress = pickList(this, "RzCombo_RooferAddress", AddressTexts);
    RzCombo_RooferAddress->setItemText(0, QString::fromUtf8(FirstAddressComboText.data()));
    RzCombo_SquarerAddress = pickList(this, "RzCombo_SquarerAddress", SquarerAddressTexts);
    RzCombo_MixerAddress = pickList(this, "RzCombo_MixerAddress", MixerAddressTexts);

    RzSpinEdit_SquarerDAC = new QSpinBox(this);
    RzSpinEdit_SquarerDAC->setObjectName("RzSpinEdit_SquarerDAC");
    RzSpinEdit_MixerDAC = new QSpinBox(this);
    RzSpinEdit_MixerDAC->setObjectName("RzSpinEdit_MixerDAC");
    for (QSpinBox* s : {RzSpinEdit_SquarerDAC, RzSpinEdit_MixerDAC}) {
        s->setRange(0, DacMax);
        // Without keyboard tracking, typing a number emits one valueChanged when it is committed,
        // not one per keystroke, so one DAC write goes out.
        s->setKeyboardTracking(false);
    }
    RzRB_1x = new QRadioButton("1x", this);
    RzRB_1x->setObjectName("RzRB_1x");
    RzRB_10x = new QRadioButton("10x", this);
    RzRB_10x->setObjectName("RzRB_10x");
    RzRB_50x = new QRadioButton("50x", this);
    RzRB_50x->setObjectName("RzRB_50x");
    RzLabel_Increment = label(this, "RzLabel_Increment", "Adjust increment");
    RzLabel_RooferAddress = label(this, "RzLabel_RooferAddress", "PCF8574A  A2 A1 A0");
    RzLabel_SquarerAddress = label(this, "RzLabel_SquarerAddress", "Squarer AD5321  A1 A0");
    RzLabel_MixerAddress = label(this, "RzLabel_MixerAddress", "Mixer AD5321  A1 A0");
    RzLabel_SquarerDAC = label(this, "RzLabel_SquarerDAC", "Squarer symmetry DAC");
    RzLabel_MixerDAC = label(this, "RzLabel_MixerDAC", "Mixer bias DAC");

    RzBitBtn_Accept = new QPushButton("Accept", this);
    RzBitBtn_Accept->setObjectName("RzBitBtn_Accept");
    RzBitBtn_Exit = new QPushButton("Exit", this);
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    RzBitBtn_Help = new QPushButton("Help", this);
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    BindHelpButton(RzBitBtn_Help, "TfrmI2C");

    // --- layout ---
    auto* layout = new QVBoxLayout(this);
    auto* tasksBox = new QGroupBox("PCA9555 16 bit I/O port: soft key and touchpad tasks", this);
    auto* tasksLayout = new QVBoxLayout(tasksBox);
    tasksLayout->addWidget(RzCheckBox_EnablePCA9555);
    tasksLayout->setSpacing(0);
    tasksLayout->addWidget(Bands);
    tasksLayout->addWidget(dxDBGrid_Tasks);
    layout->addWidget(tasksBox, 1);

    auto* devices = new QHBoxLayout;
    auto* bpf = new QGroupBox("Band pass filter switching (PCA9555)", this);
    auto* bpfGrid = new QGridLayout(bpf);
    bpfGrid->addWidget(label(bpf, "RzLabel_BpfType", "BPF type"), 0, 0);
    bpfGrid->addWidget(RzCombo_BpfType, 0, 1);
    bpfGrid->addWidget(label(bpf, "RzLabel_BpfAddress", "PCA9555  A2 A1 A0"), 1, 0);
    bpfGrid->addWidget(RzCombo_BpfAddress, 1, 1);
    bpfGrid->setRowStretch(2, 1);
    // The filter switching above the address list, so that the row keeps within a small screen's width
    // at larger fonts too.
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(bpf);
    devices->addLayout(leftColumn);

    auto* welkin = new QGroupBox("Welkin front end board", this);
    auto* wGrid = new QGridLayout(welkin);
    wGrid->addWidget(RzCheckBox_RooferEnable, 0, 0, 1, 2);
    wGrid->addWidget(RzLabel_RooferAddress, 1, 0);
    wGrid->addWidget(RzCombo_RooferAddress, 1, 1);
    wGrid->addWidget(RzCheckBox_MixerEnable, 2, 0, 1, 2);
    wGrid->addWidget(RzLabel_SquarerAddress, 3, 0);
    wGrid->addWidget(RzCombo_SquarerAddress, 3, 1);
    wGrid->addWidget(RzLabel_MixerAddress, 4, 0);
    wGrid->addWidget(RzCombo_MixerAddress, 4, 1);
    wGrid->addWidget(RzLabel_SquarerDAC, 0, 2);
    wGrid->addWidget(RzSpinEdit_SquarerDAC, 0, 3);
    wGrid->addWidget(RzLabel_MixerDAC, 1, 2);
    wGrid->addWidget(RzSpinEdit_MixerDAC, 1, 3);
    wGrid->addWidget(RzLabel_Increment, 2, 2);
    auto* steps = new QHBoxLayout;
    steps->addWidget(RzRB_1x);
    steps->addWidget(RzRB_10x);
    steps->addWidget(RzRB_50x);
    wGrid->addLayout(steps, 2, 3);
    devices->addWidget(welkin, 1);

    auto* addresses = new QGroupBox("I2C addresses (each device present needs its own)", this);
    auto* aLayout = new QVBoxLayout(addresses);
    // A fixed-pitch font keeps the address bit columns aligned.
    for (const char* line :
         {"24LC512      1 0 1 0 0 0 0", "TFT display  1 1 0 1 1 1 1", "PCA9555      0 1 0 0 A2 A1 A0",
          "PCF8574A     0 1 1 1 A2 A1 A0", "AD5321       0 0 0 1 1 A1 A0"}) {
        auto* l = new QLabel(line, addresses);
        QFont f("Monospace");
        f.setStyleHint(QFont::TypeWriter);
        l->setFont(f);
        aLayout->addWidget(l);
    }
    leftColumn->addWidget(addresses);
    layout->addLayout(devices);

    auto* buttons = new QHBoxLayout;
    // No button takes Enter as default, so Enter in the table or a spin box presses nothing.
    RzBitBtn_Help->setAutoDefault(false);
    buttons->addWidget(RzBitBtn_Help);
    buttons->addStretch(1);
    for (QPushButton* b : {RzBitBtn_Accept, RzBitBtn_Exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    resize(1000, 640);

    // Each enable box refreshes which controls are enabled when it is clicked.
    connect(RzCheckBox_EnablePCA9555, &QCheckBox::clicked, this, &TfrmI2C::UpdateI2cControls);
    connect(RzCheckBox_MixerEnable, &QCheckBox::clicked, this, &TfrmI2C::UpdateI2cControls);
    connect(RzCheckBox_RooferEnable, &QCheckBox::clicked, this, &TfrmI2C::UpdateI2cControls);
    connect(RzRB_1x, &QRadioButton::clicked, this, &TfrmI2C::RzRB_1xClick);
    connect(RzRB_10x, &QRadioButton::clicked, this, &TfrmI2C::RzRB_10xClick);
    connect(RzRB_50x, &QRadioButton::clicked, this, &TfrmI2C::RzRB_50xClick);
    connect(RzSpinEdit_MixerDAC, &QSpinBox::valueChanged, this, &TfrmI2C::RzSpinEdit_MixerDACChange);
    connect(RzSpinEdit_SquarerDAC, &QSpinBox::valueChanged, this, &TfrmI2C::RzSpinEdit_SquarerDACChange);
    connect(RzBitBtn_Accept, &QPushButton::clicked, this, &TfrmI2C::RzBitBtn_AcceptClick);
    // Exit closes the dialog without writing anything.
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmI2C::~TfrmI2C() {
    if (frmI2C == this)
        frmI2C = nullptr;
}

void TfrmI2C::PrepareI2cWindow() {
    // Reads the settings file into the context's image before filling the widgets from it.
    EememIniData_type& img = ctx_.eemem();
    ReadEememIni(img, ctx_.eememIniPath());
    const I2cForm f = formOfImage(img);
    Tasks->setRows(f.rows);
    RzCombo_BpfType->setCurrentIndex(f.bpfType);
    showAddress(RzCombo_BpfAddress, static_cast<int>(AddressTexts.size()), f.bpfAddress);
    showAddress(RzCombo_RooferAddress, static_cast<int>(AddressTexts.size()), f.rooferAddress);
    showAddress(RzCombo_SquarerAddress, static_cast<int>(SquarerAddressTexts.size()), f.squarerAddress);
    showAddress(RzCombo_MixerAddress, static_cast<int>(MixerAddressTexts.size()), f.mixerAddress);
    RzCheckBox_MixerEnable->setChecked(f.mixerEnable);
    RzCheckBox_RooferEnable->setChecked(f.rooferSwitchEnable);
    RzCheckBox_EnablePCA9555->setChecked(f.enablePca);
    // The step goes back to 1x whenever the dialog is prepared.
    RzRB_1x->setChecked(true);
    setStep(1);
    // setChecked does not emit clicked, so the enabled states must be set here to match the
    // restored boxes.
    UpdateI2cControls();
    // The stored trims stand in the boxes until the controller tells its own. Without a link the
    // status poll drops every waiting request, the read among them, so they must be there already;
    // nothing goes out for them.
    {
        const QSignalBlocker mixer(RzSpinEdit_MixerDAC);
        const QSignalBlocker squarer(RzSpinEdit_SquarerDAC);
        RzSpinEdit_SquarerDAC->setValue(img.IniWelkin_SquarerDAC);
        RzSpinEdit_MixerDAC->setValue(img.IniWelkin_MixerDAC);
    }
    // After the stored values, the controller's own values are requested through the read slot.
    ctx_.request(SlotReadDacValues);
}

void TfrmI2C::UpdateI2cControls() {
    // Three separate groups: the PCA box enables the task table, the mixer box enables the squarer
    // and mixer controls, and the roofer box enables its address.
    const bool pca = RzCheckBox_EnablePCA9555->isChecked();
    dxDBGrid_Tasks->setEnabled(pca);
    Tasks->setEnabledLook(pca);
    Bands->setEnabledLook(pca);

    const bool mixer = RzCheckBox_MixerEnable->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             RzCombo_SquarerAddress, RzCombo_MixerAddress, RzSpinEdit_SquarerDAC, RzSpinEdit_MixerDAC,
             RzLabel_SquarerAddress, RzLabel_MixerAddress, RzLabel_SquarerDAC, RzLabel_MixerDAC,
             RzLabel_Increment, RzRB_1x, RzRB_10x, RzRB_50x})
        w->setEnabled(mixer);

    const bool roofer = RzCheckBox_RooferEnable->isChecked();
    RzCombo_RooferAddress->setEnabled(roofer);
    RzLabel_RooferAddress->setEnabled(roofer);
}

void TfrmI2C::setStep(int step) {
    // Both trims share one step, set from the increment buttons.
    RzSpinEdit_SquarerDAC->setSingleStep(step);
    RzSpinEdit_MixerDAC->setSingleStep(step);
}

void TfrmI2C::RzRB_1xClick() {
    setStep(1);
}

void TfrmI2C::RzRB_10xClick() {
    setStep(10);
}

void TfrmI2C::RzRB_50xClick() {
    setStep(50);
}

void TfrmI2C::RzSpinEdit_MixerDACChange() {
    // Records which trim changed and asks for the send slot. SendDacValue reads the box's value
    // when the slot runs.
    DacToSend = 'M';
    ctx_.request(SlotSendDacValue);
}

void TfrmI2C::RzSpinEdit_SquarerDACChange() {
    DacToSend = 'S';
    ctx_.request(SlotSendDacValue);
}

void TfrmI2C::SendDacValue() {
    // Any DacToSend other than 'M' sends the squarer's value.
    const int value = DacToSend == 'M' ? RzSpinEdit_MixerDAC->value() : RzSpinEdit_SquarerDAC->value();
    // A write that fails is not reported: the user sees the trim take no effect and tries again.
    tarnix::SendDacValue(ctx_.usb(), DacToSend, value);
}

void TfrmI2C::ReadDacValues() {
    // The controller's values fill the boxes when the read succeeds; otherwise the stored ones
    // from the image are shown again.
    if (auto v = tarnix::ReadDacValues(ctx_.usb())) {
        RzSpinEdit_MixerDAC->setValue(v->mixer);
        RzSpinEdit_SquarerDAC->setValue(v->squarer);
        return;
    }
    const EememIniData_type& img = ctx_.eemem();
    RzSpinEdit_SquarerDAC->setValue(img.IniWelkin_SquarerDAC);
    RzSpinEdit_MixerDAC->setValue(img.IniWelkin_MixerDAC);
}

I2cForm TfrmI2C::Form() const {
    I2cForm f;
    f.rows = Tasks->rows();
    f.bpfType = RzCombo_BpfType->currentIndex();
    // addressOf returns a held value unchanged, so an address no line stands for is written back
    // as it was read.
    f.bpfAddress = addressOf(RzCombo_BpfAddress, static_cast<int>(AddressTexts.size()));
    f.rooferAddress = addressOf(RzCombo_RooferAddress, static_cast<int>(AddressTexts.size()));
    f.squarerAddress = addressOf(RzCombo_SquarerAddress, static_cast<int>(SquarerAddressTexts.size()));
    f.mixerAddress = addressOf(RzCombo_MixerAddress, static_cast<int>(MixerAddressTexts.size()));
    f.enablePca = RzCheckBox_EnablePCA9555->isChecked();
    f.mixerEnable = RzCheckBox_MixerEnable->isChecked();
    f.rooferSwitchEnable = RzCheckBox_RooferEnable->isChecked();
    f.squarerDac = RzSpinEdit_SquarerDAC->value();
    f.mixerDac = RzSpinEdit_MixerDAC->value();
    return f;
}

void TfrmI2C::RzBitBtn_AcceptClick() {
    // An open cell editor gives its text to the grid as it loses the focus.
    RzBitBtn_Accept->setFocus();
    EememIniData_type& img = ctx_.eemem();
    // The form is stored into the image before the write. If the write fails, the error is shown,
    // the dialog stays open, and the image already holds the form.
    storeForm(Form(), img);
    std::string error;
    if (!WriteEememIni(img, ctx_.eememIniPath(), &error)) {
        messages().error(error);
        return;
    }
    // Closes the dialog as accepted, only after the file was written.
    accept();
}

} // namespace tarnix
