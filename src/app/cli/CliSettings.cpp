// tarnix-cli settings: list, read and change the program's settings, and show kvq.ini's file names.
#include "CliSettings.h"

#include "base/Files.h"
#include "base/Text.h"
#include "shell/UIniData.h"

#include <cstdio>
#include <vector>

namespace tarnix {

// The override is set before loading so the loaded settings already see the --vantor folder. Only
// the main settings are loaded, unlike loadEverything.
void loadSettingsForCli(cli::Context& ctx) {
    ctx.settings.SetVantorFolderOverride(ctx.vantor);
    ctx.settings.LoadMainSettings();
}

// The fallback reads the loaded settings, so a caller without --vantor must have called
// loadSettingsForCli first.
std::string cliVantorFolder(const cli::Context& ctx) {
    return toPosixPath(ctx.vantor ? *ctx.vantor : ctx.settings.reg().VantorFolder);
}

namespace cli {
namespace {

void loadEverything(Context& ctx) {
    ctx.settings.SetVantorFolderOverride(ctx.vantor);
    ctx.settings.LoadAllSettings();
}

// The setting of SECTION and KEY (names compared without regard to case), or why there is none.
const SettingInfo* findSetting(const std::vector<SettingInfo>& all, const std::string& section,
                               const std::string& key, std::string* why) {
    // Tracking whether the section matched lets the message tell a wrong key from a wrong section.
    // The returned pointer points into all, so callers keep that vector alive while using it.
    bool sectionKnown = false;
    for (const auto& s : all) {
        if (!equalsNoCase(s.section, section))
            continue;
        sectionKnown = true;
        if (equalsNoCase(s.key, key))
            return &s;
    }
    if (sectionKnown)
        *why = "there is no setting \"" + key + "\" in section \"" + section + "\"";
    else
        *why = "there is no settings section \"" + section + "\"";
    *why += " (see 'tarnix-cli settings dump')";
    return nullptr;
}

int dump(Context& ctx) {
    loadEverything(ctx);
    for (const auto& line : DumpSettings(ctx.settings.reg()))
        std::printf("%s\n", line.c_str());
    return ExitOk;
}

// A secret (the database password) prints masked, as in the listing, unless asked for with
// --show-password: what a terminal shows ends up in scroll-back, screen shares and pasted reports.
int get(Context& ctx, const std::string& section, const std::string& key, bool reveal) {
    // The name is checked against the list before anything is loaded, so a mistyped name fails
    // without reading the store. A setting with no value prints an empty line. An empty password
    // stays empty rather than masked.
    std::string why;
    auto all = AllSettings();
    if (!findSetting(all, section, key, &why))
        return usageError(why);
    loadEverything(ctx);
    std::string value = ctx.settings.GetSetting(section, key).value_or("");
    if (IsSecretSetting(section, key) && !reveal && !value.empty())
        value = MaskedPassword;
    std::printf("%s\n", value.c_str());
    return ExitOk;
}

int set(Context& ctx, const std::string& section, const std::string& key, const std::string& value) {
    std::string why;
    auto all = AllSettings();
    const SettingInfo* s = findSetting(all, section, key, &why);
    if (!s)
        return usageError(why);
    loadEverything(ctx);
    // The kind of the setting found above chooses the wording for BadValue. Example: "abc" for an
    // Integer setting yields "... which takes a whole number".
    switch (ctx.settings.SetSetting(section, key, value)) {
    case SetSettingResult::Ok:
        return ExitOk;
    case SetSettingResult::UnknownSection:
    case SetSettingResult::UnknownKey:
        return usageError(why);
    case SetSettingResult::NotSaved:
        std::fprintf(stderr, "tarnix-cli: the settings could not be saved to %s\n",
                     settingsFilePath().c_str());
        return ExitFileRefused;
    case SetSettingResult::BadValue:
        break;
    }
    const char* takes = s->kind == SettingKind::Integer   ? "a whole number"
                        : s->kind == SettingKind::Boolean ? "a number (0 for off, 1 for on)"
                                                          : "a text without line breaks";
    return usageError("\"" + value + "\" is not a value for " + s->section + "/" + s->key + ", which takes " +
                      takes);
}

int kvq(Context& ctx) {
    // The main settings are loaded first because they supply the Vantor folder that kvq.ini is
    // read against.
    loadSettingsForCli(ctx);
    ctx.settings.LoadKvqIni();
    std::printf("DSP file=%s\n", ctx.settings.kvq().DspFile.c_str());
    std::printf("Params file=%s\n", ctx.settings.kvq().ParamsFile.c_str());
    return ExitOk;
}

int settingsVerb(Context& ctx, Args& args) {
    // The flag is taken out before the arguments are matched, so it may stand anywhere. Every
    // subcommand accepts it, but only get uses it.
    const bool reveal = args.flag("--show-password");
    const auto& a = args.rest();
    if (a.size() == 1 && a[0] == "dump")
        return dump(ctx);
    if (a.size() == 3 && a[0] == "get")
        return get(ctx, a[1], a[2], reveal);
    if (a.size() == 4 && a[0] == "set")
        return set(ctx, a[1], a[2], a[3]);
    if (a.size() == 1 && a[0] == "kvq")
        return kvq(ctx);
    return usageError(
        "usage: tarnix-cli settings dump | get [--show-password] SECTION KEY | set SECTION KEY VALUE | kvq");
}

} // namespace

TARNIX_CLI_VERB("settings",
                "  settings dump                   every setting as Section/Key=Value\n"
                "  settings get SECTION KEY        one setting's value (the database password masked;\n"
                "                                  --show-password shows it)\n"
                "  settings set SECTION KEY VALUE  store one setting\n"
                "  settings kvq                    the DSP code and parameter file names of kvq.ini",
                settingsVerb);

} // namespace cli
} // namespace tarnix
