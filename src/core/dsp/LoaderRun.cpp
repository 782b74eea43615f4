/*
 * Carries out one run of the DSP loader and its parameter helpers. RunLoader picks a single step
 * from the flag bits, and a short-lived Run performs it. Run fills a LoaderView label by label,
 * calls the change callback after each visible change, and hands back the LoaderResult it has
 * built up. Every path that sends or writes parameters reads the parameter files again first, so a
 * run never sends values the files no longer hold. LoaderFiles and ParamImageOfFolder collect
 * their messages quietly instead of showing them.
 */
#include "dsp/LoaderRun.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "base/Pacer.h"
#include "base/PathCase.h"
#include "base/ProfileIni.h"
#include "config/UParams.h"
#include "dsp/SerialPlan.h"
#include "dsp/UsbLoader.h"
#include "link/UUsb.h"
#include "shell/UIniData.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace tarnix {

// Walks the seven labels in their fixed layout order and keeps only the visible ones, so a fresh
// view gives an empty list.
std::vector<std::string> LoaderView::lines() const {
    std::vector<std::string> out;
    for (const LoaderLabel* l : {&bytes1, &bytes2, &bytes3, &bytes4, &checksum, &checksumPc, &checksumAvr})
        if (l->visible)
            out.push_back(l->text);
    return out;
}

LoaderRequest MakeLoaderRequest(LoadTarget target, int flags, const LoadPaths& paths, TParams& params,
                                TUsb* usb, SerialSink* serial) {
    LoaderRequest r;
    r.target = target;
    r.flags = flags;
    r.paths = paths;
    r.params = &params;
    r.usb = usb;
    r.serial = serial;
    return r;
}

std::optional<std::vector<uint8_t>> ParamImageForLoad(TParams& params) {
    if (!LoadParameterFilesAndReport(params))
        return std::nullopt;
    // Parameter 65 is derived for colours 1 to 3 before the image is built, so the image carries
    // the derived values and not the ones stored in the file.
    for (int colour = 1; colour <= 3; ++colour)
        params.DeriveParam65(colour);
    return BuildParamImage(params);
}

namespace {

// The parameter set and the filter list parser report problems as messages; while one of these
// lives they are recorded instead, for the caller to tell or leave.
class QuietMessages {
public:
    // Saves the current message sink and installs the recorder in its place; the destructor puts
    // the saved sink back. Nested instances must therefore end in reverse order of creation, and
    // copying is deleted so the sink is never restored twice.
    QuietMessages() : before_(messages()) { setMessages(&recorded_); }
    ~QuietMessages() { setMessages(&before_); }
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;
    // Gives an empty string when nothing was recorded, which the caller then replaces with its own
    // text.
    std::string first() const {
        return recorded_.shown().empty() ? std::string() : recorded_.shown()[0].text;
    }

private:
    Messages& before_;
    RecordingMessages recorded_;
};

} // namespace

// The parameter file name comes from the folder's kvq.ini, falling back to the default in
// TKvqIniData. Messages raised while the image is built are recorded, and the first one becomes
// *why.
std::optional<std::vector<uint8_t>> ParamImageOfFolder(const std::string& vantorFolder, std::string* why) {
    ProfileIni kvq;
    kvq.load(KvqIniReadPath(vantorFolder));
    TParams params(vantorFolder, kvq.getString("Params", "file", TKvqIniData().ParamsFile));
    QuietMessages quiet;
    auto image = ParamImageForLoad(params);
    if (!image && why) {
        *why = quiet.first();
        if (why->empty())
            *why = "the parameter files cannot be read";
    }
    return image;
}

