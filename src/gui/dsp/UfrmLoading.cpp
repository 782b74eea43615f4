/*
 * Offers a confirmation before each DSP load and then runs the load in a modal progress window.
 * Each confirmation stacks word-wrapped labels, lists the files the loader would touch and ends
 * with a button row. RunLoader shows the confirmation and deletes it; only on Proceed does it
 * create TfrmLoading. StartLoad records the target and flags and resolves the file paths; showing
 * the window starts a 500 ms single-shot timer that runs exactly one loader step, which reports
 * progress through showView. While a step runs the window refuses to close, and Exit is enabled
 * only after a step that was not refused.
 */
#include "dsp/UfrmLoading.h"

#include "base/Files.h"
#include "base/LogError.h"
#include "base/Messages.h"
#include "base/Pacer.h"
#include "config/UParams.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
#include "shell/LinkRules.h"
#include "shell/UIniData.h"
#include "shell/VantorSerialPort.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarnix {

// --- confirmation dialogs --------------------------------------------------------------------

LoaderConfirmDialog::LoaderConfirmDialog(AppContext& ctx, QWidget* parent, const QString& objectName,
                                         const QString& caption)
    : QDialog(parent), RzBitBtn_Proceed(new QPushButton("Proceed", this)),
      RzBitBtn_Cancel(new QPushButton("Cancel", this)), ctx_(ctx), texts_(new QVBoxLayout) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(true);
    RzBitBtn_Proceed->setObjectName("RzBitBtn_Proceed");
    RzBitBtn_Cancel->setObjectName("RzBitBtn_Cancel");
    // Enter accepts the dialog unless another button takes it.
    RzBitBtn_Proceed->setDefault(true);
    connect(RzBitBtn_Proceed, &QPushButton::clicked, this, &QDialog::accept);
    connect(RzBitBtn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // The texts go in their own layout ahead of the stretch, so labels added later by addText
    // still sit above it, and the button row that addButtons appends lands at the bottom.
    layout->addLayout(texts_);
    layout->addStretch(1);
    setMinimumWidth(440);
}

// Returns the label so a caller can keep it, as addFiles and the download dialog do.
QLabel* LoaderConfirmDialog::addText(const QString& name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setWordWrap(true);
    texts_->addWidget(l);
    return l;
}

