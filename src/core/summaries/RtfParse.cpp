// The RTF reader: one pass over the bytes with an explicit stack of group states (no recursion), so
// deep nesting, unbalanced braces, truncated control words and huge parameters are all harmless. Every
// step is constant time per input byte (tables are hashed, not searched), so a hostile file costs time
// and memory in proportion to its size, and the limits bound that size.
#include "base/CodePage.h"
#include "base/Text.h"
#include "summaries/RtfModel.h"
#include "summaries/URichText.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace tarnix {

namespace {

// Where the text of a group goes: into the document, nowhere, into font names, into colour
// entries, or into the bullet marking of {\*\pn}.
enum class Dest { Text, Skip, FontTable, ColourTable, Pn };

// Per-group paragraph properties. \pard resets them, and they are copied into the paragraph when
// it ends.
struct ParaProps {
    RtfAlign align = RtfAlign::Left;
    int left = 0, right = 0, first = 0;
    std::vector<int> tabs;
    bool bullet = false;
};

struct GroupState {
    Dest dest = Dest::Text;
    int font = -1; // font number; -1: the default font
    int colour = 0;
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int uc = 1;
    ParaProps para;
};

// Groups deeper than kMaxDepth are not pushed. They are only counted, so their braces still
// balance. kMaxTabs caps the tab stops kept per paragraph.
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxTabs = 64;

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose content is not document text, skipped even without "\*".
bool isSkippedDestination(std::string_view w) {
    // A linear scan of a fixed list, so the cost per control word stays constant. It is consulted
    // only for a word that opens its group.
    static const char* const names[] = {
        "author",
        "buptim",
        "comment",
        "creatim",
        "doccomm",
        "field_inst",
        "fldinst",
        "footer",
        "footerf",
        "footerl",
        "footerr",
        "footnote",
        "ftncn",
        "ftnsep",
        "ftnsepc",
        "header",
        "headerf",
        "headerl",
        "headerr",
        "info",
        "keywords",
        "listtext",
        "object",
        "operator",
        "pict",
        "pntext",
        "pntxta",
        "pntxtb",
        "printim",
        "private",
        "revtim",
        "rxe",
        "stylesheet",
        "subject",
        "tc",
        "template",
        "title",
        "txe",
        "xe",
        "annotation",
        "atnauthor",
        "atnid",
        "nonshppict",
        "themedata",
        "datastore",
        "listtable",
        "listoverridetable",
        "revtbl",
        "filetbl",
    };
    for (const char* n : names)
        if (w == n)
            return true;
    return false;
}

// A parser for one use: the constructor pushes the root state, and run() consumes the input once
// and moves the document out.
class Parser {
public:
    Parser(std::string_view in, const RtfLimits* limits) : in_(in), limits_(limits) {
        stack_.push_back(GroupState{});
    }

    // The byte limit is checked before anything is read, so an oversized input gives an empty
    // document and the reason. Raw CR and LF in the source are formatting of the file, not text.
    RtfRead run() {
        if (limits_ && in_.size() > limits_->bytes) {
            beyond("more than " + std::to_string(limits_->bytes) + " bytes");
            return RtfRead{std::move(doc_), std::move(beyond_)};
        }
        while (pos_ < in_.size() && beyond_.empty()) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                openGroup();
            } else if (c == '}') {
                ++pos_;
                closeGroup();
            } else if (c == '\\') {
                ++pos_;
                controlSequence();
            } else if (c == '\r' || c == '\n') {
                ++pos_;
            } else {
                ++pos_;
                byteText(static_cast<unsigned char>(c));
            }
        }
        // Text left after the last \par still becomes a paragraph. This does not happen when a
        // limit stopped reading, so the document ends where the limit was passed.
        if (!current_.runs.empty() && beyond_.empty())
            finishParagraph();
        return RtfRead{std::move(doc_), std::move(beyond_)};
    }

