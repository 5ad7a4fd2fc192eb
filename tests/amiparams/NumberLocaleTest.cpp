// Numbers are read in the C locale even when the host process has set a comma-decimal locale.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "AmiParamParser.h"
#include "ami.h"

namespace {

// Sets a German locale for the whole process, compiling one into a scratch folder when the
// system has none installed.
class CommaDecimalLocale : public ::testing::Test {
protected:
    // Tries an installed locale first, then one built by localedef, and judges by what localeconv
    // reports, not by which branch ran. A skip here keeps the test body from running, but TearDown
    // still runs and cleans up.
    void SetUp() override
    {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            // The process id keeps test processes running at the same time out of each other's
            // folder.
            m_folder = std::filesystem::temp_directory_path() /
                       ("amiparams-locale-" + std::to_string(::getpid()));
            std::filesystem::create_directories(m_folder);
            const std::string command = "localedef -i de_DE -f UTF-8 '" + m_folder.string() +
                                        "/de_DE.UTF-8' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                // The C library looks for locales under LOCPATH, so it must be set before the
                // second setlocale. The compiled folder's name has to equal the locale name asked
                // for.
                setenv("LOCPATH", m_folder.c_str(), 1);
                std::setlocale(LC_ALL, "de_DE.UTF-8");
            }
        }
        const std::lconv* pConv = std::localeconv();
        if (pConv == nullptr || std::string(pConv->decimal_point) != ",")
            GTEST_SKIP() << "no comma-decimal locale can be had on this machine";
        // Proves that plain strtod takes the comma here; otherwise the tests would pass without
        // showing anything about the locale.
        ASSERT_EQ(std::strtod("0,5", nullptr), 0.5) << "the process locale must be in force";
    }

    void TearDown() override
    {
        // The locale and the environment belong to the whole process, so both are put back before
        // other tests run.
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!m_folder.empty()) {
            std::error_code ignored;
            // The overload with an error code reports a failed removal there instead of throwing
            // out of TearDown.
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    // Stays empty when an installed locale served, and then TearDown has nothing to remove.
    std::filesystem::path m_folder;
};

TEST_F(CommaDecimalLocale, ValueTypesFollowTheCLocale)
{
    struct Row {
        const char* text;
        int type;
    };
    const Row rows[] = {{"0.5", VALUE_TYPE_FLOAT}, {"0,5", VALUE_TYPE_STRING},
                        {"1e-9", VALUE_TYPE_FLOAT}, {"0x1p-1", VALUE_TYPE_FLOAT},
                        {"inf", VALUE_TYPE_FLOAT}, {"nan", VALUE_TYPE_FLOAT},
                        {"12", VALUE_TYPE_INTEGER}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = row.text;
        EXPECT_EQ(GetValueType(&text[0]), row.type);
    }
}

TEST_F(CommaDecimalLocale, LookupsReadTheFullStopAsDecimalPoint)
{
    const Kolvane::AMI::ParamParser parser(
        "(Sabrek (gain_adjust 0.5) (PE 2.9) (hex 0x1p-1) (comma 0,5))");
    double gain = 0.0;
    EXPECT_TRUE(parser.GetValue(gain, "Sabrek.gain_adjust"));
    EXPECT_EQ(gain, 0.5);
    int pe = 0;
    EXPECT_TRUE(parser.GetValue(pe, "Sabrek.PE"));
    // Reading into an int drops the fraction: 2.9 gives 2, not 3.
    EXPECT_EQ(pe, 2);
    double hex = 0.0;
    EXPECT_TRUE(parser.GetValue(hex, "Sabrek.hex"));
    EXPECT_EQ(hex, 0.5);
    // A start value that the failed look-up must leave in place.
    double comma = 7.0;
    EXPECT_FALSE(parser.GetValue(comma, "Sabrek.comma"));
    EXPECT_EQ(comma, 7.0);
}

}  // namespace
