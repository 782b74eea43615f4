#include "summaries/RtfReader.h"

#include <QColor>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace tarnix {

namespace {

// Bullet paragraphs in a row are put into lists of at most this many: adding a paragraph to a list
// costs the document a pass over the list's paragraphs, so one list of them all would cost the
// square of their number. Bullets have no numbers, so the lists look as one.
constexpr int kListLength = 32;

constexpr int FamilyKey = QTextFormat::UserProperty + 0x7246;
constexpr int ColourKey = QTextFormat::UserProperty + 0x7247;

QTextCharFormat charFormat(const RtfCharFormat& f) {
    QTextCharFormat cf;
    if (!f.font.empty()) {
        const QString family = QString::fromStdString(f.font);
        cf.setFontFamilies({family});
        // The document finds a format among those it holds by a hash, into which a list such as the
        // font families goes as its type alone (a brush as its style alone): formats that differ only
        // in their font or colour would all fall into one bucket, and a file of many of them would take
        // the square of their number to read. The family as text and the colour as a number, which
        // nothing else reads, spread them.
        cf.setProperty(FamilyKey, family);
    }
    cf.setFontPointSize(f.halfPoints / 2.0);
    cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    cf.setFontItalic(f.italic);
    cf.setFontUnderline(f.underline);
    cf.setFontStrikeOut(f.strike);
    if (f.colour) {
        const QColor colour(f.colour->r, f.colour->g, f.colour->b);
        cf.setForeground(colour);
        cf.setProperty(ColourKey, int(colour.rgb() & 0xFFFFFF));
    }
    return cf;
}

} // namespace

void rtfModelToDocument(const RtfDocument& model, QTextDocument& doc) {
    doc.clear();
    QTextOption option = doc.defaultTextOption();
    option.setTabStopDistance(model.defaultTabTwips / TwipsPerPixel);
    doc.setDefaultTextOption(option);
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    QTextCursor c(&doc);
    c.beginEditBlock();
    QTextList* list = nullptr;
    bool first = true;
    std::unordered_map<RtfCharFormat, QTextCharFormat, RtfCharFormatHash> formats;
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
            if (list && list->count() < kListLength) {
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
            // Each format made once: a document of many runs has few formats.
            auto cf = formats.find(r.format);
            if (cf == formats.end())
                cf = formats.emplace(r.format, charFormat(r.format)).first;
            QString text = QString::fromStdString(r.text);
            text.replace(QChar('\n'), QChar::LineSeparator);
            c.insertText(text, cf->second);
        }
    }
    c.endEditBlock();
    doc.setUndoRedoEnabled(undo);
}

bool readRtf(const QByteArray& bytes, QTextDocument& doc, QString* beyondLimit, const RtfLimits& limits) {
    RtfRead read = parseRtf(std::string_view(bytes.constData(), size_t(bytes.size())), limits);
    if (!read.beyondLimit.empty()) {
        if (beyondLimit)
            *beyondLimit = QString::fromStdString(read.beyondLimit);
        return false;
    }
    rtfModelToDocument(read.document, doc);
    return true;
}

bool loadRtfFile(const QString& path, QTextDocument& doc, QString* beyondLimit, const RtfLimits& limits) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // No more than one byte past the limit is read, whatever the file claims its size to be.
    const qint64 most = qint64(std::min<size_t>(limits.bytes, size_t(1) << 40));
    QByteArray bytes;
    if (f.isSequential() || f.size() <= most)
        bytes = f.read(most + 1);
    if (f.error() != QFileDevice::NoError)
        return false;
    if (bytes.size() > most || (!f.isSequential() && f.size() > most)) {
        if (beyondLimit)
            *beyondLimit = QString("more than %1 bytes").arg(limits.bytes);
        return false;
    }
    qsizetype start = 0;
    while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[start])))
        ++start;
    if (QByteArrayView(bytes).sliced(start).startsWith("{\\rtf"))
        return readRtf(bytes, doc, beyondLimit, limits);
    const std::string beyond =
        plainTextBeyondLimit(std::string_view(bytes.constData(), size_t(bytes.size())), limits);
    if (!beyond.empty()) {
        if (beyondLimit)
            *beyondLimit = QString::fromStdString(beyond);
        return false;
    }
    doc.setPlainText(QString::fromUtf8(bytes));
    return true;
}

} // namespace tarnix
