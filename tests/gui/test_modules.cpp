// The modules loaded on first use, seen from a program that does not have them linked in: a module
// that is missing leaves its items disabled, saying why, and the rest of the program working; one that
// is there but broken says so when it is first asked for and is then disabled the same way.
#include "support/GuiTestEnv.h"

#include "shell/HelpLink.h"
#include "shell/Modules.h"
#include "shell/UfrmMain.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace tarnix;

class TestModules : public QObject {
    Q_OBJECT
private slots:
    void missingModulesDisableTheirItemsOnly();
    void brokenModuleSaysWhyWhenFirstUsed();
};

namespace {

// Items of the web module (the web links and manual chapters) and of the database module.
const char* const webItems[] = {"MI_Web1", "MI_Manual1"};
const char* const databaseItems[] = {"MI_ProjectsBrowser", "MI_WebDatabase"};

} // namespace

void TestModules::missingModulesDisableTheirItemsOnly() {
    QTemporaryDir empty;
    qputenv("TARNIX_MODULES", empty.path().toUtf8());
    GuiTestEnv env(1);
    TfrmMain main(env.ctx());
    main.show();
    QVERIFY(waitFor([&] { return env.ctx().linkUp() && !env.ctx().needVersion; }));

    QVERIFY(!moduleAvailable("web"));
    QVERIFY(!moduleAvailable("database"));
    for (const char* module : {"web", "database"}) {
        const auto& items = QString(module) == "web" ? webItems : databaseItems;
        for (const char* name : items) {
            QAction* a = main.action(name);
            QVERIFY2(a, name);
            QVERIFY2(!a->isEnabled(), name);
            QVERIFY2(a->toolTip().contains("module is not installed"), qPrintable(a->toolTip()));
            QVERIFY2(a->toolTip().contains(moduleFile(module)), qPrintable(a->toolTip()));
        }
    }
    // The rest works: the controller answers, its other items follow the link, a window opens.
    QVERIFY(main.action("MI_About")->isEnabled());
    QToolButton* dsp = main.findChild<QToolButton*>("RzBitBtn_DSP");
    QVERIFY(dsp && dsp->isEnabled());
    // A help page asked for: a message instead of a window, and nothing else happens.
    env.messages.clear();
    OpenHelpAddress(helpPageForWindow("TfrmDSP"));
    QVERIFY(env.messages.contains("The help cannot be shown: the program's help module is not installed"));
    // The Help menu's items of the help module say why they are off; About stays.
    QVERIFY(!moduleAvailable("help"));
    for (const char* name : {"MI_HelpContents", "MI_HelpSearch", "MI_HelpShortcuts"}) {
        QAction* a = main.action(name);
        QVERIFY2(a && !a->isEnabled(), name);
        QVERIFY2(a->toolTip().contains(moduleFile("help")), qPrintable(a->toolTip()));
    }
    QVERIFY(main.action("MI_HelpAbout")->isEnabled());
    // The window entries stay in the registry.
    QVERIFY(env.ctx().windows().find("TfrmWeb"));
    QVERIFY(env.ctx().windows().find("TfrmDatabase"));
    qunsetenv("TARNIX_MODULES");
}

void TestModules::brokenModuleSaysWhyWhenFirstUsed() {
    QTemporaryDir dir;
    QFile broken(dir.filePath("tarnix_database.so"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a module\n");
    broken.close();
    qputenv("TARNIX_MODULES", dir.path().toUtf8());
    GuiTestEnv env(1);
    TfrmMain main(env.ctx());
    main.show();
    QVERIFY(waitFor([&] { return env.ctx().linkUp() && !env.ctx().needVersion; }));

    // There, so offered, until it is asked for.
    QVERIFY(main.action("MI_ProjectsBrowser")->isEnabled());
    env.messages.clear();
    main.action("MI_ProjectsBrowser")->trigger();
    QVERIFY2(env.messages.contains("Users' projects browser cannot open: the program's database module does "
                                   "not load"),
             env.messages.texts().empty() ? "no message" : env.messages.texts().front().c_str());
    for (const char* name : databaseItems) {
        QVERIFY2(!main.action(name)->isEnabled(), name);
        QVERIFY(main.action(name)->toolTip().contains("does not load"));
    }
    // Asked again (another way in), it says so again without trying to load it once more.
    env.messages.clear();
    QString why;
    QVERIFY(!loadModule("database", &why));
    QVERIFY(why.contains("does not load"));
    QVERIFY(main.action("MI_About")->isEnabled());
    qunsetenv("TARNIX_MODULES");
}

QTEST_MAIN(TestModules)
#include "test_modules.moc"