// Extra buttons sit at the left, Proceed and Cancel at the right after a stretch.
void LoaderConfirmDialog::addButtons(const QList<QPushButton*>& extra) {
    auto* row = new QHBoxLayout;
    for (QPushButton* b : extra)
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(RzBitBtn_Proceed);
    row->addWidget(RzBitBtn_Cancel);
    // The cast holds because the constructor installed a QVBoxLayout as the dialog's layout.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void LoaderConfirmDialog::addFiles(LoadTarget target, int flags) {
    // The ini is read again so the listed files follow its current DspFile.
    ctx_.settings().LoadKvqIni();
    LoaderRequest request;
    request.target = target;
    request.flags = flags;
    // The request carries no USB or serial link: it only tells LoaderFiles which files the flags
    // cover.
    request.paths = loadPaths(toPosixPath(ctx_.reg().VantorFolder), ctx_.kvq().DspFile);
    request.params = &ctx_.params();
    const std::string files = LoaderFilesText(LoaderFiles(request));
    // Only flags equal to LoaderUpload alone say "written"; LoaderCode | LoaderParams, for
    // example, gives "Files sent:".
    const QString heading = flags == LoaderUpload ? "Files written:" : "Files sent:";
    RzLabel_Files = addText("RzLabel_Files", heading + "\n" + QString::fromStdString(files).trimmed());
    // Unwrapped so each path stays on one line, and selectable so it can be copied.
    RzLabel_Files->setWordWrap(false);
    RzLabel_Files->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

TfrmLoadCodeParams::TfrmLoadCodeParams(AppContext& ctx, QWidget* parent)
    : LoaderConfirmDialog(ctx, parent, "frmLoadCodeParams", "Load DSP code and parameters ") {
    addText("RzLabel1", "This loads the DSP code, the filters, the AD603 calibration and so on into the "
                        "24LC512 EEPROM of the Kelvox, and the default green, red and yellow parameter "
                        "sets too.");
    addText("RzLabel2", "Loading is by USB.");
    addText("RzLabel3", "Press Proceed to load, or Cancel to leave the EEPROM as it is.");
    addFiles(LoadTarget::Usb, LoaderCode | LoaderParams);
    addButtons();
}

TfrmLoadCode::TfrmLoadCode(AppContext& ctx, QWidget* parent)
    : LoaderConfirmDialog(ctx, parent, "frmLoadCode", "Load DSP code to Kelvox"), RzBitBtn1(RzBitBtn_Proceed),
      RzBitBtn2(RzBitBtn_Cancel) {
    // Two rows of the same two buttons only puzzle the user: one row serves.
    addText("RzLabel1", "This loads the DSP code, the filters, the AD603 calibration and so on into the "
                        "24LC512 EEPROM of the Kelvox.");
    addText("RzLabel2", "The parameter sets in the EEPROM are not changed. Loading is by USB.");
    addFiles(LoadTarget::Usb, LoaderCode);
    addButtons();
}

TfrmLoadParams::TfrmLoadParams(AppContext& ctx, QWidget* parent)
    : LoaderConfirmDialog(ctx, parent, "frmLoadParams", "Load DSP control parameters to Kelvox") {
    addText("RzLabel1", "This loads the default green, red and yellow DSP control parameter sets into the "
                        "24LC512 EEPROM of the Kelvox. The DSP code and the filters are not changed.");
    addText("RzLabel2", "Loading is by USB.");
    addFiles(LoadTarget::Usb, LoaderParams);
    addButtons();
}

TfrmDownloadParams::TfrmDownloadParams(AppContext& ctx, QWidget* parent)
    : LoaderConfirmDialog(ctx, parent, "frmDownloadParams", "Download DSP control parameters from Kelvox"),
      RzLabel_ParamFile(nullptr), RzBitBtn_Backup(new QPushButton("Backup", this)),
      RzBitBtn_Help(new QPushButton("Help", this)) {
    // The file is named once, as it stands when the dialog is built.
    const std::string file = ctx.params().UserParamFile;
    addText("RzLabel1", "This downloads the SSB and CW DSP control parameter sets of all three colours "
                        "(green, yellow and red) from the Kelvox");
    RzLabel_ParamFile = addText("RzLabel_ParamFile", "to file: " + QString::fromStdString(file));
    addText("RzLabel2", "The Kelvox keeps the parameter sets of its last download as a backup.");
    addText("RzLabel3", "The current file will be overwritten. Press Backup first to keep a copy of the "
                        "parameter files (.BAK).");
    RzBitBtn_Backup->setObjectName("RzBitBtn_Backup");
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    BindHelpButton(RzBitBtn_Help, "TfrmDownloadParams");
    // Keeps Backup from becoming the default button when it has focus, so Enter still goes to
    // Proceed.
    RzBitBtn_Backup->setAutoDefault(false);
    connect(RzBitBtn_Backup, &QPushButton::clicked, this, &TfrmDownloadParams::RzBitBtn_BackupClick);
    addFiles(LoadTarget::Usb, LoaderUpload);
    addButtons({RzBitBtn_Backup, RzBitBtn_Help});
}

void TfrmDownloadParams::RzBitBtn_BackupClick() {
    TParams& p = ctx_.params();
    // A set that did not load whole is not a copy of the files (the loader has said why).
    if (!LoadParameterFilesAndReport(p))
        return;
    // Once the files have loaded, they are saved with the first argument true, and the message
    // names the BackupPath of both the user and the extra parameter file.
    std::string error;
    if (!p.SaveParameterFiles(true, &error)) {
        messages().error("The parameter files could not be backed up: " + error);
        return;
    }
    messages().info("Parameter files backed up to:\r\n" + BackupPath(p.UserParamFile) + "\r\n" +
                    BackupPath(p.ExtraParamFile));
}

// --- loading window -----------------------------------------------------------------------------

TfrmLoading::TfrmLoading(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
      RzLabel_bytes1(new QLabel(this)), RzLabel_bytes2(new QLabel(this)), RzLabel_bytes3(new QLabel(this)),
      RzLabel_bytes4(new QLabel(this)), RzLabel_checksum(new QLabel(this)),
      RzLabel_Checksum_PC(new QLabel(this)), RzLabel_Checksum_AVR(new QLabel(this)),
      RzBitBtn_Exit(new QPushButton("Exit", this)), Timer_LoadingStart(new QTimer(this)), ctx_(ctx) {
    // The window flags give a title bar without a close button, and closeEvent and reject below
    // also refuse to close while a load is working.
    setObjectName("frmLoading");
    setModal(true);
    markProgressWindow(this);
    RzLabel_bytes1->setObjectName("RzLabel_bytes1");
    RzLabel_bytes2->setObjectName("RzLabel_bytes2");
    RzLabel_bytes3->setObjectName("RzLabel_bytes3");
    RzLabel_bytes4->setObjectName("RzLabel_bytes4");
    RzLabel_checksum->setObjectName("RzLabel_checksum");
    RzLabel_Checksum_PC->setObjectName("RzLabel_Checksum_PC");
    RzLabel_Checksum_AVR->setObjectName("RzLabel_Checksum_AVR");
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    Timer_LoadingStart->setObjectName("Timer_LoadingStart");

    auto* layout = new QVBoxLayout(this);
    // All seven labels start hidden; each loader view decides which ones appear and what they say.
    for (QLabel* l : {RzLabel_bytes1, RzLabel_bytes2, RzLabel_bytes3, RzLabel_bytes4, RzLabel_checksum,
                      RzLabel_Checksum_PC, RzLabel_Checksum_AVR}) {
        l->setVisible(false);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
    }
    QFont bold = RzLabel_checksum->font();
    bold.setBold(true);
    RzLabel_checksum->setFont(bold);
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(RzBitBtn_Exit);
    layout->addLayout(row);
    setMinimumSize(460, 260);

    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::accept);
    // The load starts half a second after the window is first shown, inside exec's event loop
    // rather than inside StartLoad.
    Timer_LoadingStart->setInterval(500);
    Timer_LoadingStart->setSingleShot(true);
    connect(Timer_LoadingStart, &QTimer::timeout, this, &TfrmLoading::Timer_LoadingStartTimer);
}

TfrmLoading::~TfrmLoading() = default;

// Must come before exec: the flags and paths it records are what the timer's step uses.
void TfrmLoading::StartLoad(LoadTarget target, int flags) {
    pumpMessages();
    flags_ = flags;
    DoCode = flags & LoaderCode;
    DoParams = flags & LoaderParams;
    DoUpload = flags & LoaderUpload;
    RzBitBtn_Exit->setEnabled(false);
    Target = target;
    // Any flags value at or above LoaderUpload gives the download title over USB.
    if (target == LoadTarget::Usb)
        setWindowTitle(flags >= LoaderUpload ? "Download params from Kelvox to PC default"
                                             : "Data to Kelvox EEPROM via USB");
    else
        setWindowTitle("Data to DSP via " + QString::fromStdString(ctx_.reg().ComPort));
    const std::string vantor = toPosixPath(ctx_.reg().VantorFolder);
    // Only an ini that exists but cannot be read is logged; a missing one is passed over.
    if (!ctx_.settings().LoadKvqIni() && fileExists(KvqIniReadPath(ctx_.reg().VantorFolder)))
        LogError(kLogKvqIniUnreadable, KvqIniReadPath(ctx_.reg().VantorFolder), "kvq.ini cannot be read", 0,
                 0, 0, 0);
    // The paths are fixed here, so a later change of DspFile does not reach this load.
    paths_ = loadPaths(vantor, ctx_.kvq().DspFile);
    CodeFile = paths_.codeFile;
    FilterListFile = paths_.filterListFile;
}

void TfrmLoading::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // started_ keeps a second show from starting the load again; the timer slot checks it too.
    if (!started_)
        Timer_LoadingStart->start();
}

