/*
 * Compares two device mode records, the application's and the one the driver built from it, and
 * collects sentences about settings that will not be printed as asked. Public fields come first,
 * then changed fields the driver does not read, then the private part, which is examined only
 * behind a valid signature. The specific checks word known cases together with their rule; a last
 * pass over the field table picks up remaining differences by comparing values as text. Both
 * records are only read, and an empty list means that no check found something to report.
 */
#include "tools/zephra/setting_checks.h"

#include "common/curve_file.h"
#include "common/devmode.h"
#include "tools/zephra/devmode_fields.h"
#include "tools/zephra/field_guide.h"

#include <cstring>

namespace zephra::tools {

namespace {

const DEVMODEW* Dm(const std::vector<BYTE>& record) {
    return reinterpret_cast<const DEVMODEW*>(record.data());
}

// Any format other than form 542 is named as the edge to edge card, so this suits the driver's
// working record better than an application's unchecked form number.
std::string FormName(const DEVMODEW* dm) {
    if (dm->dmPaperSize == DMPAPER_USER) {
        return "custom size";
    }
    return CardFormatById(dm->dmPaperSize).FormId == 542 ? "White Border" : "CR-80 Edge to Edge";
}

// Fields the driver fills in itself, or whose changes another check
// words better.
bool ExplainedElsewhere(const DevmodeField& f) {
    static const char* const kNames[] = {"SideFlags", "Signature", "UiOrientation"};
    for (const char* n : kNames) {
        if (f.Name == n) {
            return true;
        }
    }
    // Public fields count as explained too, since CheckPublic and the loop over unread fields deal
    // with them; the last pass is left with private fields.
    return !f.Private;
}

void CheckPublic(const DEVMODEW* app, const DEVMODEW* work, const SettingContext& context,
                 std::vector<std::string>* out) {
    // A public value counts only when its bit in dmFields is set. Without the bit the application
    // has not asked for anything, so a stray value gives no sentence.
    if ((app->dmFields & DM_ORIENTATION) != 0 && app->dmOrientation != DMORIENT_PORTRAIT &&
        app->dmOrientation != DMORIENT_LANDSCAPE) {
        out->push_back("dmOrientation " + std::to_string(app->dmOrientation) +
                       " is not 1 (portrait) or 2 (landscape); the driver prints landscape");
    }
    if ((app->dmFields & DM_COPIES) != 0 && (app->dmCopies < 1 || app->dmCopies > kMaxCopies)) {
        out->push_back("dmCopies " + std::to_string(app->dmCopies) +
                       " is not allowed (1 to 9999); the driver prints 1 copy");
    }
    if ((app->dmFields & DM_DUPLEX) != 0) {
        // The order of the branches matters. A dmDuplex of 2 is refused here; 3 is reported only
        // if the working record did not keep it; 1 is reported only if SideFlags contradicts it.
        // The signature is tested before SideFlags is read, because without it those bytes need
        // not be the driver's private fields.
        if (app->dmDuplex != DMDUP_SIMPLEX && app->dmDuplex != DMDUP_HORIZONTAL) {
            out->push_back("dmDuplex " + std::to_string(app->dmDuplex) +
                           " is not 1 (one side) or 3 (both sides); the driver prints one side");
        } else if (app->dmDuplex == DMDUP_HORIZONTAL && work->dmDuplex != DMDUP_HORIZONTAL) {
            out->push_back("dmDuplex 3 asks for both sides, but printer \"" + context.Printer +
                           "\" has no duplex unit; the driver prints one side (zephra printer "
                           "set \"" +
                           context.Printer + "\" --duplex adds it)");
        } else if (app->dmDuplex == DMDUP_SIMPLEX && HasPrivateSignature(PrivatePart(app)) &&
                   (PrivatePart(app)->SideFlags & kSideBoth) != 0) {
            out->push_back("SideFlags " + std::to_string(PrivatePart(app)->SideFlags) +
                           " asks for both sides but dmDuplex is 1; the driver prints one side");
        }
    }
    // A form number of 0 passes without a sentence, as do the card forms and the custom size.
    if ((app->dmFields & DM_PAPERSIZE) != 0 && !IsCardFormId(app->dmPaperSize) &&
        app->dmPaperSize != DMPAPER_USER && app->dmPaperSize != 0) {
        out->push_back("dmPaperSize " + std::to_string(app->dmPaperSize) +
                       " is not a card form (542 White Border, 557 CR-80 Edge to Edge, 256 "
                       "custom); the driver prints the " +
                       FormName(work) + " form, " + std::to_string(work->dmPelsWidth) + " x " +
                       std::to_string(work->dmPelsHeight) + " dots");
    }
}

bool CurveSetExists(unsigned n, const std::optional<std::string>& file) {
    if (!file) {
        return false;
    }
    // Only the question whether the section parses matters here; the curves themselves land in
    // scratch and are dropped.
    CurveSet scratch{};
    return ParseCurveSection(n, file->data(), static_cast<DWORD>(file->size()), &scratch) != 0;
}

// Checks three values that take effect as a group. For example, 10,0,5 has one zero and is
// reported as not applied, while 0,0,0 counts as not set and gives no sentence. The range is
// tested for each value separately, so 120,5,5 gives one sentence, saying that [0] is limited to
// 100.
void CheckTriple(const char* name, const SHORT* v, std::vector<std::string>* out) {
    const int zeros = (v[0] == 0) + (v[1] == 0) + (v[2] == 0);
    const std::string values =
        std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
    if (zeros > 0 && zeros < 3) {
        out->push_back(std::string(name) + " " + values +
                       " is applied only when all three are not 0; the driver leaves " + name +
                       " as it is");
    }
    for (int i = 0; i < 3; ++i) {
        if (v[i] < -100 || v[i] > 100) {
            out->push_back(std::string(name) + "[" + std::to_string(i) + "] " +
                           std::to_string(v[i]) + " is limited to " + (v[i] < 0 ? "-100" : "100"));
        }
    }
}

void CheckPrivate(const PrivateDevmode* p, bool bothSides, const SettingContext& context,
                  std::vector<std::string>* out) {
    static const char* const kSide[] = {"front", "back"};
    // Index 0 is the front and 1 the back; the back's fields are left out when only one side will
    // be printed, since they then have no effect.
    for (int s = 0; s < (bothSides ? 2 : 1); ++s) {
        const std::string index = "[" + std::to_string(s) + "]";
        if (p->ColourFormat[s] < kFormatYmc || p->ColourFormat[s] > kFormatKr) {
            out->push_back("ColourFormat" + index + " " + std::to_string(p->ColourFormat[s]) +
                           " is not a colour format (1 YMC, 2 YMCK, 3 KD, 4 KR); the driver "
                           "prints no panels on the " +
                           kSide[s]);
        }
        const DWORD area = p->OvercoatOptions[s].OvercoatArea;
        if (area < kAreaWholeCard || area > kAreaBoth) {
            out->push_back("OvercoatOptions" + index + ".OvercoatArea " + std::to_string(area) +
                           " is not 1 to 5; the driver turns the overcoat on but coats no area "
                           "of the " +
                           kSide[s]);
        }
        const DWORD ratio = p->BlackOptions[s].AnalysisRatio;
        // The ratio is unsigned, so 0 is the only value below the range: 0 is reported as limited
        // to 1, and 25 as limited to 20.
        if (ratio < 1 || ratio > 20) {
            out->push_back("BlackOptions" + index + ".AnalysisRatio " + std::to_string(ratio) +
                           " is limited to " + (ratio < 1 ? "1" : "20"));
        }
    }
    // Lower numbers are built-in sets and need no lookup. Without the data file's text no set
    // counts as found.
    if (p->GammaCurve >= kFirstFileCurve && !CurveSetExists(p->GammaCurve, context.DataFileText)) {
        out->push_back("GammaCurve " + std::to_string(p->GammaCurve) +
                       ": the driver's data file has no curve set " +
                       std::to_string(p->GammaCurve) + "; the driver uses built-in set 1");
    }
    CheckTriple("Intensity", p->Intensity, out);
    CheckTriple("Contrast", p->Contrast, out);
}

} // namespace

// Both records must hold a full device mode with its private part, because their bytes are read in
// place as structures. The order of the steps below is the order of the sentences in the result.
std::vector<std::string> CheckSettings(const std::vector<BYTE>& application,
                                       const std::vector<BYTE>& working,
                                       const SettingContext& context) {
    std::vector<std::string> out;
    const DEVMODEW* app = Dm(application);
    const DEVMODEW* work = Dm(working);
    CheckPublic(app, work, context, &out);
    // Public fields the driver never reads, changed from its defaults.
    std::vector<BYTE> defaults(kFullDevmodeSize);
    SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(defaults.data()), u"");
    for (const DevmodeField& f : DevmodeFields()) {
        const FieldGuide* guide = GuideFor(f);
        // A field the driver ignores is worth a sentence only when it differs from the default
        // record; otherwise every record would repeat the same list. Fields without a guide entry
        // are passed over.
        if (!f.Private && guide != nullptr && !DriverReads(*guide) &&
            FieldValue(application, f) != FieldValue(defaults, f)) {
            out.push_back(f.Name + " " + FieldValue(application, f) +
                          ": the driver does not read it");
        }
    }
    // Nothing after this point makes sense without the signature: the private fields would be read
    // from bytes of unknown meaning, so the checks end here.
    if (!HasPrivateSignature(PrivatePart(app))) {
        out.push_back("the private part does not begin with \"UM20\"; the driver uses its "
                      "default settings instead of every private field");
        return out;
    }
    // The sides come from the working record, not from the application's. If both sides were asked
    // for but the driver settled on one, the back's settings are not checked.
    CheckPrivate(PrivatePart(app), (PrivatePart(work)->SideFlags & kSideBoth) != 0, context, &out);
    // Whatever else the driver changed on its way in: printer-wide settings
    // the printer's own replace, areas limited to the card.
    for (const DevmodeField& f : DevmodeFields()) {
        if (ExplainedElsewhere(f)) {
            continue;
        }
        const std::string asked = FieldValue(application, f);
        const std::string used = FieldValue(working, f);
        if (asked == used) {
            continue;
        }
        const FieldGuide* guide = GuideFor(f);
        // A printer-wide field is worded differently because changing it in the job has no effect;
        // the value has to be changed on the printer.
        if (guide != nullptr && guide->PrinterWide) {
            out.push_back(f.Name + " " + asked +
                          " is a setting of the printer; the driver uses "
                          "printer \"" +
                          context.Printer + "\"'s " + used);
        } else {
            out.push_back(f.Name + " " + asked + ": the driver uses " + used);
        }
    }
    return out;
}

} // namespace zephra::tools
