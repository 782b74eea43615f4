/*
 * Opens a saved document either through the desktop's own handler or, when parameters are given,
 * by starting the program that its MIME type's default desktop entry names, with the document and
 * those parameters. Each failure returns a short reason; success returns an empty string.
 */
#include "summaries/DocumentLauncher.h"

#include "summaries/SummaryExport.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

namespace tarnix {

QString openDocument(const QString& path, const QString& parameters) {
    // Blank or whitespace-only parameters leave the choice of program entirely to the desktop.
    if (parameters.trimmed().isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            return "the desktop has no program for it";
        return {};
    }
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    const QString entryPath =
        QString::fromStdString(defaultDesktopEntry(type.toStdString(), desktopFolders()));
    QFile f(entryPath);
    if (entryPath.isEmpty() || !f.open(QIODevice::ReadOnly))
        return "the desktop names no program for " + type + " to start with the parameters";
    const QString entry = QFileInfo(entryPath).fileName();
    std::vector<std::string> extra;
    for (const QString& p : QProcess::splitCommand(parameters))
        extra.push_back(p.toStdString());
    // The entry's Exec line is expanded with the document's file-system path and the split
    // parameters; element 0 is the program, the rest are its arguments.
    const std::vector<std::string> command = desktopExecCommand(desktopEntryExec(f.readAll().toStdString()),
                                                                QFile::encodeName(path).toStdString(), extra);
    if (command.empty())
        return entry + " does not say how to start its program";
    QStringList args;
    for (size_t i = 1; i < command.size(); ++i)
        args << QString::fromStdString(command[i]);
    const QString program = QString::fromStdString(command.front());
    if (!QProcess::startDetached(program, args))
        return program + " (of " + entry + ") was not found or may not be run";
    return {};
}

} // namespace tarnix
