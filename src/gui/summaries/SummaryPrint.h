#pragma once
// Printing a rich-text document through QPrinter with the print configuration's page layout: the page
// size, orientation and margins go onto the printer; the footer (a credit line on the left, "Page n of
// m" on the right) is drawn on every page. Layout values the printer has no place for stay in the
// layout as they were.
#include "summaries/PrintConfig.h"

#include <QString>

class QPrinter;
class QTextDocument;

namespace tarnix {

// The footer's left part.
extern const char* const PrintCreditText;

void applyPrintLayout(const PrintLayout& layout, QPrinter& printer);
// Takes the printer's page size, orientation and margins back into layout.
void capturePrintLayout(const QPrinter& printer, PrintLayout& layout);
// Prints the document page by page with the layout's footer (credit: the footer's left part, empty for
// PrintCreditText); returns the number of pages.
int printRichText(const QTextDocument& doc, QPrinter& printer, const PrintLayout& layout,
                  const QString& credit = {});
// The summary's PDF: the document printed to a PDF file with the given layout. False when the file
// could not be written.
bool printRichTextToPdf(const QTextDocument& doc, const QString& pdfPath, const PrintLayout& layout);

} // namespace tarnix
