// tarnix-cli summary ...: the SWR calibration summary as the summary window builds it, as RTF and, on
// request, printed to PDF (Qt's offscreen platform, no display needed).
#include "Cli.h"
#include "CliSettings.h"

#include "base/Files.h"
#include "calibration/SwrCal.h"
#include "shell/UIniData.h"
#include "summaries/PrintConfig.h"
#include "summaries/RtfReader.h"
#include "summaries/SummaryPrint.h"
#include "summaries/URichText.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace tarnix::cli {

namespace {

// The pixel width of "23/12/2004" in the summary window's usual font, when no --tab-unit is given.
constexpr int DefaultTabUnit = 60;

// A calibration record, or a zero record with a warning (as the window does) when the file cannot be
// read.
SwrCalRecord recordOf(const std::string& path, const char* what) {
    // The path is converted before reading, but the message shows it as given. A zero record lets
    // the summary still be built.
    SwrFileRead read = readSwrCalFile(toPosixPath(path));
    if (read.status == SwrFileStatus::Ok)
        return read.record;
    if (read.status == SwrFileStatus::WrongSize)
        std::fprintf(stderr, "%s\n", swrWrongSizeText(path, read.size).c_str());
    else
        std::fprintf(stderr, "%s calibration file not found: %s\n", what, path.c_str());
    return SwrCalRecord{};
}

bool printPdf(Settings& settings, const std::string& rtf, const std::string& pdf) {
    // The offscreen platform unless the caller chose one: printing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps argc and argv for the application's lifetime; these locals outlive app because both
    // end at the return.
    int argc = 1;
    char name[] = "tarnix-cli";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QTextDocument doc;
    readRtf(QByteArray::fromStdString(rtf), doc);
    settings.LoadPrintSettings('S');
    PrintLayout layout;
    ApplyPrintConfiguration(settings.reg().Print, layout);
    layout.showPageHeader = false;
    return printRichTextToPdf(doc, QString::fromStdString(pdf), layout);
}

// The options are removed from a first, so anything left over is an unexpected argument. Either
// output may be asked for, or both.
int summary(Context& ctx, Args& a) {
    const auto rtfOut = a.option("--rtf");
    const auto pdfOut = a.option("--pdf");
    const auto fwd = a.option("--fwd");
    const auto ref = a.option("--ref");
    const auto tabUnit = a.option("--tab-unit");
    const auto date = a.option("--date");
    const auto colour = a.option("--colour");
    if (!a.empty())
        return usageError("summary: unexpected argument " + a.rest().front());
    if (!rtfOut && !pdfOut)
        return usageError("summary: --rtf OUT or --pdf OUT is needed");
    loadSettingsForCli(ctx);

    TRichText rt;
    rt.TabUnit = DefaultTabUnit;
    if (tabUnit) {
        char* end = nullptr;
        const long v = std::strtol(tabUnit->c_str(), &end, 10);
        // strtol stops at the first non-digit, so "*end" rejects trailing text: "60px" is refused,
        // as is an empty value.
        if (tabUnit->empty() || *end || v < 0 || v > 10000)
            return usageError("summary: --tab-unit takes a whole number of pixels (0 to 10000)");
        rt.TabUnit = int(v);
    }
    if (date)
        rt.DateText = *date;
    bool inColour = ctx.settings.reg().PrintInColor;
    if (colour) {
        if (*colour != "0" && *colour != "1")
            return usageError("summary: --colour takes 0 or 1");
        inColour = *colour == "1";
    }
    // Without --fwd or --ref, the calibration files named in the loaded settings are used.
    const SwrCalRecord forward = recordOf(fwd.value_or(ctx.settings.reg().FwdCalFile), "Forward");
    const SwrCalRecord reflected = recordOf(ref.value_or(ctx.settings.reg().RefCalFile), "Reflected");
    const std::string text = BuildCalibrationSummaryText(rt, forward, reflected, inColour);
    // The RTF is written before the PDF is printed, so a failed PDF still leaves the RTF file in
    // place.
    if (rtfOut) {
        std::string error;
        if (!writeFileAtomic(*rtfOut, text, &error)) {
            std::fprintf(stderr, "Error creating RTF file %s: %s\n", rtfOut->c_str(), error.c_str());
            return ExitFileRefused;
        }
    }
    if (pdfOut && !printPdf(ctx.settings, text, *pdfOut)) {
        std::fprintf(stderr, "Cannot print the summary to %s\n", pdfOut->c_str());
        return ExitFileRefused;
    }
    return ExitOk;
}

} // namespace

TARNIX_CLI_VERB("summary",
                "  summary --rtf OUT|--pdf OUT [--fwd FILE] [--ref FILE] [--tab-unit N] [--date TEXT]\n"
                "          [--colour 0|1]         the SWR calibration summary as RTF and/or printed to PDF\n"
                "                                 (defaults: the settings' calibration files, tab unit 60,\n"
                "                                 today's date, the \"PrintInColor\" setting)",
                summary);

} // namespace tarnix::cli
