/*
 * Turns a QTextDocument into the plain RtfDocument model for the core writer, or saves it as plain
 * text. Each block becomes one paragraph and each character fragment one run, with neighbouring
 * fragments of equal format merged. Measures go from pixels to twips by TwipsPerPixel, the reverse
 * of what the reader applies.
 */
#include "summaries/RtfWriter.h"
#include "summaries/RtfReader.h"

#include "base/Files.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace tarnix {

RtfDocument documentToRtfModel(const QTextDocument& doc) {
    RtfDocument model;
    // A 48-pixel tab stop distance becomes 48 × 15 = 720 twips.
    model.defaultTabTwips = int(std::lround(doc.defaultTextOption().tabStopDistance() * TwipsPerPixel));
    const QFont base = doc.defaultFont();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        RtfParagraph p;
        const QTextBlockFormat bf = b.blockFormat();
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        // Centre is tested first; a block with no centre, right or justify bit counts as left.
        p.align = (a & Qt::AlignHCenter)   ? RtfAlign::Centre
                  : (a & Qt::AlignRight)   ? RtfAlign::Right
                  : (a & Qt::AlignJustify) ? RtfAlign::Justify
                                           : RtfAlign::Left;
        p.leftTwips = int(std::lround(bf.leftMargin() * TwipsPerPixel));
        p.rightTwips = int(std::lround(bf.rightMargin() * TwipsPerPixel));
        p.firstTwips = int(std::lround(bf.textIndent() * TwipsPerPixel));
        for (const QTextOption::Tab& t : bf.tabPositions())
            p.tabsTwips.push_back(int(std::lround(t.position * TwipsPerPixel)));
        p.bullet = b.textList() != nullptr;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat cf = frag.charFormat();
            RtfCharFormat f;
            const QStringList families = cf.fontFamilies().toStringList();
            // A fragment with no families of its own takes the document's default family.
            f.font = (families.isEmpty() ? base.family() : families.front()).toStdString();
            const double pt =
                cf.hasProperty(QTextFormat::FontPointSize) ? cf.fontPointSize() : base.pointSizeF();
            // Sizes are in half points: 10.5 pt gives 21; with no usable point size (0 or less)
            // the run gets 24, that is 12 pt.
            f.halfPoints = pt > 0 ? int(std::lround(pt * 2)) : 24;
            f.bold = cf.fontWeight() >= QFont::DemiBold;
            f.italic = cf.fontItalic();
            f.underline = cf.fontUnderline();
            f.strike = cf.fontStrikeOut();
            // A colour is written only where the fragment sets a foreground brush itself.
            if (cf.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = cf.foreground().color();
                f.colour = RtfColour{c.red(), c.green(), c.blue()};
            }
            QString text = frag.text();
            // Both separators become '\n', which the reader turns back into line separators;
            // object replacement characters are dropped.
            text.replace(QChar::LineSeparator, QChar('\n'));
            text.replace(QChar::ParagraphSeparator, QChar('\n'));
            text.remove(QChar::ObjectReplacementCharacter);
            // Fragments split only by something the model does not keep merge into one run.
            if (!p.runs.empty() && p.runs.back().format == f)
                p.runs.back().text += text.toStdString();
            else
                p.runs.push_back(RtfRun{text.toStdString(), f});
        }
        model.paragraphs.push_back(std::move(p));
    }
    return model;
}

QByteArray writeRtf(const QTextDocument& doc) {
    return QByteArray::fromStdString(tarnix::writeRtf(documentToRtfModel(doc)));
}

bool saveRtfFile(const QString& path, const QTextDocument& doc, QString* error) {
    const QByteArray bytes =
        path.endsWith(".txt", Qt::CaseInsensitive) ? doc.toPlainText().toUtf8() : writeRtf(doc);
    std::string why;
    if (writeFileAtomic(path.toStdString(), std::string_view(bytes.constData(), size_t(bytes.size())), &why))
        return true;
    if (error)
        *error = QString::fromStdString(why);
    return false;
}

} // namespace tarnix
