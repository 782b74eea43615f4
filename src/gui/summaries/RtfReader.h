#pragma once
// Rich Text Format into a QTextDocument: the bytes are read into the plain document model by the core
// reader, which is then laid onto the document's blocks and character formats.
#include "summaries/RtfModel.h"

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace tarnix {

// Indents and tab stops: twips in RTF, pixels at 96 per inch in the document.
constexpr double TwipsPerPixel = 15.0;

// Replaces the document's content.
void rtfModelToDocument(const RtfDocument& model, QTextDocument& doc);
void readRtf(const QByteArray& bytes, QTextDocument& doc);
// Reads an RTF file (a file that does not start with "{\rtf" is read as plain text). False when the
// file cannot be read; the document is then unchanged.
bool loadRtfFile(const QString& path, QTextDocument& doc);

} // namespace tarnix