std::vector<LoaderFile> LoaderFiles(const LoaderRequest& request) {
    std::vector<LoaderFile> files;
    const LoadPaths& paths = request.paths;
    const bool code = request.flags & LoaderCode;
    const bool params = request.flags & LoaderParams;
    // Upload counts only when neither code nor params is set, which matches RunLoader's order.
    // With flags 6 (params and upload), upload is false and only the two parameter files are
    // listed; with flags 4 alone, the DSP file is added as a third entry.
    const bool upload = !code && !params && (request.flags & LoaderUpload);
    if (code) {
        files.push_back({"DSP code", paths.codeFile});
        files.push_back({"Filter list", paths.filterListFile});
        // A filter list that is missing or unreadable gives nullopt here, so no filter entries are
        // added.
        auto list = fileExists(paths.filterListFile) ? readFile(paths.filterListFile) : std::nullopt;
        if (list) {
            QuietMessages quiet;
            auto filters = parseFilterList(*list, paths.filterListFile);
            // A list that fails to parse adds nothing, and QuietMessages keeps its parse messages
            // from being shown.
            if (filters.ok())
                for (const FilterEntry& f : *filters.value)
                    files.push_back({"Filter", resolvePathNoCase(joinPath(
                                                   paths.filtersFolder,
                                                   toPosixPath(filterFileName(f.name, paths.codeFile))))});
        }
    }
    // Without a parameter set there are no parameter files to name, even when the flags ask for
    // them.
    if ((params || upload) && request.params) {
        const TParams& p = *request.params;
        files.push_back({"Parameters", resolvePathNoCase(p.UserParamFile)});
        files.push_back({"Extra parameters", resolvePathNoCase(p.ExtraParamFile)});
        if (upload)
            files.push_back({"Extra parameter DSP file", resolvePathNoCase(p.ExtraDatFile)});
    }
    return files;
}

std::string LoaderFilesText(const std::vector<LoaderFile>& files) {
    std::string text;
    // For example, the entry {"DSP code", "/x/a.dat"} becomes "DSP code:  /x/a.dat" followed by a
    // newline; an empty list gives an empty string.
    for (const LoaderFile& f : files)
        text += f.what + ":  " + f.path + "\n";
    return text;
}

bool SendParamsUsb(TUsb& usb, TParams& params) {
    auto image = ParamImageForLoad(params);
    // When the files cannot be read there is no image, and nothing is sent over USB.
    return image && SendParamImageUsb(usb, *image);
}

bool ReceiveParamsUsb(TUsb& usb, TParams& params, std::string* saveError) {
    // Names, limits and the values the reply does not carry come from the files. When they cannot
    // be read whole, the set in memory is not a picture of the files, and writing it would lose lines.
    const bool filesRead = LoadParameterFilesAndReport(params);
    // Each block overwrites parameters 10 to ParamCount of its set, indexed by parameter number,
    // so a block must hold at least ParamCount + 1 bytes. Lower parameters keep the values read
    // from the files.
    bool whole = ReceiveParamBlocksUsb(usb, [&](int modeGroup, int colour, const uint8_t* block) {
        for (int p = 10; p <= ParamCount; ++p)
            params.SetValues[static_cast<size_t>(p)][static_cast<size_t>(SetIndex(colour, modeGroup))] =
                block[p];
    });
    // A reception failure leaves saveError untouched, which lets the caller tell it apart from a
    // save failure. The values already received stay in memory.
    if (!whole)
        return false;
    std::string error;
    if (!filesRead)
        error = "the parameter files could not be read, so they were not rewritten";
    else if (!params.SaveParameterFiles(false, &error) && error.empty())
        error = "the parameter files could not be written";
    if (!error.empty()) {
        if (saveError)
            *saveError = error;
        return false;
    }
    return true;
}

bool SendParamsDirect(SerialSink& port, TParams& params) {
    if (!LoadParameterFilesAndReport(params))
        return false;
    // Direct sends always use colour 1 in mode group 1, the SSB green set.
    params.DirectColour = 1;
    params.DirectMode = 1;
    const size_t green = static_cast<size_t>(SetIndex(params.DirectColour, params.DirectMode));
    // Slots are indexed by parameter number from 1, and slot 0 is never used.
    std::array<uint8_t, 100> values{};
    for (size_t p = 1; p <= ParamCount; ++p)
        values[p] = params.SetValues[p][green];
    // The plan changes parameters 5, 6 and 65 as the send changes them in memory.
    SerialPlan plan = directParamPlan(values);
    // The values the plan changed are copied back before the plan is played, so memory matches
    // what is sent even if the port then fails.
    for (size_t p = 1; p <= ParamCount; ++p)
        params.SetValues[p][green] = values[p];
    return playSerialPlan(plan, port);
}

