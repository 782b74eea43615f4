/*
 * Prints a QTextDocument through QPrinter with a PrintLayout whose page measures are thousandths
 * of a millimetre. applyPrintLayout and capturePrintLayout copy paper, orientation and margins
 * between layout and printer. printRichText lays a clone out in printer pixels, cuts it into pages
 * above a footer band, optionally shrinking it to the page width, and draws each page with its
 * footer. printRichTextToPdf prints into a temporary PDF and renames it over the target.
 */
#include "summaries/SummaryPrint.h"

#include "base/Files.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <algorithm>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace tarnix {

const char* const PrintCreditText = "Printed by Tarnix, the Kelvox companion";

namespace {

// An empty name falls back to Times New Roman and a size of 0 or less to 8 points; fixed pitch is
// set only for fpFixed.
QFont footerFont(const PrintFont& f) {
    QFont font(QString::fromStdString(f.name.empty() ? std::string("Times New Roman") : f.name));
    font.setPointSizeF(f.size > 0 ? f.size : 8);
    font.setBold(f.style.bold);
    font.setItalic(f.style.italic);
    font.setUnderline(f.style.underline);
    font.setStrikeOut(f.style.strike);
    if (f.pitch == fpFixed)
        font.setFixedPitch(true);
    return font;
}

// Any value other than taTop or taBottom centres vertically.
Qt::Alignment verticalAlign(int a) {
    return a == taTop ? Qt::AlignTop : a == taBottom ? Qt::AlignBottom : Qt::AlignVCenter;
}

} // namespace

void applyPrintLayout(const PrintLayout& l, QPrinter& printer) {
    // A paper number QPageSize knows gives its standard size; otherwise width and height, e.g.
    // 210000 × 297000, become a custom 210 × 297 mm page.
    const QPageSize::PageSizeId id = QPageSize::id(l.paper);
    QPageSize size = id != QPageSize::Custom ? QPageSize(id)
                                             : QPageSize(QSizeF(l.pageWidth / 1000.0, l.pageHeight / 1000.0),
                                                         QPageSize::Millimeter);
    printer.setPageSize(size);
    printer.setPageOrientation(l.orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(l.marginLeft / 1000.0, l.marginTop / 1000.0, l.marginRight / 1000.0,
                                     l.marginBottom / 1000.0),
                           QPageLayout::Millimeter);
}

void capturePrintLayout(const QPrinter& printer, PrintLayout& l) {
    const QPageLayout pl = printer.pageLayout();
    const QPageSize size = pl.pageSize();
    // Only a size with a Windows paper number replaces l.paper; width and height are always taken.
    if (size.windowsId() > 0)
        l.paper = size.windowsId();
    const QSizeF mm = size.size(QPageSize::Millimeter);
    l.pageWidth = int(std::lround(mm.width() * 1000));
    l.pageHeight = int(std::lround(mm.height() * 1000));
    l.orientation = pl.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
    const QMarginsF m = pl.margins(QPageLayout::Millimeter);
    l.marginLeft = int(std::lround(m.left() * 1000));
    l.marginTop = int(std::lround(m.top() * 1000));
    l.marginRight = int(std::lround(m.right() * 1000));
    l.marginBottom = int(std::lround(m.bottom() * 1000));
}

int printRichText(const QTextDocument& source, QPrinter& printer, const PrintLayout& l,
                  const QString& credit) {
    // The clone is re-laid-out and resized for printing, so the source document and its editor
    // stay untouched.
    std::unique_ptr<QTextDocument> doc(source.clone());
    // Layout then measures in the printer's device pixels, the units of pageRect(DevicePixel).
    doc->documentLayout()->setPaintDevice(&printer);
    const QRectF body = printer.pageRect(QPrinter::DevicePixel);
    const double dpi = printer.resolution();
    // 25400 thousandths of a millimetre make an inch: a 10000 footer (10 mm) at 1200 dpi takes
    // about 472 pixels.
    const double footerHeight = l.showPageFooter ? std::max(0, l.footer) / 25400.0 * dpi : 0;
    // The text area keeps at least a quarter of the printable height, however large the footer.
    const QSizeF area(body.width(), std::max(body.height() - footerHeight, body.height() / 4));
    // Shrunk to the page's width: lines are not wrapped, and a document wider than the page is drawn
    // smaller until its widest line fits.
    double scale = 1;
    if (l.shrinkToPageWidth) {
        QTextOption o = doc->defaultTextOption();
        o.setWrapMode(QTextOption::NoWrap);
        doc->setDefaultTextOption(o);
        // A very tall page keeps the measuring layout on one page, so idealWidth sees every line;
        // e.g. a 12000-pixel line in a 9000-pixel area gives scale 0.75.
        doc->setPageSize(QSizeF(area.width(), 1e7));
        const double ideal = doc->idealWidth();
        if (ideal > area.width())
            scale = area.width() / ideal;
    }
    // Dividing by the scale enlarges the page in document units, so after p.scale it fills the
    // printed area.
    const QSizeF page(area.width() / scale, area.height() / scale);
    doc->setPageSize(page);
    const int pages = std::max(1, doc->pageCount());

    QPainter p;
    if (!p.begin(&printer))
        return 0;
    const QFont font = footerFont(l.footerFont);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        p.save();
        p.scale(scale, scale);
        // Page i is the band starting at i × page height, moved to the top and clipped so
        // neighbouring lines do not show.
        p.translate(0, -i * page.height());
        const QRectF view(0, i * page.height(), page.width(), page.height());
        p.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = view;
        doc->documentLayout()->draw(&p, ctx);
        p.restore();
        if (l.showPageFooter) {
            p.save();
            p.setFont(QFont(font, &printer));
            // The footer band lies just under the text area and is at least one pixel high.
            const QRectF footer(0, area.height(), area.width(), std::max(footerHeight, 1.0));
            // The stored colour is a Windows BGR value.
            const int bgr = l.footerFont.colour;
            p.setPen(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
            p.drawText(footer, int(Qt::AlignLeft | verticalAlign(l.footerAlignY[1])),
                       credit.isEmpty() ? QString(PrintCreditText) : credit);
            p.drawText(footer, int(Qt::AlignRight | verticalAlign(l.footerAlignY[2])),
                       QString::fromStdString(pageFooterText(l.pageNumberFormat, i + 1, pages)));
            p.restore();
        }
    }
    p.end();
    return pages;
}

bool printRichTextToPdf(const QTextDocument& doc, const QString& pdfPath, const PrintLayout& layout) {
    // Printed into a temporary beside the target, then flushed and renamed over it: a failed or killed
    // print leaves no half-written file.
    const std::string target = QFile::encodeName(pdfPath).toStdString();
    const std::string temp = makeTemporaryBeside(target);
    if (temp.empty())
        return false;
    {
        // The printer is destroyed at the end of this block, before the output is measured or
        // renamed.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QFile::decodeName(temp.c_str()));
        applyPrintLayout(layout, printer);
        // Zero pages means the painter could not start; the temporary is removed and the target
        // left as it was.
        if (printRichText(doc, printer, layout) == 0) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (QFileInfo(QFile::decodeName(temp.c_str())).size() <= 0) {
        std::remove(temp.c_str());
        return false;
    }
    return replaceFileAtomic(temp, target);
}

} // namespace tarnix
