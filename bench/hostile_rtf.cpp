// The RTF reader, writer and summary editor against hostile files, for bench/hostile.sh:
//   hostile-rtf make KIND N FILE   writes a file of N pieces of one construct:
//       runs     N alternating {\b a}{\i b} runs          bullets  N bullet paragraphs
//       pars     N bytes of \par (N/4 paragraphs)         colours  N bytes of ";" in a colour table
//       fonts    N fonts, each used by one run            table    N table rows of two cells
//       text     N bytes of plain text in lines of 100
//   hostile-rtf open FILE          opens the file in the summary editor (a shown window, offscreen) as
//                                  File > Open does, and prints the time until the editor has painted
//                                  it, and until the whole document is laid out
//   hostile-rtf save FILE OUT      reads the file into a document (with no limit on fonts and formats:
//                                  a document edited long enough could hold them all) and prints the
//                                  time the editor's save takes to write it as RTF
//                                  (TARNIX_BENCH_SHOT=FILE.png: and saves a picture of the window)
//   hostile-rtf parse FILE         reads the file with the reader alone, within the reader's limits
// Each run prints one line "ms X wall-ms W peak-kb Y result TEXT": the processor time of the step
// measured (on a machine of its own the same as the wall time W, which a busy machine stretches), and
// the process's peak resident memory (VmHWM) at its end.
#include "base/Files.h"
#include "base/Messages.h"
#include "shell/AppContext.h"
#include "shell/AppSetup.h"
#include "summaries/RtfModel.h"
#include "summaries/RtfReader.h"
#include "summaries/RtfWriter.h"
#include "summaries/UfrmRtf.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

using namespace tarnix;

namespace {

long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The step's processor time and wall time, in ms.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart() {
        cpu0_ = cpuMs();
        wall_.start();
    }
    double cpu() const { return cpuMs() - cpu0_; }
    double wall() const { return wall_.nsecsElapsed() / 1e6; }

private:
    static double cpuMs() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    double cpu0_ = 0;
    QElapsedTimer wall_;
};

void report(const Stopwatch& t, const std::string& result) {
    std::printf("ms %.1f wall-ms %.1f peak-kb %ld result %s\n", t.cpu(), t.wall(), peakKb(), result.c_str());
}

int make(const std::string& kind, long n, const char* path) {
    std::string s = "{\\rtf1\\ansi\\deff0";
    if (kind == "runs") {
        s += "{\\fonttbl{\\f0 Arial;}}"; // no blank: it would be a run of its own
        for (long i = 0; i < n / 2; ++i)
            s += "{\\b a}{\\i b}";
    } else if (kind == "bullets") {
        s += "{\\fonttbl{\\f0 Arial;}}\\pard";
        for (long i = 0; i < n; ++i)
            s += "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}item " +
                 std::to_string(i) + "\\par ";
    } else if (kind == "pars") {
        s += ' ';
        s.reserve(size_t(n) + 64);
        while (long(s.size()) + 4 <= n)
            s += "\\par";
    } else if (kind == "colours") {
        s += "{\\colortbl";
        s.append(size_t(std::max(0L, n)), ';');
        s += "}\\cf1 x";
    } else if (kind == "fonts") {
        s += "{\\fonttbl";
        for (long i = 0; i < n; ++i)
            s += "{\\f" + std::to_string(i) + "\\fnil Font " + std::to_string(i) + ";}";
        s += "}";
        for (long i = 0; i < n; ++i)
            s += "{\\f" + std::to_string(i) + " x}";
    } else if (kind == "text") {
        s.clear();
        while (long(s.size()) + 100 <= n)
            s += std::string(99, 'x') + "\n";
    } else if (kind == "table") {
        for (long i = 0; i < n; ++i)
            s += "\\trowd\\cellx1440\\cellx2880\\intbl cell " + std::to_string(i) + "\\cell b\\cell\\row ";
    } else {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    if (kind != "text")
        s += "}";
    std::string error;
    if (!writeFileAtomic(path, s, &error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return 1;
    }
    return 0;
}

int parse(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Stopwatch t;
    const RtfRead read = parseRtf(bytes, RtfLimits{});
    report(t, read.beyondLimit.empty() ? std::to_string(read.document.paragraphs.size()) + "-paragraphs"
                                       : "refused:" + read.beyondLimit);
    return 0;
}

// Messages go to standard error, and the one a limit gives is the result.
class Recorder : public Messages {
public:
    MsgResult show(const Message& m) override {
        last = m.text;
        std::fprintf(stderr, "%s\n", m.text.c_str());
        return MsgResult::Ok;
    }
    std::string last;
};

int save(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextDocument doc;
    RtfLimits limits;
    limits.fonts = limits.formats = limits.runs = size_t(-1);
    QString beyond;
    if (!loadRtfFile(QString::fromLocal8Bit(argv[2]), doc, &beyond, limits)) {
        std::fprintf(stderr, "cannot read %s %s\n", argv[2], qPrintable(beyond));
        return 1;
    }
    Stopwatch t;
    QString error;
    const bool saved = saveRtfFile(QString::fromLocal8Bit(argv[3]), doc, &error);
    report(t, saved ? "saved" : "not-saved:" + error.toStdString());
    return saved ? 0 : 1;
}

int editor(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir profile;
    UseThrowAwayProfile(profile.path());
    Recorder recorder;
    setMessages(&recorder);
    {
        AppContext ctx;
        TfrmRtf w(ctx);
        w.resize(760, 900);
        w.show();
        QApplication::processEvents();
        Stopwatch t;
        const bool opened = w.OpenFile(QString::fromLocal8Bit(argv[2]));
        // What the user sees: the window painted with the file in it.
        w.Editor->viewport()->repaint();
        QApplication::processEvents();
        const double shownCpu = t.cpu(), shownWall = t.wall();
        QTextDocument* doc = w.Editor->document();
        doc->documentLayout()->blockBoundingRect(doc->lastBlock());
        const std::string result = (opened ? std::to_string(doc->blockCount()) + "-paragraphs" : "refused") +
                                   " laid-out-ms " + std::to_string(long(t.cpu()));
        std::printf("ms %.1f wall-ms %.1f peak-kb %ld result %s\n", shownCpu, shownWall, peakKb(),
                    result.c_str());
        // A picture of the window as the user sees it, when asked for.
        if (const QByteArray shot = qgetenv("TARNIX_BENCH_SHOT"); !shot.isEmpty())
            w.grab().save(QString::fromLocal8Bit(shot));
        w.close();
    }
    setMessages(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "make" && argc == 5)
        return make(argv[2], std::atol(argv[3]), argv[4]);
    if (verb == "parse" && argc == 3)
        return parse(argv[2]);
    if (verb == "open" && argc == 3)
        return editor(argc, argv);
    if (verb == "save" && argc == 4)
        return save(argc, argv);
    std::fprintf(stderr, "usage: hostile-rtf make KIND N FILE | open FILE | save FILE OUT | parse FILE\n");
    return 2;
}
