#pragma once
// A QTextDocument as Rich Text Format: the blocks and character formats taken into the plain document
// model and written by the core writer.
#include "summaries/RtfModel.h"

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace tarnix {

RtfDocument documentToRtfModel(const QTextDocument& doc);
QByteArray writeRtf(const QTextDocument& doc);
// Writes the document atomically: RTF, or plain text for a name ending in ".txt". False (with *error)
// when the file could not be written.
bool saveRtfFile(const QString& path, const QTextDocument& doc, QString* error = nullptr);

} // namespace tarnix
