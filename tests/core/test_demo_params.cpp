// The demo Vantor folder's parameter set: every value a load would send lies within the limits the DSP
// window's editor works with, and a simulated controller started from the set shows those values.
#include "LinkTestSupport.h"

#include "base/ProfileIni.h"
#include "config/UParams.h"
#include "dsp/DspControl.h"
#include "dsp/LoaderRun.h"
#include "shell/UIniData.h"
#include "shell/UsbScheduler.h"
#include "sim/SimFtdiDriver.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tarnix::test {

namespace {

std::string demoParamFile() {
    ProfileIni kvq;
    EXPECT_TRUE(kvq.load(KvqIniReadPath(TARNIX_DEMO_DIR)));
    return kvq.getString("Params", "file", "");
}

// The editor a row of the DSP window opens for parameter p showing value v, with the limits as the
// window takes them from the set.
DspEditorSetup editorFor(const TParams& set, int p, int v) {
    return DspEditorFor(p, set.Multiplier[p], set.MaxValue[p], set.MinValue[p], v, false);
}

bool withinEditor(const DspEditorSetup& e) {
    const double slack = 1e-9;
    return e.value >= e.minimum - slack && e.value <= e.maximum + slack;
}

} // namespace

TEST(DemoParameterSet, EveryValueALoadSendsIsWithinItsEditorsLimits) {
    TParams set(TARNIX_DEMO_DIR, demoParamFile());
    ASSERT_TRUE(LoadParameterFilesAndReport(set));
    for (int colour = 1; colour <= 3; ++colour)
        set.DeriveParam65(colour);
    // Every parameter a row of the window shows, in either mode group, is defined with an editor.
    for (const DspRow& row : dspRows())
        for (int p : {row.ssbParam, row.cwParam}) {
            EXPECT_FALSE(set.Names[p].empty()) << "row " << int(row.no) << ", parameter " << p;
            EXPECT_NE(set.Multiplier[p], 0) << p;
            EXPECT_LE(set.MinValue[p], set.MaxValue[p]) << p;
        }
    for (int p = 1; p <= ParamCount; ++p) {
        if (set.Names[p].empty())
            continue;
        for (int k = 0; k < 6; ++k) {
            const int v = set.SetValues[p][k];
            if (v >= UseGreenValue)
                continue; // "use the green value" or no value: the green one is checked itself
            const DspEditorSetup e = editorFor(set, p, v);
            EXPECT_TRUE(withinEditor(e))
                << set.Names[p] << " (" << p << "), value " << k << ": " << v << " shows " << e.value
                << ", the editor runs " << e.minimum << " to " << e.maximum;
        }
        // A green value that is a marker would leave the yellow and red "use the green value" empty.
        EXPECT_LT(set.SetValues[p][SetIndex(1, 1)], UseGreenValue) << p;
        EXPECT_LT(set.SetValues[p][SetIndex(1, 2)], UseGreenValue) << p;
    }
}

TEST(DemoParameterSet, ImageOfAFolderTellsWhyInsteadOfShowingIt) {
    RecordingMessages shown;
    setMessages(&shown);
    std::string why;
    auto image = ParamImageOfFolder("/nonexistent/tarnix-vantor", &why);
    setMessages(nullptr);
    EXPECT_FALSE(image);
    EXPECT_EQ(why, "Cannot find your parameter file:  /nonexistent/tarnix-vantor/User2B2.KVQ");
    EXPECT_TRUE(shown.shown().empty());

    auto demo = ParamImageOfFolder(TARNIX_DEMO_DIR, &why);
    ASSERT_TRUE(demo);
    TParams set(TARNIX_DEMO_DIR, demoParamFile());
    ASSERT_TRUE(LoadParameterFilesAndReport(set));
    for (int colour = 1; colour <= 3; ++colour)
        set.DeriveParam65(colour);
    EXPECT_EQ(*demo, BuildParamImage(set));
}

class DemoSim : public LinkTest {};

TEST_F(DemoSim, TheWindowOpensOnTheDemoValuesWithinTheirLimits) {
    simulate();
    auto image = ParamImageOfFolder(TARNIX_DEMO_DIR);
    ASSERT_TRUE(image);
    ASSERT_TRUE(sim->presetDspParams(*image));
    usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
    ASSERT_TRUE(usb.CheckLink());

    TParams set(TARNIX_DEMO_DIR, demoParamFile());
    ASSERT_TRUE(LoadParameterFilesAndReport(set));
    for (int colour = 1; colour <= 3; ++colour)
        set.DeriveParam65(colour);
    UsbScheduler queue;
    DspControl dsp{queue, DspRoute::Usb};
    dsp.Open(DspParamInfosFrom(set));
    for (uint8_t mode : {uint8_t{1}, uint8_t{3}}) { // USB, then CW upper: both mode groups
        ASSERT_TRUE(DspSendParamValue(usb, 2, mode));
        ASSERT_TRUE(dsp.ReadDspStatus(usb));
        ASSERT_EQ(dsp.CurColour, 1);
        const int group = dspModeGroup(mode);
        // Each row shows the demo's green value of its parameter, and its editor opens on that value.
        for (int row = 1; row <= DspRowCount; ++row) {
            const DspGridRecord& r = dsp.record(row);
            const int p = r.PARAMNO;
            EXPECT_EQ(r.VALUE, set.SetValues[p][SetIndex(1, group)]) << set.Names[p] << " (" << p << ")";
            const DspEditorSetup e = dsp.OpenEditor(row, false);
            EXPECT_TRUE(withinEditor(e)) << set.Names[p] << " shows " << r.DISPLAYVALUE
                                         << ", the editor runs " << e.minimum << " to " << e.maximum;
        }
    }
    EXPECT_EQ(dsp.record(2).DISPLAYVALUE, "3.00"); // "RX bass": CW green 6 at .50
}

TEST_F(DemoSim, AControllerKeptInAStateFileKeepsItsOwnParameters) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tarnix-demo-sim-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string stateFile = (dir / "sim.state").string();
    {
        SimController kept("SIM00001");
        kept.eeprom("dspparams")[14] = 99; // green SSB of parameter 10
        std::ofstream(stateFile) << "[SIM00001]\n" << kept.saveEeprom();
    }
    SimFtdiDriver drv(2, stateFile);
    ASSERT_EQ(drv.stateProblem(), "");
    auto image = ParamImageOfFolder(TARNIX_DEMO_DIR);
    ASSERT_TRUE(image);
    EXPECT_FALSE(drv.presetDspParams(std::vector<uint8_t>(10, 0)));
    ASSERT_TRUE(drv.presetDspParams(*image));
    EXPECT_EQ(drv.controller(0).eeprom("dspparams")[14], 99);
    EXPECT_EQ(drv.controller(1).eeprom("dspparams"), *image);
    fs::remove_all(dir);
}

} // namespace tarnix::test
