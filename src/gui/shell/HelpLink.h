#pragma once
// A window's Help button: its page of the help collection, shown through the main window's one
// operation for addresses (ShowWebPage), which sends help addresses to the help window.
#include "shell/UfrmMain.h"
#include "update/HelpTopics.h"

#include <QAbstractButton>
#include <string_view>

namespace tarnix {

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