namespace {

// Run is good for a single step: go moves the result out, leaving r_ spent afterwards.
class Run {
public:
    Run(const LoaderRequest& req, const LoaderViewFn& onChange) : req_(req), onChange_(onChange) {}

    enum class Step { Code, ParamsOnly, Upload };
    LoaderResult go(Step step) {
        switch (step) {
        case Step::Code:
            loadCode();
            break;
        case Step::ParamsOnly:
            if (req_.target == LoadTarget::Serial)
                paramsDirect();
            else
                loadParamsOnly();
            break;
        case Step::Upload:
            uploadParams();
            break;
        }
        // The result is moved out here, so go is meant to be called only once on each Run.
        return std::move(r_);
    }

private:
    void changed() {
        if (onChange_)
            onChange_(r_.view);
    }
    // Shows the label and then notifies. Code that calls show directly changes a label without
    // notifying; a later set call then reports it together with its own change.
    void set(LoaderLabel& l, std::string text) {
        l.show(std::move(text));
        changed();
    }

    // Forwards to the port, counting the bytes; the progress texts go to the first label.
    class LabelledSink : public SerialSink {
    public:
        LabelledSink(SerialSink& port, Run& run) : port_(port), run_(run) {}
        bool open() override { return port_.open(); }
        bool write(uint8_t byte) override {
            if (!port_.write(byte))
                return false;
            // A byte is counted only after the port has accepted it, so serialBytes stops at the
            // first failed write.
            ++run_.r_.serialBytes;
            return true;
        }
        bool drain() override { return port_.drain(); }
        void close() override { port_.close(); }
        void label(const std::string& text) override { run_.set(run_.r_.view.bytes1, text); }

    private:
        SerialSink& port_;
        Run& run_;
    };

    // "$$$DSP_P" and the image; the files are read before the command so that a missing parameter
    // file does not leave the controller waiting for an image that never comes.
    void paramsUsb() {
        bool ok = false;
        if (auto image = ParamImageForLoad(*req_.params))
            ok = StartParamLoadUsb(*req_.usb) && SendParamImageUsb(*req_.usb, *image);
        // A failure is still written to bytes2, so the window shows a result either way.
        if (!ok)
            r_.failed = true;
        set(r_.view.bytes2, ok ? DspParamsSentText : DspParamsFailedText);
    }

    void paramsDirect() {
        // Sending through LabelledSink adds the parameter bytes to serialBytes and routes their
        // progress text to bytes1.
        LabelledSink sink(*req_.serial, *this);
        bool ok = SendParamsDirect(sink, *req_.params);
        if (!ok)
            r_.failed = true;
        // A parameter send that did not happen is not reported as sent.
        set(r_.view.bytes2, ok ? ParamsSentToDspText : DspParamsFailedText);
    }

    void loadCode() {
        auto built = buildLoadImage(req_.paths, req_.target);
        // A refusal returns before any label is shown or any callback made; the view stays empty
        // and nothing is sent.
        if (!built.ok()) {
            r_.refused = true;
            r_.refusal = built.refusal;
            return;
        }
        const std::vector<uint8_t>& image = built.value->bytes;
        // bytes3 is shown without a notification; the set on bytes1 that follows reports both
        // changes at once.
        if (!built.value->ezFilterFile.empty())
            r_.view.bytes3.show(FilterLoadedText + fs::path(built.value->ezFilterFile).filename().string());
        set(r_.view.bytes1, "bytes:  ");
        if (req_.target == LoadTarget::Serial)
            codeSerial(image);
        else
            codeUsb(image);
    }