private:
    GroupState& st() { return stack_.back(); }

    // Reading stops at the first limit passed; what says which is kept.
    void beyond(std::string what) {
        if (beyond_.empty())
            beyond_ = std::move(what);
    }
    // Returns true once the count has reached the limit, so adding one more would pass it. With
    // paragraphs=2, finishing a third paragraph stops reading with "more than 2 paragraphs".
    // Without limits this never returns true.
    bool atLimit(size_t count, size_t limit, const char* what) {
        if (!limits_ || count < limit)
            return false;
        beyond("more than " + std::to_string(limit) + " " + what);
        return true;
    }

    void openGroup() {
        pendingSkip_ = 0;
        if (stack_.size() >= kMaxDepth) {
            ++overflow_;
            return;
        }
        GroupState s = stack_.back();
        stack_.push_back(std::move(s));
        groupStart_ = true;
    }

    // A brace matching an uncounted group only lowers overflow_. Closing a font-table group
    // finishes an entry that lacks its ';'. The root state is never popped, so stray closing
    // braces are harmless.
    void closeGroup() {
        pendingSkip_ = 0;
        groupStart_ = false;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.size() > 1) {
            if (st().dest == Dest::FontTable)
                finishFontEntry();
            stack_.pop_back();
        }
    }

    // A backslash at the very end of the input does nothing. The word is cut to 32 letters for
    // comparison, but all its letters are consumed. Digits stop adding once the value passes 1e11,
    // so there is no overflow before the clamp. One following space is the delimiter and is
    // consumed.
    void controlSequence() {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        if (!isLetter(c)) {
            ++pos_;
            controlSymbol(c);
            groupStart_ = false;
            return;
        }
        size_t start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_]))
            ++pos_;
        std::string_view word = in_.substr(start, std::min<size_t>(pos_ - start, 32));
        bool hasParam = false;
        bool neg = false;
        long long param = 0;
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && in_[pos_ + 1] >= '0' &&
            in_[pos_ + 1] <= '9') {
            neg = true;
            ++pos_;
        }
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            hasParam = true;
            if (param < 100000000000LL)
                param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;
        // For example, \fs99999999999999 stops growing at 12 digits, and the clamp then makes it
        // 2147483647.
        param = std::clamp(neg ? -param : param, -2147483647LL, 2147483647LL);
        const bool first = groupStart_;
        groupStart_ = false;
        if (pendingSkip_ > 0 && word != "bin") {
            --pendingSkip_;
            return;
        }
        controlWord(word, hasParam, int(param), first);
    }

    void controlSymbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            byteText(static_cast<unsigned char>(c));
            return;
        case '\'': {
            int hi = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
            int lo = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
            if (hi < 0 || lo < 0)
                return; // a broken escape is dropped
            pos_ += 2;
            byteText(static_cast<unsigned char>(hi * 16 + lo));
            return;
        }
        case '*':
            starred_ = true;
            return;
        case '~':
            codePoint(0xA0);
            return;
        case '_':
            codePoint(0x2011);
            return;
        case '-':
            return; // optional hyphen
        case '\r':
        case '\n':
            if (pendingSkip_ == 0)
                paragraphBreak();
            return;
        case '\t':
            codePoint('\t');
            return;
        default:
            return;
        }
    }

    // Order of handling: a preceding \* makes the group skipped, except \*\pn in a text group,
    // which becomes Pn. Skipped destinations are recognised only as the group's first word.
    // \fonttbl, \colortbl and \bin act in any destination, and everything else depends on the
    // destination.
    void controlWord(std::string_view w, bool hasParam, int p, bool first) {
        GroupState& s = st();
        if (starred_) {
            starred_ = false;
            s.dest = (w == "pn" && s.dest == Dest::Text) ? Dest::Pn : Dest::Skip;
            return;
        }
        if (first && isSkippedDestination(w)) {
            s.dest = Dest::Skip;
            return;
        }
        if (w == "fonttbl") {
            s.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            s.dest = Dest::ColourTable;
            colourDefined_ = false;
            return;
        }
        if (w == "bin") {
            // \bin N skips N raw bytes whatever the destination, stopping at the end of the input.
            // A missing, zero or negative N skips nothing.
            const size_t n = hasParam && p > 0 ? size_t(p) : 0;
            pos_ = std::min(in_.size(), pos_ + n);
            return;
        }
        if (s.dest == Dest::Skip)
            return;
        if (s.dest == Dest::FontTable) {
            // A new \f inside the table finishes the previous entry even when its ';' is missing.
            if (w == "f" && hasParam) {
                finishFontEntry();
                fontNumber_ = p;
                entryCharsetPage_ = entryCodePage_ = 0;
            } else if (w == "fcharset" && hasParam) {
                // When both are given, \cpg takes precedence over the \fcharset page (see
                // finishFontEntry).
                entryCharsetPage_ = codePageOfCharset(p);
            } else if (w == "cpg" && hasParam) {
                entryCodePage_ = p;
            }
            return;
        }
        if (s.dest == Dest::ColourTable) {
            // Out-of-range values are clamped to 0..255, and a \red without a parameter sets 0.
            const int v = std::clamp(p, 0, 255);
            if (w == "red")
                colour_.r = v, colourDefined_ = true;
            else if (w == "green")
                colour_.g = v, colourDefined_ = true;
            else if (w == "blue")
                colour_.b = v, colourDefined_ = true;
            return;
        }
        if (s.dest == Dest::Pn) {
            if (w == "pnlvlblt")
                setBulletOnOuterGroup();
            return;
        }
        // Document text.
        const bool on = !hasParam || p != 0;
        if (w == "par" || w == "sect" || w == "page" || w == "row") {
            paragraphBreak();
        } else if (w == "line") {
            codePoint('\n');
        } else if (w == "tab" || w == "cell") {
            codePoint('\t');
        } else if (w == "u" && hasParam) {
            unicode(p < 0 ? p + 65536 : p);
            pendingSkip_ = s.uc;
        } else if (w == "uc" && hasParam) {
            s.uc = std::clamp(p, 0, 16);
        } else if (w == "pard") {
            s.para = ParaProps{};
        } else if (w == "plain") {
            // \plain resets character formatting to the \deff font and 12 pt. Paragraph properties
            // are left alone.
            s.font = deff_;
            s.halfPoints = 24;
            s.bold = s.italic = s.underline = s.strike = false;
            s.colour = 0;
        } else if (w == "deftab" && hasParam) {
            // The clamp keeps any \deftab value within 15..31680 twips.
            doc_.defaultTabTwips = std::clamp(p, 15, 31680);
        } else if (w == "deff" && hasParam) {
            deff_ = p;
        } else if (w == "ansicpg" && hasParam) {
            documentCodePage_ = p;
        } else if (w == "f" && hasParam) {
            s.font = p;
        } else if (w == "fs" && hasParam) {
            // A size of zero or below falls back to 24 half-points; large sizes are capped at
            // 3276.
            s.halfPoints = p > 0 ? std::min(p, 3276) : 24;
        } else if (w == "b") {
            s.bold = on;
        } else if (w == "i") {
            s.italic = on;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth") {
            s.underline = on;
        } else if (w == "ulnone") {
            s.underline = false;
        } else if (w == "strike" || w == "striked") {
            s.strike = on;
        } else if (w == "cf" && hasParam) {
            s.colour = p;
        } else if (w == "ql") {
            s.para.align = RtfAlign::Left;
        } else if (w == "qc") {
            s.para.align = RtfAlign::Centre;
        } else if (w == "qr") {
            s.para.align = RtfAlign::Right;
        } else if (w == "qj") {
            s.para.align = RtfAlign::Justify;
        } else if ((w == "li" || w == "lin") && hasParam) {
            s.para.left = p;
        } else if ((w == "ri" || w == "rin") && hasParam) {
            s.para.right = p;
        } else if (w == "fi" && hasParam) {
            s.para.first = p;
        } else if (w == "tx" && hasParam) {
            if (s.para.tabs.size() < kMaxTabs)
                s.para.tabs.push_back(p);
        } else if (w == "ls" && hasParam) {
            // Any positive list number makes the paragraph a bullet, and \ls0 clears it.
            s.para.bullet = p > 0;
        } else if (w == "emdash") {
            codePoint(0x2014);
        } else if (w == "endash") {
            codePoint(0x2013);
        } else if (w == "bullet") {
            codePoint(0x2022);
        } else if (w == "lquote") {
            codePoint(0x2018);
        } else if (w == "rquote") {
            codePoint(0x2019);
        } else if (w == "ldblquote") {
            codePoint(0x201C);
        } else if (w == "rdblquote") {
            codePoint(0x201D);
        }
    }

    // "{\*\pn ... \pnlvlblt ...}" marks the paragraph it sits in as a bullet.
    void setBulletOnOuterGroup() {
        // Walks outward to the nearest text group, which is the one around the {\*\pn} group. When
        // that group closes, its state is on top and gives the paragraph's properties at \par.
        for (size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].dest == Dest::Text) {
                stack_[i].para.bullet = true;
                return;
            }
        }
    }

    void byteText(unsigned char b) {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        GroupState& s = st();
        if (s.dest == Dest::FontTable) {
            if (b == ';')
                finishFontEntry();
            else
                fontName_ += static_cast<char>(b);
            return;
        }
        if (s.dest == Dest::ColourTable) {
            if (b == ';') {
                if (atLimit(colours_.size(), limits_ ? limits_->colours : 0, "colours in the colour table"))
                    return;
                colours_.push_back(colourDefined_ ? std::optional<RtfColour>(colour_) : std::nullopt);
                colour_ = RtfColour{};
                colourDefined_ = false;
            }
            return;
        }
        if (s.dest != Dest::Text)
            return;
        // In the code page of the font's character set, else the document's (\ansicpg).
        const int fontNo = s.font < 0 ? deff_ : s.font;
        const auto page = fontCodePages_.find(fontNo);
        // A character is appended only when feed yields a code point.
        if (const auto cp = decoder(page != fontCodePages_.end() ? page->second : 0).feed(b))
            codePoint(*cp);
    }

    // The decoder of a code page; 0: the document's.
    CodePageDecoder& decoder(int codePage) {
        // Decoders are cached per code page. Clearing the cache at 16 keeps memory bounded, at the
        // cost of any state held by the dropped decoders.
        if (codePage == 0)
            codePage = documentCodePage_;
        auto it = decoders_.find(codePage);
        if (it == decoders_.end()) {
            if (decoders_.size() >= 16) // a document naming ever more code pages
                decoders_.clear();
            it = decoders_.emplace(codePage, std::make_unique<CodePageDecoder>(codePage)).first;
        }
        return *it->second;
    }

    void unicode(int v) {
        const GroupState& s = st();
        if (s.dest != Dest::Text)
            return;
        // A high surrogate is held until the next unit. With 0xD83D and then 0xDE00, the combined
        // code point is 0x1F600. A held high surrogate is dropped when the next unit is not a low
        // one.
        if (v >= 0xD800 && v <= 0xDBFF) {
            highSurrogate_ = v;
            return;
        }
        if (v >= 0xDC00 && v <= 0xDFFF && highSurrogate_) {
            const uint32_t cp =
                0x10000 + ((uint32_t(highSurrogate_) - 0xD800) << 10) + (uint32_t(v) - 0xDC00);
            highSurrogate_ = 0;
            codePoint(cp);
            return;
        }
        highSurrogate_ = 0;
        codePoint(uint32_t(v));
    }

    // Resolves the current format: the font name by number and the colour by table index. The
    // character joins the last run when the formats are equal; otherwise a new run starts. Limits
    // are checked in this order: characters, then runs in all paragraphs and in this paragraph,
    // then distinct formats.
    void codePoint(uint32_t cp) {
        const GroupState& s = st();
        // Control characters other than tab and line break carry no text.
        if (s.dest != Dest::Text || (cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0x7F)
            return;
        if (atLimit(characters_, limits_ ? limits_->characters : 0, "characters"))
            return;
        static const std::string noFont;
        const int fontNo = s.font < 0 ? deff_ : s.font;
        const auto font = fonts_.find(fontNo);
        const std::string& fontName = font != fonts_.end() ? font->second : noFont;
        std::optional<RtfColour> colour;
        // A negative or out-of-range index gives automatic colour, as does table entry 0 when the
        // table starts with ';'.
        if (s.colour >= 0 && size_t(s.colour) < colours_.size())
            colour = colours_[size_t(s.colour)];
        // Most characters continue the run before them: compared in place, nothing copied.
        const bool continues = !current_.runs.empty() && [&] {
            const RtfCharFormat& f = current_.runs.back().format;
            return f.halfPoints == s.halfPoints && f.bold == s.bold && f.italic == s.italic &&
                   f.underline == s.underline && f.strike == s.strike && f.colour == colour &&
                   f.font == fontName;
        }();
        if (!continues) {
            if (atLimit(runs_, limits_ ? limits_->runs : 0, "runs of text in one format") ||
                atLimit(current_.runs.size(), limits_ ? limits_->paragraphRuns : 0,
                        "runs of text in one format in one paragraph"))
                return;
            RtfCharFormat f{fontName, s.halfPoints, s.bold, s.italic, s.underline, s.strike, colour};
            // The set of formats is kept only when limits apply, so an unbounded parse does not
            // pay for it.
            if (limits_ && !formats_.count(f)) {
                if (atLimit(formats_.size(), limits_->formats, "different character formats"))
                    return;
                formats_.insert(f);
            }
            ++runs_;
            current_.runs.push_back(RtfRun{{}, std::move(f)});
        }
        ++characters_;
        appendUtf8(current_.runs.back().text, cp);
    }

    void paragraphBreak() {
        if (st().dest != Dest::Text)
            return;
        finishParagraph();
    }

    // Takes the properties of the group open at the break, so "\pard\qc text\par" gives a centred
    // paragraph. A \par with no text still adds an empty paragraph.
    void finishParagraph() {
        if (atLimit(doc_.paragraphs.size(), limits_ ? limits_->paragraphs : 0, "paragraphs"))
            return;
        // A paragraph's end is a character of the text as well.
        if (atLimit(characters_, limits_ ? limits_->characters : 0, "characters"))
            return;
        ++characters_;
        const ParaProps& p = st().para;
        current_.align = p.align;
        current_.leftTwips = p.left;
        current_.rightTwips = p.right;
        current_.firstTwips = p.first;
        current_.tabsTwips = p.tabs;
        current_.bullet = p.bullet;
        doc_.paragraphs.push_back(std::move(current_));
        current_ = RtfParagraph{};
    }

    // Decodes the collected name bytes in the entry's code page and trims leading blanks and
    // trailing blanks or ';'. An entry without a number or a name stores nothing. A number defined
    // again overwrites its entry without counting against the font limit.
    void finishFontEntry() {
        // The name's bytes are in the font's own code page.
        const int page = entryCodePage_ > 0 ? entryCodePage_ : entryCharsetPage_;
        std::string name;
        for (unsigned char b : fontName_)
            if (const auto cp = decoder(page).feed(b))
                appendUtf8(name, *cp);
        // The reset keeps a half-decoded sequence from running into the next font name.
        decoder(page).reset();
        fontName_.clear();
        while (!name.empty() && (name.back() == ' ' || name.back() == ';'))
            name.pop_back();
        size_t b = name.find_first_not_of(' ');
        name = b == std::string::npos ? std::string() : name.substr(b);
        if (fontNumber_ >= 0 && !name.empty()) {
            if (!fonts_.count(fontNumber_) &&
                atLimit(fonts_.size(), limits_ ? limits_->fonts : 0, "fonts in the font table"))
                return;
            fonts_[fontNumber_] = std::move(name);
            fontCodePages_[fontNumber_] = page;
            fontNumber_ = -1;
            entryCharsetPage_ = entryCodePage_ = 0;
        }
    }

    std::string_view in_;
    const RtfLimits* limits_; // none: unbounded
    std::string beyond_;
    size_t characters_ = 0, runs_ = 0;
    std::unordered_set<RtfCharFormat, RtfCharFormatHash> formats_; // only when counted against a limit
    size_t pos_ = 0;
    std::vector<GroupState> stack_;
    size_t overflow_ = 0; // groups opened beyond the depth limit, read as part of their parent
    bool groupStart_ = false;
    bool starred_ = false;
    int pendingSkip_ = 0; // characters still to skip after \u
    int highSurrogate_ = 0;
    int deff_ = 0;
    int documentCodePage_ = 1252; // \ansicpg
    std::unordered_map<int, std::unique_ptr<CodePageDecoder>> decoders_;
    std::unordered_map<int, std::string> fonts_;
    std::unordered_map<int, int> fontCodePages_; // by font number; 0: the document's
    int fontNumber_ = -1;
    int entryCharsetPage_ = 0, entryCodePage_ = 0; // the font entry's \fcharset and \cpg
    std::string fontName_;
    // Entry 0 is the "auto" colour when the table starts with ";".
    std::vector<std::optional<RtfColour>> colours_;
    RtfColour colour_;
    bool colourDefined_ = false;
    RtfDocument doc_;
    RtfParagraph current_;
};

} // namespace

