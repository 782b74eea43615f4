// The colour display's windows against the simulated controller: the board's address window and its
// signature row window from the Setup menu, the flash window from the Tools menu, and the variable
// window from the tool bar (its grids, its warnings, its refresh settings and its close).
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/Files.h"
#include "base/Pacer.h"
#include "diagnostics/LumoDisplay.h"
#include "diagnostics/UfrmDebug.h"
#include "diagnostics/UfrmLumo_I2Caddress.h"
#include "diagnostics/UfrmTFTflash.h"
#include "diagnostics/UfrmUsrow.h"
#include "shell/QtMessages.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFault.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace tarnix;

namespace {

void noSerialPort(GuiTestEnv& env) {
    env.ctx().settings().LoadMainSettings();
    env.ctx().reg().ComPort = "none";
    env.ctx().settings().SaveMainSettings();
}

bool linkReady(GuiTestEnv& env, TfrmMain& main, const char* item) {
    return waitFor([&] { return !env.ctx().needVersion && main.action(item)->isEnabled(); });
}

SimController& controller(GuiTestEnv& env) {
    return env.sim()->controller(0);
}

// Lets messages run where the program does, calling first() before each run.
class PumpingMessages {
public:
    explicit PumpingMessages(std::function<void()> first) {
        setPump([first] {
            first();
            QCoreApplication::processEvents();
        });
    }
    ~PumpingMessages() { setPump(nullptr); }
};

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestDisplay : public QObject {
    Q_OBJECT
private slots:
    // Without a controller the flash item stays enabled; the address and signature row items wait for
    // the link.
    void menuItemsAndTheLink() {
        GuiTestEnv env(0);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QTest::qWait(700); // a status poll or two
        QVERIFY(main.action("MI_TftFlash")->isEnabled());
        QVERIFY(!main.action("MI_LumoAddress")->isEnabled());
        QVERIFY(!main.action("MI_LumoSigRow")->isEnabled());
        QVERIFY(main.RzBitBtn_Debug->isEnabled());
    }

    // The menu item opens the address window modally; it reads the address and shows it in
    // hexadecimal. A typed number keeps every digit: out of range it is flagged and refused by name;
    // in range it is sent only after a question that names it.
    void addressWindow() {
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(linkReady(env, main, "MI_LumoAddress"));
        controller(env).eeprom("lumoaddress")[0] = 0x50;
        QStringList seen;
        int step = 0;
        ModalDriver driver([&](QWidget* m) {
            auto* w = qobject_cast<TfrmLumo_I2Caddress*>(m);
            if (!w)
                return;
            if (step == 0 && w->RzSpinEdit_Lumo_Address->value() == 0x50) {
                seen << w->RzLabel_Lumo_HexAddress->text() << w->RzLabel_Lumo_Flag->text();
                w->RzSpinEdit_Lumo_Address->setValue(107);
                seen << w->RzLabel_Lumo_HexAddress->text();
                // Typed, not set: the third digit stays.
                w->RzSpinEdit_Lumo_Address->selectAll();
                QTest::keyClicks(w->RzSpinEdit_Lumo_Address, "200");
                seen << w->RzSpinEdit_Lumo_Address->text() << w->RzLabel_Lumo_HexAddress->text();
                QVERIFY(w->RzLabel_Lumo_Flag->text().contains("out of range"));
                w->RzBitBtn_Save->click(); // refused: a warning, no question, nothing sent
                // The arrows come back into the range.
                w->RzSpinEdit_Lumo_Address->stepDown();
                seen << QString::number(w->RzSpinEdit_Lumo_Address->value());
                w->RzSpinEdit_Lumo_Address->setValue(106);
                env.messages.answerNext(MsgResult::No);
                w->RzBitBtn_Save->click(); // asked, answered No: nothing sent
                w->RzSpinEdit_Lumo_Address->setValue(107);
                w->RzBitBtn_Save->click(); // asked, Yes: sent
                step = 1;
            } else if (step == 1 && env.messages.shown().size() == 4) {
                w->RzBitBtn_Exit->click();
                step = 2;
            }
        });
        main.action("MI_LumoAddress")->trigger();
        QCOMPARE(step, 2);
        QCOMPARE(seen, (QStringList{"50", "", "6B", "200", "C8", "111"}));
        QCOMPARE(controller(env).eeprom("lumoaddress")[0], uint8_t(107));
        QCOMPARE(env.messages.texts(),
                 (std::vector<std::string>{LumoAddressRangeText(200), LumoAddressConfirmText(106),
                                           LumoAddressConfirmText(107), LumoAddressSentText()}));
        QCOMPARE(env.messages.shown()[0].icon, MsgIcon::Warning);
        QCOMPARE(env.messages.shown()[2].icon, MsgIcon::Confirmation);
        QCOMPARE(env.messages.shown()[2].buttons, MsgButtons::YesNo);
        QCOMPARE(env.messages.shown()[3].icon, MsgIcon::Information);
        QVERIFY(!frmLumo_I2Caddress);
    }

    // An address read that no display can have (an erased EEPROM reads 255) shows as read, flagged;
    // saving it is refused.
    void addressReadAboveTheRange() {
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(linkReady(env, main, "MI_LumoAddress"));
        for (uint8_t held : {uint8_t(112), uint8_t(0xFF)}) {
            env.messages.clear();
            controller(env).eeprom("lumoaddress")[0] = held;
            TfrmLumo_I2Caddress w(env.ctx(), &main);
            w.Prepare();
            QVERIFY(waitFor([&] { return w.RzSpinEdit_Lumo_Address->value() == held; }));
            QCOMPARE(w.RzLabel_Lumo_HexAddress->text(), QString::fromStdString(HexByteText(held)));
            QCOMPARE(w.RzLabel_Lumo_Flag->text(), QString::fromStdString(LumoAddressReadFlag(held)));
            QVERIFY(w.RzLabel_Lumo_Flag->text().contains(QString::number(held)));
            w.RzBitBtn_Save->click();
            QCOMPARE(env.messages.texts(), (std::vector<std::string>{LumoAddressRangeText(held)}));
            QTest::qWait(50);
            QCOMPARE(controller(env).eeprom("lumoaddress")[0], held);
        }
    }

    void addressReadFails() {
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(linkReady(env, main, "MI_LumoAddress"));
        env.sim()->addFault(*parseSimFault("CFG_P:noreply"));
        TfrmLumo_I2Caddress w(env.ctx(), &main);
        w.RzSpinEdit_Lumo_Address->setValue(33);
        w.Prepare();
        QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
        QCOMPARE(env.messages.texts()[0], std::string(LumoAddressReadFailed));
        QCOMPARE(env.messages.shown()[0].icon, MsgIcon::Warning);
        QCOMPARE(w.RzSpinEdit_Lumo_Address->value(), 33);
    }

    // The row as read, its labels for a table of values, byte 0 view only, and "save" on byte 15.
    void signatureRow() {
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(linkReady(env, main, "MI_LumoSigRow"));
        controller(env).eeprom("sigrow")[4] = 'A';
        controller(env).eeprom("sigrow")[2] = 0;
        TfrmUsrow w(env.ctx(), &main);
        w.Prepare();
        w.show();
        QVERIFY(waitFor([&] { return !w.Sped[4]->blank(); }));
        QCOMPARE(w.Sped[0]->value(), 0x6F);
        QCOMPARE(w.Sped[4]->text(), QString("65"));
        QCOMPARE(w.Char[4]->text(), QString("'A'"));
        QCOMPARE(w.Sped[1]->value(), 255);
        // A byte of 0 reads "0" like any other, with its labels.
        QCOMPARE(w.Sped[2]->text(), QString("0"));
        QVERIFY(!w.Sped[2]->blank());
        QCOMPARE(w.Hex[2]->text(), QString("00"));
        QCOMPARE(w.Bin[2]->text(), QString("00000000"));
        QVERIFY(w.Save[2]->isEnabled());
        QVERIFY(!w.Sped[0]->isEnabled());
        QVERIFY(!w.Save[0]);
        QVERIFY(!w.findChild<QPushButton*>("Save0"));
        QCOMPARE(w.findChild<QLabel*>("Hex0")->text(), QString("6F"));

        struct Case {
            int value;
            const char *hex, *chr, *bin;
        };
        const Case cases[] = {
            {65, "41", "'A'", "01000001"}, {10, "0A", "", "00001010"}, {127, "7F", "'\x7F'", "01111111"}};
        for (const Case& c : cases) {
            w.Sped[15]->setValue(c.value);
            QCOMPARE(w.Hex[15]->text(), QString(c.hex));
            QCOMPARE(w.Char[15]->text(), QString::fromLatin1(c.chr));
            QCOMPARE(w.Bin[15]->text(), QString(c.bin));
        }
        // Enter in a byte's edit writes nothing (no "save" is a default button).
        const uint8_t byte1 = controller(env).eeprom("sigrow")[1];
        w.Sped[5]->setFocus();
        QTest::keyClick(w.Sped[5], Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(env.messages.shown().empty());
        QCOMPARE(controller(env).eeprom("sigrow")[1], byte1);
        w.Sped[15]->setValue(65);
        const double before = env.clock.nowMs();
        w.Save[15]->click();
        QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
        QCOMPARE(env.messages.texts()[0], std::string("User Sig Row byte 15 sent Kelvox > Lumo"));
        QCOMPARE(controller(env).eeprom("sigrow")[15], uint8_t(65));
        QVERIFY(env.clock.nowMs() - before >= 1000); // the board's storing time after the message
        QCOMPARE(controller(env).eeprom("sigrow")[0], uint8_t(0x6F));
    }

    // A failed read leaves the edits empty, and an empty byte has no "save".
    void signatureRowReadFails() {
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(linkReady(env, main, "MI_LumoSigRow"));
        env.sim()->addFault(*parseSimFault("CFG_M:short=3"));
        TfrmUsrow w(env.ctx(), &main);
        w.Prepare();
        w.show();
        QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
        QCOMPARE(env.messages.texts()[0], std::string(SigRowReadFailed));
        for (int n = 0; n < SigRowBytes; ++n) {
            QVERIFY(w.Sped[n]->blank());
            QCOMPARE(w.Hex[n]->text(), QString());
            QCOMPARE(w.Bin[n]->text(), QString());
            if (n > 0)
                QVERIFY(!w.Save[n]->isEnabled());
        }
        w.Sped[3]->setValue(9); // a typed value can be saved
        QVERIFY(w.Save[3]->isEnabled());
        QCOMPARE(w.Hex[3]->text(), QString("09"));
    }

    // The flash window opens at the setting's file, lists the "*.DF" files of its folder in any letter
    // case, programs the file and shows both checksums; the setting follows the file programmed.
    void flashWindow() {
        GuiTestEnv env(1);
        noSerialPort(env);
        const QString folder = env.path() + "/flash";
        QDir().mkpath(folder);
        QByteArray image(300, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i * 7 + 3);
        writeBytes(folder + "/lumo.df", image);
        writeBytes(folder + "/Other.DF", QByteArray(256, 'x'));
        writeBytes(folder + "/empty.DF", QByteArray());
        writeBytes(folder + "/notes.txt", "x");
        env.ctx().reg().TftFlashFile = (folder + "/Other.DF").toStdString();
        env.ctx().settings().SaveMainSettings();

        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
        QVERIFY(main.action("MI_TftFlash")->isEnabled());
        TfrmTFTflash w(env.ctx(), &main);
        w.PrepareFlashWindow();
        w.show();
        QCOMPARE(w.RzFileListBox1->count(), 3);
        QCOMPARE(w.RzLabel_Filename->text(), folder + "/Other.DF");
        QCOMPARE(w.RzLabel_Report->text(), QString());
        QVERIFY(w.RzBitBtn_Help->isEnabled());

        QList<QListWidgetItem*> found = w.RzFileListBox1->findItems("lumo.df", Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        w.RzFileListBox1->setCurrentItem(found[0]);
        QCOMPARE(w.RzLabel_Filename->text(), folder + "/lumo.df");

        // Enter, wherever the focus is, starts nothing: no question, no transfer.
        for (QWidget* focus :
             {static_cast<QWidget*>(w.RzFileListBox1), static_cast<QWidget*>(w.RzDirectoryTree1)}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
        }
        QTest::qWait(50);
        QVERIFY(env.messages.shown().empty());
        QVERIFY(w.isVisible());
        QCOMPARE(controller(env).state().flashSize, 0u);

        // The question names the file and its size; No sends nothing.
        env.messages.answerNext(MsgResult::No);
        w.RzBitBtn_program->click();
        QCOMPARE(env.messages.texts(),
                 (std::vector<std::string>{FlashConfirmText((folder + "/lumo.df").toStdString(), 300)}));
        QCOMPARE(env.messages.shown()[0].buttons, MsgButtons::YesNo);
        QTest::qWait(50);
        QCOMPARE(controller(env).state().flashSize, 0u);
        env.messages.clear();

        // While the transfer runs (it lets messages run after each piece) only Cancel is enabled, the
        // progress shows, and closing the window asks first: No lets it go on.
        bool othersOff = false, cancelOn = false, refusedClose = false, tried = false;
        QString detail;
        PumpingMessages pumping([&] {
            if (tried)
                return;
            tried = true;
            othersOff = !w.RzBitBtn_program->isEnabled() && !w.RzBitBtn_Exit->isEnabled() &&
                        !w.RzBitBtn_Help->isEnabled() && !w.RzFileListBox1->isEnabled();
            cancelOn = w.RzBitBtn_Cancel->isVisible() && w.RzBitBtn_Cancel->isEnabled();
            detail = w.RzLabel_Progress->text();
            env.messages.answerNext(MsgResult::No);
            w.close();
            refusedClose = w.isVisible();
        });
        w.RzBitBtn_program->click();
        QVERIFY(waitFor([&] { return !w.RzLabel_RecChecksum->text().isEmpty(); }));
        QVERIFY(othersOff);
        QVERIFY(cancelOn);
        QCOMPARE(detail, QString("128 of 300 bytes (42 %), about 1 s left"));
        QVERIFY(refusedClose);
        QVERIFY(w.isVisible());
        QVERIFY(w.RzBitBtn_program->isEnabled() && w.RzBitBtn_Exit->isEnabled());
        QVERIFY(!w.RzBitBtn_Cancel->isVisible());
        QCOMPARE(w.ProgressBar_Flash->value(), 100);
        QCOMPARE(w.RzLabel_Report->text(), QString("Flash code: 300 bytes sent"));
        const std::vector<uint8_t> bytes(image.begin(), image.end());
        const QString sum = QString::number(FlashChecksum(bytes));
        QCOMPARE(w.RzLabel_checksum->text(), "Checksum on send =  " + sum);
        QCOMPARE(w.RzLabel_RecChecksum->text(), "Checksum back from Kelvox  =  " + sum);
        QCOMPARE(controller(env).state().flashSize, 300u);
        QCOMPARE(env.messages.texts().size(), size_t(2)); // the question, then the one about closing
        QCOMPARE(env.messages.shown()[1].buttons, MsgButtons::YesNo);
        env.ctx().settings().LoadMainSettings();
        QCOMPARE(QString::fromStdString(env.ctx().reg().TftFlashFile), folder + "/lumo.df");

        // An empty file is refused before anything is sent, but the setting follows it.
        env.messages.clear();
        w.RzFileListBox1->setCurrentItem(w.RzFileListBox1->findItems("empty.DF", Qt::MatchExactly)[0]);
        w.RzBitBtn_program->click();
        QCOMPARE(env.messages.shown().size(), size_t(1));
        QVERIFY(env.messages.texts()[0].find("is empty") != std::string::npos);
        QCOMPARE(controller(env).state().flashSize, 300u);
        env.ctx().settings().LoadMainSettings();
        QCOMPARE(QString::fromStdString(env.ctx().reg().TftFlashFile), folder + "/empty.DF");

        // A folder without "*.DF" files: nothing to program.
        env.messages.clear();
        w.ShowFolder(env.path());
        QCOMPARE(w.RzFileListBox1->count(), 0);
        w.RzBitBtn_program->click();
        QCOMPARE(env.messages.texts(), (std::vector<std::string>{"No file selected !"}));
    }

    // Cancel (or closing the window and answering Yes) stops the transfer before its next piece: the
    // controller never gets the whole image, no checksum is read, the window says how far it came and
    // what state the display is in, and the controller answers again afterwards.
    void flashCancelledBetweenPieces() {
        struct Case {
            const char* how;
            bool byClose;
        } cases[] = {{"Cancel", false}, {"closing the window", true}};
        for (const Case& c : cases) {
            GuiTestEnv env(1);
            noSerialPort(env);
            const QString folder = env.path() + "/flash";
            QDir().mkpath(folder);
            writeBytes(folder + "/big.DF", QByteArray(128 * 40, 'y'));
            env.ctx().reg().TftFlashFile = (folder + "/big.DF").toStdString();
            env.ctx().settings().SaveMainSettings();
            TfrmMain main(env.ctx());
            main.show();
            QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
            TfrmTFTflash w(env.ctx(), &main);
            w.PrepareFlashWindow();
            w.show();
            int pumps = 0;
            PumpingMessages pumping([&] {
                if (++pumps != 3 || !w.Transferring())
                    return;
                if (c.byClose)
                    w.close(); // asked, answered Yes
                else
                    w.RzBitBtn_Cancel->click();
            });
            w.RzBitBtn_program->click();
            QVERIFY2(waitFor([&] {
                         return !w.Transferring() && env.messages.shown().size() >= (c.byClose ? 3u : 2u);
                     }),
                     c.how);
            QCOMPARE(controller(env).state().flashSize, 0u);
            QVERIFY(w.RzLabel_RecChecksum->text().isEmpty());
            const std::string stopped = FlashCancelledText(3 * 128, 128 * 40);
            QCOMPARE(env.messages.texts().back(), stopped);
            QCOMPARE(env.messages.shown().back().icon, MsgIcon::Warning);
            QVERIFY(w.RzLabel_Progress->text().contains("incomplete"));
            QCOMPARE(w.isVisible(), !c.byClose);
            if (!c.byClose) {
                QVERIFY(w.RzBitBtn_program->isEnabled() && !w.RzBitBtn_Cancel->isVisible());
            }
            // The controller understands the next command.
            env.ctx().needVersion = true;
            QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
        }
    }

    // Closing the window while the flash is programmed asks whether to stop, in a real box, and the
    // transfer goes on while it is open: answered No after longer than the controller waits for a late
    // piece, or never answered, the whole file arrives and both checksums agree. A question still open
    // at the end is withdrawn; the window stays with the result. (The pauses are real here, as the
    // user's wait is.)
    void flashGoesOnWhileTheCloseIsAsked() {
        struct Case {
            const char* how;
            bool answerNo;
        } cases[] = {{"No after 3.2 s", true}, {"never answered", false}};
        for (const Case& c : cases) {
            GuiTestEnv env(1);
            noSerialPort(env);
            setPacer(nullptr);
            QtMessages boxes;
            setMessages(&boxes);
            const QString folder = env.path() + "/flash";
            QDir().mkpath(folder);
            QByteArray image(128 * 160, '\0');
            for (int i = 0; i < image.size(); ++i)
                image[i] = static_cast<char>(i * 13 + 5);
            writeBytes(folder + "/long.DF", image);
            env.ctx().reg().TftFlashFile = (folder + "/long.DF").toStdString();
            env.ctx().settings().SaveMainSettings();
            TfrmMain main(env.ctx());
            main.show();
            QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
            TfrmTFTflash w(env.ctx(), &main);
            w.PrepareFlashWindow();
            w.show();

            auto openBox = [](const QString& fragment) -> QMessageBox* {
                for (QWidget* widget : QApplication::allWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(widget);
                        box && box->isVisible() && box->text().contains(fragment))
                        return box;
                return nullptr;
            };
            QElapsedTimer asked;
            QStringList others; // any other box: the program's word that something went wrong
            int atQuestion = -1, atAnswer = -1;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (QMessageBox* program = openBox("Program the display's flash")) {
                    program->button(QMessageBox::Yes)->click();
                } else if (!asked.isValid() && w.Transferring() && w.ProgressBar_Flash->value() >= 5) {
                    asked.start();
                    atQuestion = w.ProgressBar_Flash->value();
                    // As the window manager's close arrives: an event of its own.
                    QTimer::singleShot(0, &w, [&w] { w.close(); });
                } else if (QMessageBox* stop = openBox("Stop programming");
                           stop && asked.elapsed() > (c.answerNo ? 3200 : 15000)) {
                    // (Left open, the question is withdrawn long before the 15 s.)
                    atAnswer = w.ProgressBar_Flash->value();
                    stop->button(QMessageBox::No)->click();
                } else if (QMessageBox* other = openBox(QString());
                           other && !other->text().contains("Stop programming")) {
                    others << other->text();
                    other->accept();
                }
            });
            user.start(50);
            QTimer::singleShot(0, w.RzBitBtn_program, &QPushButton::click);
            QVERIFY2(waitFor([&] { return asked.isValid() && !w.Transferring(); }, 30000), c.how);
            user.stop();
            QVERIFY2(w.AskingToStop() == false, c.how);
            QVERIFY2(openBox("Stop programming") == nullptr, c.how); // answered, or withdrawn at the end
            if (c.answerNo)
                QVERIFY2(atAnswer > atQuestion, c.how); // the transfer went on while the box was open
            else
                QVERIFY2(atAnswer == -1, c.how);
            QVERIFY2(w.isVisible(), c.how);
            QVERIFY2(others.isEmpty(), qPrintable(others.join('\n')));
            const std::vector<uint8_t> bytes(image.begin(), image.end());
            const QString sum = QString::number(FlashChecksum(bytes));
            QCOMPARE(controller(env).state().flashSize, static_cast<uint32_t>(image.size()));
            QCOMPARE(controller(env).state().flashChecksum, FlashChecksum(bytes));
            QCOMPARE(w.RzLabel_RecChecksum->text(), "Checksum back from Kelvox  =  " + sum);
            QCOMPARE(w.RzLabel_Progress->text(), QString(FlashChecksumsAgreeText));
            setMessages(&env.messages);
        }
    }

    // Checksums that differ are said plainly, under them and in a box; ones that agree are said too.
    void flashChecksumMismatchIsSaid() {
        GuiTestEnv env(1);
        noSerialPort(env);
        const QString folder = env.path() + "/flash";
        QDir().mkpath(folder);
        QByteArray image(300, 'q');
        writeBytes(folder + "/lumo.df", image);
        env.ctx().reg().TftFlashFile = (folder + "/lumo.df").toStdString();
        env.ctx().settings().SaveMainSettings();
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
        TfrmTFTflash w(env.ctx(), &main);
        w.PrepareFlashWindow();
        w.show();
        const std::vector<uint8_t> bytes(image.begin(), image.end());
        const std::string sum = std::to_string(FlashChecksum(bytes));

        env.sim()->addFault(*parseSimFault("CFG_F:short"));
        w.RzBitBtn_program->click(); // the question is answered Yes
        QVERIFY(waitFor([&] { return !w.RzLabel_RecChecksum->text().isEmpty(); }));
        QCOMPARE(w.RzLabel_checksum->text(), QString::fromStdString("Checksum on send =  " + sum));
        QCOMPARE(w.RzLabel_RecChecksum->text(), QString("Checksum back from Kelvox  =  0"));
        const QString verdict = w.RzLabel_Progress->text();
        QVERIFY2(verdict.startsWith(QString::fromStdString("The checksums differ (" + sum + " sent, 0 back")),
                 qPrintable(verdict));
        QCOMPARE(env.messages.texts().back(), verdict.toStdString());
        QCOMPARE(env.messages.shown().back().icon, MsgIcon::Warning);

        // Programmed again without the fault: they agree, no box.
        env.sim()->clearFaults();
        env.messages.clear();
        w.RzBitBtn_program->click();
        QVERIFY(waitFor([&] { return w.RzLabel_Progress->text() == FlashChecksumsAgreeText; }));
        QCOMPARE(w.RzLabel_RecChecksum->text(),
                 QString::fromStdString("Checksum back from Kelvox  =  " + sum));
        QCOMPARE(env.messages.shown().size(), size_t(1)); // the question before programming only
    }

    // "Debug" opens the variable window maximised; "All" fills both grids from the controller's lists.
    void debugWindowFillsItsGrids() {
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
        main.RzBitBtn_Debug->click();
        QVERIFY(frmDebug);
        TfrmDebug* w = frmDebug;
        QVERIFY(w->SubWindow->isMaximized());
        QCOMPARE(w->windowTitle(), QString("ATmega2560 internal variable display"));
        w->RzBitBtn_AllClick();
        QCOMPARE(w->GridA->rowCount(), static_cast<int>(w->Items(DebugList::Vars).size()));
        QVERIFY(w->GridA->rowCount() >= 8);
        QCOMPARE(w->GridB->rowCount(), 11);
        QCOMPARE(w->GridA->item(0, 0)->text(), QString("1"));
        QCOMPARE(w->GridB->item(0, 0)->text(), QString("PORTA"));
        QCOMPARE(w->GridA->horizontalHeaderItem(1)->text(), QString("Name  "));
        QCOMPARE(w->GridB->horizontalHeaderItem(0)->text(), QString("   Name"));
        QVERIFY(env.messages.shown().empty());
        // "Var" refreshes grid A only; a second click of the button brings back the same window.
        w->GridB->setRowCount(0);
        w->RzBitBtn_VarClick();
        QCOMPARE(w->GridB->rowCount(), 0);
        main.RzBitBtn_Debug->click();
        QCOMPARE(frmDebug, w);
        w->RzBitBtn_ExitDebugClick();
        QVERIFY(waitFor([] { return frmDebug == nullptr; }));
    }

    // Six exchanges without a reply: the sixth shows "Input queue remains empty"; the grid keeps what
    // it showed.
    void debugWindowWarnsAfterSixEmptyExchanges() {
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
        TfrmDebug* w = TfrmDebug::Open(env.ctx());
        w->RzBitBtn_VarClick();
        const int rows = w->GridA->rowCount();
        QVERIFY(rows > 0);
        env.sim()->addFault(*parseSimFault("DBG_V:noreply"));
        for (int i = 1; i <= 5; ++i) {
            w->RzBitBtn_VarClick();
            QVERIFY(env.messages.shown().empty());
        }
        w->RzBitBtn_VarClick();
        QCOMPARE(env.messages.texts(),
                 (std::vector<std::string>{
                     "Debug data requested from Kelvox.\r\nInput queue remains empty after 4 seconds."}));
        QCOMPARE(env.messages.shown()[0].icon, MsgIcon::Warning);
        QCOMPARE(w->GridA->rowCount(), rows);
        w->RzBitBtn_ExitDebugClick();
        QVERIFY(waitFor([] { return frmDebug == nullptr; }));
    }

    // "Exit debug" while an exchange waits for its reply ends the wait; the window goes after it,
    // without a warning.
    void debugWindowClosedWhileWaiting() {
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
        TfrmDebug* w = TfrmDebug::Open(env.ctx());
        env.sim()->addFault(*parseSimFault("DBG_V:noreply"));
        for (int i = 0; i < 5; ++i)
            w->RzBitBtn_VarClick();
        bool wasBusy = false, tried = false;
        PumpingMessages pumping([&] {
            if (tried)
                return;
            tried = true;
            wasBusy = w->Busy();
            w->RzBitBtn_ExitDebugClick();
        });
        const double before = env.clock.nowMs();
        w->RzBitBtn_AllClick();
        QVERIFY(wasBusy);
        QVERIFY(env.clock.nowMs() - before < DebugReplyWaitMs);
        QVERIFY(waitFor([] { return frmDebug == nullptr; }));
        QVERIFY(env.messages.shown().empty());
    }

    // The check boxes and the period go to the settings at once; the timer runs while a box is checked
    // and its ticks refresh through slot 37; the layout is kept when the window closes.
    void debugWindowAutoRefreshAndSettings() {
        GuiTestEnv env(1);
        noSerialPort(env);
        env.ctx().settings().LoadDebugOptions();
        env.ctx().reg().DebugRefresh = 35;
        env.ctx().reg().DebugAutoPorts = true;
        env.ctx().settings().SaveDebugOptions();
        env.ctx().settings().LoadDebugWidths();
        env.ctx().reg().DebugSplitterPosition = 450;
        env.ctx().settings().SaveDebugWidths();
        TfrmMain main(env.ctx());
        main.show();
        QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
        TfrmDebug* w = TfrmDebug::Open(env.ctx());
        QCOMPARE(w->RzSpinEdit_DebugRefresh->value(), 3.5);
        QVERIFY(w->RzCheckBox_AutoPorts->isChecked());
        QVERIFY(!w->RzCheckBox_AutoVars->isChecked());
        QVERIFY(w->Timer_refresh->isActive());
        QCOMPARE(w->Timer_refresh->interval(), 3500);
        QVERIFY(waitFor([&] { return w->RzSplitter_Debug->sizes()[0] == 450; }));

        w->RzSpinEdit_DebugRefresh->setValue(0.2);
        QCOMPARE(w->Timer_refresh->interval(), 200);
        QVERIFY(waitFor([&] { return w->GridB->rowCount() == 11; }));
        QCOMPARE(w->GridA->rowCount(), 0); // only the ports are refreshed
        w->RzCheckBox_AutoPorts->click();
        QVERIFY(!w->Timer_refresh->isActive());
        w->RzCheckBox_AutoVars->click();
        QVERIFY(w->Timer_refresh->isActive());
        QVERIFY(waitFor([&] { return w->GridA->rowCount() > 0; }));
        env.ctx().settings().LoadDebugOptions();
        QCOMPARE(env.ctx().reg().DebugRefresh, 2);
        QVERIFY(env.ctx().reg().DebugAutoVars);
        QVERIFY(!env.ctx().reg().DebugAutoPorts);

        // The splitter keeps grid A at least 360 pixels wide.
        w->RzSplitter_Debug->setSizes({100, 900});
        QVERIFY(w->RzSplitter_Debug->sizes()[0] >= TfrmDebug::MinSplitterPosition);
        w->GridA->setColumnWidth(1, 140);
        w->RzBitBtn_ExitDebugClick();
        QVERIFY(waitFor([] { return frmDebug == nullptr; }));
        env.ctx().settings().LoadDebugWidths();
        QCOMPARE(env.ctx().reg().DebugVarNameColWidthA, 140);
        QVERIFY(env.ctx().reg().DebugSplitterPosition >= TfrmDebug::MinSplitterPosition);
    }

    // At a larger font (stored widths of a smaller one notwithstanding) the headings show whole, and
    // the lists' first contents widen the columns to show every id, name and value whole; a width the
    // user sets afterwards stays through the next refresh.
    void debugWindowFitsALargerFont() {
        const QFont was = QApplication::font();
        QFont big = was;
        big.setPointSize(12);
        QApplication::setFont(big);
        GuiTestEnv env(1);
        noSerialPort(env);
        TfrmMain main(env.ctx());
        main.resize(1280, 800);
        main.show();
        QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
        TfrmDebug* w = TfrmDebug::Open(env.ctx());
        for (QTableWidget* g : {w->GridA, w->GridB})
            for (int c = 0; c + 1 < g->columnCount(); ++c) {
                const QString heading = g->horizontalHeaderItem(c)->text();
                QVERIFY2(g->columnWidth(c) > g->fontMetrics().horizontalAdvance(heading),
                         qPrintable(heading));
            }
        w->RzBitBtn_AllClick();
        QVERIFY(waitFor([&] { return w->GridA->rowCount() > 0 && w->GridB->rowCount() > 0; }));
        QTest::qWait(50);
        for (QTableWidget* g : {w->GridA, w->GridB}) {
            QStyleOptionViewItem option;
            option.font = g->font();
            for (int r = 0; r < g->rowCount(); ++r)
                for (int c = 0; c < g->columnCount(); ++c) {
                    const QModelIndex i = g->model()->index(r, c);
                    const int need = g->itemDelegateForIndex(i)->sizeHint(option, i).width();
                    QVERIFY2(g->columnWidth(c) >= need, qPrintable(QString("%1 row %2 column %3: %4 < %5")
                                                                       .arg(g->objectName())
                                                                       .arg(r)
                                                                       .arg(c)
                                                                       .arg(g->columnWidth(c))
                                                                       .arg(need)));
                }
        }
        w->GridA->setColumnWidth(1, 60);
        w->RzBitBtn_AllClick();
        QTest::qWait(50);
        QCOMPARE(w->GridA->columnWidth(1), 60);
        w->RzBitBtn_ExitDebugClick();
        QVERIFY(waitFor([] { return frmDebug == nullptr; }));
        QApplication::setFont(was);
    }
};

QTEST_MAIN(TestDisplay)
#include "test_display.moc"
