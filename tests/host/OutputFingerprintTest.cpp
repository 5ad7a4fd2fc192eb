// Both libraries as a host loads them reproduce, bit for bit, the output recorded in
// OutputFingerprints.inc: every sample's bits, every call's result and clock time, and apart from
// those the message text and standard error. A stream missing from the table, or one that differs,
// prints its row as the table holds it.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "WaveCases.h"

namespace {

// Rows are matched by pszCase, and both values must agree for a case to pass.
struct Fingerprint {
    const char* pszCase;
    uint64_t uWave;
    uint64_t uText;
};

const Fingerprint kFingerprints[] = {
#include "OutputFingerprints.inc"
};

// Linear search in table order, so the first of two rows with the same name wins. The result
// points into the static table, and null means the case has no row.
const Fingerprint* s_Find(const std::string& strCase)
{
    for (const Fingerprint& f : kFingerprints)
        if (strCase == f.pszCase)
            return &f;
    return nullptr;
}

struct SettingAtRate {
    const WaveSetting* pSetting;
    const WaveRate* pRate;
};

// The loops bind by reference, so the stored pointers lead to the table elements themselves and
// not to loop copies that would dangle.
std::vector<SettingAtRate> s_AllSettingsAtAllRates()
{
    std::vector<SettingAtRate> v;
    for (const WaveSetting& setting : kWaveSettings)
        for (const WaveRate& rate : kWaveRates)
            v.push_back({&setting, &rate});
    return v;
}

// GoogleTest finds this by argument-dependent lookup. Without it a failing parameter would print
// as raw pointer bytes.
void PrintTo(const SettingAtRate& param, std::ostream* pOut)
{
    *pOut << param.pSetting->pszParameters << " at " << param.pRate->pszName;
}

class OutputFingerprint : public ::testing::TestWithParam<SettingAtRate> {};

TEST_P(OutputFingerprint, MatchesTheRecordedOutput)
{
    const SettingAtRate& param = GetParam();
    // Every model name other than Ondrava selects the Sabrek library.
    const bool bReceiver = std::strcmp(param.pSetting->pszModel, "Ondrava") == 0;
    AmiLibrary library(bReceiver ? ONDRAVA_LIBRARY : SABREK_LIBRARY);
    ASSERT_TRUE(library.Loaded());
    const WaveEntryPoints entry{library.Init, library.GetWave, library.Close};
    for (const WaveCase& c : WaveCasesOf(*param.pSetting, *param.pRate)) {
        const std::string strCase = c.Name();
        SCOPED_TRACE(strCase);
        const WaveRun run = RunWave(entry, param.pSetting->pszParameters, *c.pRate, c.eSignal, c.eSchedule);
        const uint64_t uWave = WaveFingerprint(run);
        const uint64_t uText = TextFingerprint(run);
        const Fingerprint* pRecorded = s_Find(strCase);
        // The null test must come first, as the other two read the row. A mismatch ends only this
        // case, so one run prints all differing rows.
        if (!pRecorded || pRecorded->uWave != uWave || pRecorded->uText != uText) {
            std::printf("FINGERPRINT {\"%s\", 0x%016" PRIx64 "u, 0x%016" PRIx64 "u},\n", strCase.c_str(), uWave,
                        uText);
            ADD_FAILURE() << (pRecorded ? "output differs from the recorded one" : "no recorded output");
            continue;
        }
        EXPECT_EQ(run.iInit, 1);
        EXPECT_EQ(run.iClose, 1);
    }
}

// Test names may hold only letters, digits and underscores: "(Ondrava (EQ 1))" becomes
// "_Ondrava__EQ_1__". Settings that differ only in punctuation would collide, and GoogleTest
// rejects duplicate names.
std::string s_ParamName(const ::testing::TestParamInfo<SettingAtRate>& info)
{
    std::string str = std::string(info.param.pSetting->pszParameters) + "_" + info.param.pRate->pszName;
    for (char& c : str)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return str;
}

INSTANTIATE_TEST_SUITE_P(All, OutputFingerprint, ::testing::ValuesIn(s_AllSettingsAtAllRates()), s_ParamName);

}  // namespace