void TfrmLoading::closeEvent(QCloseEvent* e) {
    // The load is not interrupted half-way; Exit is there when it is done.
    if (working_)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TfrmLoading::reject() {
    // Escape closes only when no step runs and Exit has been enabled, so the window stays while
    // the user must wait.
    if (!working_ && RzBitBtn_Exit->isEnabled())
        QDialog::reject();
}

void TfrmLoading::showView(const LoaderView& v) {
    const std::pair<QLabel*, const LoaderLabel*> labels[] = {
        {RzLabel_bytes1, &v.bytes1},
        {RzLabel_bytes2, &v.bytes2},
        {RzLabel_bytes3, &v.bytes3},
        {RzLabel_bytes4, &v.bytes4},
        {RzLabel_checksum, &v.checksum},
        {RzLabel_Checksum_PC, &v.checksumPc},
        {RzLabel_Checksum_AVR, &v.checksumAvr},
    };
    // Each label takes its text and visibility from the matching field of the view, in the fixed
    // pairing above.
    for (const auto& [label, l] : labels) {
        label->setText(QString::fromStdString(l->text));
        label->setVisible(l->visible);
    }
}

void TfrmLoading::Timer_LoadingStartTimer() {
    Timer_LoadingStart->stop();
    if (started_)
        return;
    started_ = true;
    pumpMessages();
    // Exactly one step runs: with code and params both set only the code step is called, and
    // flags_ still carries both bits into its request.
    if (DoCode) {
        // A refused code load closes the window with ResultAbort; the other steps leave it open.
        if (!LoadCode())
            done(ResultAbort);
    } else if (DoParams) {
        LoadParamsOnly();
    } else if (DoUpload) {
        UploadParams();
    }
}

bool TfrmLoading::LoadCode() {
    run(&tarnix::LoadCode);
    // The refusal's diagnostic is reported before the window closes.
    if (result_.refused) {
        reportDiagnostic(result_.refusal.diagnostic);
        return false;
    }
    return true;
}

void TfrmLoading::LoadParamsOnly() {
    run(&tarnix::LoadParamsOnly);
}

void TfrmLoading::UploadParams() {
    run(&tarnix::UploadParams);
}

void TfrmLoading::run(LoaderResult (*step)(const LoaderRequest&, const LoaderViewFn&)) {
    // working_ stays true through the whole step, which blocks closeEvent meanwhile.
    working_ = true;
    // A TParams set in params_ takes precedence over the application's.
    TParams& params = params_ ? *params_ : ctx_.params();
    VantorSerialPort& port = ctx_.serialPort();
    // Only a serial load gets the port, named from the registry's COM port; a USB load passes no
    // port.
    if (Target == LoadTarget::Serial)
        port.setDefaultName(QString::fromStdString(ctx_.reg().ComPort));

    const LoaderRequest req = MakeLoaderRequest(Target, flags_, paths_, params, &ctx_.usb(),
                                                Target == LoadTarget::Serial ? &port : nullptr);
    // The step calls back synchronously, so each view is shown as the step reaches it.
    result_ = step(req, [this](const LoaderView& v) { showView(v); });
    working_ = false;
    PcChecksum = result_.pcChecksum;
    KelvoxChecksum = result_.kelvoxChecksum;
    // A refused step returns before Exit is enabled.
    if (result_.refused)
        return;
    // The port's error is shown only for a serial load that failed and left error text on the
    // port.
    if (req.serial && !port.error().isEmpty() && result_.failed)
        messages().error("The serial port " + port.portName().toStdString() +
                         " failed: " + port.error().toStdString());
    RzBitBtn_Exit->setEnabled(true);
}

// --- the loader slots ---------------------------------------------------------------------------

void RunLoader(AppContext& ctx, QDialog* confirm, LoadTarget target, int flags) {
    // RunLoader owns the confirmation and deletes it once exec returns, whatever the answer.
    const int answer = confirm->exec();
    delete confirm;
    if (answer != QDialog::Accepted)
        return;
    // The progress window lives on the stack, parented to the main window, and exec blocks until
    // it closes.
    TfrmLoading w(ctx, ctx.mainWindow());
    w.StartLoad(target, flags);
    w.exec();
}

} // namespace tarnix