size_t RtfCharFormatHash::operator()(const RtfCharFormat& f) const {
    size_t h = std::hash<std::string>{}(f.font);
    // A boost-style combine step. The colour is mixed in only when it is present, so automatic
    // colour and black still hash differently.
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(size_t(f.halfPoints));
    mix(size_t(f.bold) | size_t(f.italic) << 1 | size_t(f.underline) << 2 | size_t(f.strike) << 3);
    if (f.colour)
        mix((size_t(uint32_t(f.colour->r)) << 42) ^ (size_t(uint32_t(f.colour->g)) << 21) ^
            size_t(uint32_t(f.colour->b)));
    return h;
}

std::string RtfDocument::plainText() const {
    std::string out;
    for (const RtfParagraph& p : paragraphs) {
        for (const RtfRun& r : p.runs)
            out += r.text;
        out += '\n';
    }
    return out;
}

RtfDocument parseRtf(std::string_view bytes) {
    return Parser(bytes, nullptr).run().document;
}

RtfRead parseRtf(std::string_view bytes, const RtfLimits& limits) {
    return Parser(bytes, &limits).run();
}

// Counts UTF-8 lead bytes (any byte not of the form 10xxxxxx) as characters. Lines are one plus
// each "\n" and each "\r" not followed by "\n", so "a\r\nb\rc" has 3 lines. The byte limit is
// checked first, as parseRtf does.
std::string plainTextBeyondLimit(std::string_view text, const RtfLimits& limits) {
    if (text.size() > limits.bytes)
        return "more than " + std::to_string(limits.bytes) + " bytes";
    size_t characters = 0, lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80)
            ++characters;
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    }
    if (lines > limits.paragraphs)
        return "more than " + std::to_string(limits.paragraphs) + " paragraphs";
    if (characters > limits.characters)
        return "more than " + std::to_string(limits.characters) + " characters";
    return {};
}

} // namespace tarnix
