#include "summaries/RtfReader.h"

#include <QColor>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace tarnix {

void rtfModelToDocument(const RtfDocument& model, QTextDocument& doc) {
    doc.clear();
    QTextOption option = doc.defaultTextOption();
    option.setTabStopDistance(model.defaultTabTwips / TwipsPerPixel);
    doc.setDefaultTextOption(option);
    QTextCursor c(&doc);
    QTextList* list = nullptr;
    bool first = true;
    for (const RtfParagraph& p : model.paragraphs) {
        QTextBlockFormat bf;
        switch (p.align) {
        case RtfAlign::Left:
            bf.setAlignment(Qt::AlignLeft);
            break;
        case RtfAlign::Centre:
            bf.setAlignment(Qt::AlignHCenter);
            break;
        case RtfAlign::Right:
            bf.setAlignment(Qt::AlignRight);
            break;
        case RtfAlign::Justify:
            bf.setAlignment(Qt::AlignJustify);
            break;
        }
        bf.setLeftMargin(p.leftTwips / TwipsPerPixel);
        bf.setRightMargin(p.rightTwips / TwipsPerPixel);
        bf.setTextIndent(p.firstTwips / TwipsPerPixel);
        QList<QTextOption::Tab> tabs;
        for (int t : p.tabsTwips)
            tabs.append(QTextOption::Tab(t / TwipsPerPixel, QTextOption::LeftTab));
        bf.setTabPositions(tabs);
        QTextCharFormat blockChar;
        if (!p.runs.empty())
            blockChar.setFontPointSize(p.runs.front().format.halfPoints / 2.0);
        if (first)
            c.setBlockFormat(bf), c.setBlockCharFormat(blockChar);
        else
            c.insertBlock(bf, blockChar);
        first = false;
        if (p.bullet) {
            if (list) {
                list->add(c.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                list = c.createList(lf);
            }
        } else {
            list = nullptr;
        }
        for (const RtfRun& r : p.runs) {
            const RtfCharFormat& f = r.format;
            QTextCharFormat cf;
            if (!f.font.empty())
                cf.setFontFamilies({QString::fromStdString(f.font)});
            cf.setFontPointSize(f.halfPoints / 2.0);
            cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
            cf.setFontItalic(f.italic);
            cf.setFontUnderline(f.underline);
            cf.setFontStrikeOut(f.strike);
            if (f.colour)
                cf.setForeground(QColor(f.colour->r, f.colour->g, f.colour->b));
            QString text = QString::fromStdString(r.text);
            text.replace(QChar('\n'), QChar::LineSeparator);
            c.insertText(text, cf);
        }
    }
}

void readRtf(const QByteArray& bytes, QTextDocument& doc) {
    rtfModelToDocument(parseRtf(std::string_view(bytes.constData(), size_t(bytes.size()))), doc);
}

bool loadRtfFile(const QString& path, QTextDocument& doc) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    if (bytes.trimmed().startsWith("{\\rtf"))
        readRtf(bytes, doc);
    else
        doc.setPlainText(QString::fromUtf8(bytes));
    return true;
}

} // namespace tarnix
