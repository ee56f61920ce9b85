// What the engine is told before it starts: whether pages are exposed to assistive technology
// and which language it speaks. (The settings' values themselves: SettingsTest.)

#include "runtime/AssistiveTechnology.h"
#include "runtime/EngineLanguage.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const AssistiveTechnologyFacts NoBus{false, false, false};
const AssistiveTechnologyFacts Nobody{true, false, false};
const AssistiveTechnologyFacts ScreenReader{true, true, true};
const AssistiveTechnologyFacts OtherTechnology{true, false, true};

struct AccessibilityCase
{
    const char *name;
    AccessibilityMode mode;
    AssistiveTechnologyFacts facts;
    bool exposePages;
    QString because;
    bool asksTheBus = true;
    friend void PrintTo(const AccessibilityCase &c, std::ostream *os) { *os << c.name; }
};

class AccessibilityChoices : public testing::TestWithParam<AccessibilityCase>
{};

TEST_P(AccessibilityChoices, SettingWinsAndOtherwiseTheBusDecides)
{
    const AccessibilityCase &c = GetParam();
    bool asked = false;
    const AccessibilityChoice choice = ChooseAccessibility(c.mode, [&] {
        asked = true;
        return c.facts;
    });
    EXPECT_EQ(choice.exposePages, c.exposePages);
    EXPECT_TRUE(choice.reason.contains(c.because)) << choice.reason.toStdString();
    EXPECT_EQ(asked, c.asksTheBus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessibilityChoices,
    testing::Values(AccessibilityCase{"auto_screen_reader", AccessibilityMode::Auto, ScreenReader,
                                      true, "screen reader"},
                    AccessibilityCase{"auto_other_technology", AccessibilityMode::Auto,
                                      OtherTechnology, true, "enabled"},
                    AccessibilityCase{"auto_nobody", AccessibilityMode::Auto, Nobody, false,
                                      "no assistive technology"},
                    AccessibilityCase{"auto_no_bus", AccessibilityMode::Auto, NoBus, false,
                                      "no accessibility bus"},
                    AccessibilityCase{"on_nobody", AccessibilityMode::On, Nobody, true,
                                      "QUILLMERE_ACCESSIBILITY=on", false},
                    AccessibilityCase{"off_screen_reader", AccessibilityMode::Off, ScreenReader,
                                      false, "QUILLMERE_ACCESSIBILITY=off", false}),
    [](const testing::TestParamInfo<AccessibilityCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(EngineLanguage, PagesAreAskedForItFirstThenEnglish)
{
    const struct
    {
        const char *language;
        const char *acceptLanguage;
    } cases[] = {
        {"fa", "fa,en"},
        {"fa-IR", "fa-IR,en"},
        {"de", "de,en"},
        {"az-Latn-AZ", "az-Latn-AZ,en"},
        // English alone when the language is English.
        {"en-US", "en-US"},
        {"EN", "EN"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AcceptLanguageFor(QLatin1String(c.language)), QLatin1String(c.acceptLanguage))
            << c.language;
}

} // namespace
