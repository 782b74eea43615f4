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

// Replaces the document's content, in one edit block and with undo off while it is built (the document
// then has no undo steps): a document shown in an editor is laid out once, not once per run.
void rtfModelToDocument(const RtfDocument& model, QTextDocument& doc);
// Reads RTF into the document; false when the bytes pass one of the limits, with which in *beyondLimit
// ("more than 200000 paragraphs"): the document is then unchanged.
bool readRtf(const QByteArray& bytes, QTextDocument& doc, QString* beyondLimit = nullptr,
             const RtfLimits& limits = RtfLimits{});
// Reads an RTF file (a file that does not start with "{\rtf" is read as plain text), no more of it than
// the limits allow. False when the file cannot be read, or (with *beyondLimit saying which) when it
// passes a limit; the document is then unchanged.
bool loadRtfFile(const QString& path, QTextDocument& doc, QString* beyondLimit = nullptr,
                 const RtfLimits& limits = RtfLimits{});

} // namespace tarnix
