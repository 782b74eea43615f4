#pragma once
// A window's Help button: its page of the help collection, shown through the main window's one
// operation for addresses (ShowWebPage), which sends help addresses to the help window.
#include "shell/UfrmMain.h"
#include "update/HelpTopics.h"

#include <QAbstractButton>
#include <string_view>

namespace tarnix {

// The help collection the program reads: TARNIX_HELP when set, else the one built beside the program
// (a build tree), else the installed one.
QString helpCollectionPath();

inline void OpenHelpAddress(const std::string& url) {
    if (TfrmMain::WebPageOpener())
        TfrmMain::WebPageOpener()(QString::fromStdString(url));
}

// Makes the button open the help page of the window class.
inline void BindHelpButton(QAbstractButton* button, std::string_view windowClass) {
    button->setEnabled(true);
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [cls = std::string(windowClass)] { OpenHelpAddress(helpPageForWindow(cls)); });
}

} // namespace tarnix