    void codeUsb(const std::vector<uint8_t>& image) {
        UsbCodeResult code =
            SendCodeUsb(*req_.usb, image, [&](const std::string& t) { set(r_.view.bytes1, t); });
        set(r_.view.bytes1, code.label);
        if (!code.completed)
            r_.failed = true;
        // Parameters are sent even when the code transfer failed, as long as the params flag is
        // set.
        if (req_.flags & LoaderParams)
            paramsUsb();
        // The two checksum labels are shown quietly, and the heading's set then reports all three
        // in one notification.
        if (code.completed) {
            r_.codeCompleted = true;
            r_.pcChecksum = code.pcChecksum;
            r_.kelvoxChecksum = code.kelvoxChecksum;
            r_.view.checksumPc.show(PcChecksumText(code.pcChecksum));
            r_.view.checksumAvr.show(KelvoxChecksumText(code.kelvoxChecksum));
            set(r_.view.checksum, ChecksumHeadingText);
        }
    }

    void codeSerial(const std::vector<uint8_t>& image) {
        LabelledSink sink(*req_.serial, *this);
        // Only a port failure can be detected here, because the serial line gives no
        // acknowledgement.
        if (!playSerialPlan(serialCodePlan(image), sink)) {
            r_.failed = true;
            set(r_.view.bytes1, SerialCodeFailedText);
        }
        // As with USB, parameters are still attempted after a failed code send.
        if (req_.flags & LoaderParams)
            paramsDirect();
    }

    void loadParamsOnly() {
        set(r_.view.bytes1, SendingParamsText);
        paramsUsb();
    }

    void uploadParams() {
        set(r_.view.bytes1, UploadingParamsText);
        TParams& p = *req_.params;
        // If StartParamUploadUsb fails, ReceiveParamsUsb never runs and saveError stays empty,
        // which leads to the reception-failed text below.
        bool ok = StartParamUploadUsb(*req_.usb) && ReceiveParamsUsb(*req_.usb, p, &r_.saveError);
        if (ok) {
            r_.view.bytes2.show("Params saved to: " + p.UserParamFile);
            r_.view.bytes3.show("        and : " + p.ExtraParamFile);
            r_.view.bytes4.show("        and : " + p.ExtraDatFile);
            set(r_.view.checksum, DspParamsReceivedText);
            return;
        }
        r_.failed = true;
        if (!r_.saveError.empty()) {
            // Every block arrived; only the files were not written.
            r_.view.bytes2.show("Params not saved: " + r_.saveError);
            set(r_.view.checksum, DspParamsReceivedText);
        } else {
            set(r_.view.checksum, DspParamsReceptionFailedText);
        }
    }

    // Both members are references, so the request and the callback must outlive the Run. The entry
    // points below keep it as a temporary within one call.
    const LoaderRequest& req_;
    const LoaderViewFn& onChange_;
    LoaderResult r_;
};

} // namespace

LoaderResult LoadCode(const LoaderRequest& request, const LoaderViewFn& onChange) {
    return Run(request, onChange).go(Run::Step::Code);
}

LoaderResult LoadParamsOnly(const LoaderRequest& request, const LoaderViewFn& onChange) {
    return Run(request, onChange).go(Run::Step::ParamsOnly);
}

LoaderResult UploadParams(const LoaderRequest& request, const LoaderViewFn& onChange) {
    return Run(request, onChange).go(Run::Step::Upload);
}

// Code takes priority over params, and params over upload. For example, flags 7 runs LoadCode,
// which also sends parameters because the params bit is set, and the upload bit is ignored. Flags
// 0 gives a default result with no labels and failed false.
LoaderResult RunLoader(const LoaderRequest& request, const LoaderViewFn& onChange) {
    if (request.flags & LoaderCode)
        return LoadCode(request, onChange);
    if (request.flags & LoaderParams)
        return LoadParamsOnly(request, onChange);
    if (request.flags & LoaderUpload)
        return UploadParams(request, onChange);
    return {};
}

} // namespace tarnix
