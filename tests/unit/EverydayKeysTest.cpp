// Which key press stands for which everyday command, by the key's place and the modifiers
// held, and the zoom steps.

#include "runtime/EverydayKeys.h"
#include "platform/KeyMessages.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct KeyCase
{
    const char *name;
    int key;
    uint32_t modifiers;
    EverydayCommand command;
    friend void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }
};

constexpr uint32_t Ctrl = EVENTFLAG_CONTROL_DOWN;
constexpr uint32_t Shift = EVENTFLAG_SHIFT_DOWN;
constexpr uint32_t Alt = EVENTFLAG_ALT_DOWN;

class KeyCommands : public testing::TestWithParam<KeyCase>
{};

TEST_P(KeyCommands, StandForTheirCommand)
{
    TCefKeyEvent event;
    event.windows_key_code = GetParam().key;
    event.modifiers = GetParam().modifiers | EVENTFLAG_NUM_LOCK_ON;
    EXPECT_EQ(EverydayCommandOf(event), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCommands,
    testing::Values(KeyCase{"CtrlEquals", 0xBB, Ctrl, EverydayCommand::ZoomIn},
                    KeyCase{"CtrlPlus", 0xBB, Ctrl | Shift, EverydayCommand::ZoomIn},
                    KeyCase{"CtrlKeypadPlus", VK_ADD, Ctrl, EverydayCommand::ZoomIn},
                    KeyCase{"CtrlMinus", 0xBD, Ctrl, EverydayCommand::ZoomOut},
                    KeyCase{"CtrlKeypadMinus", VK_SUBTRACT, Ctrl, EverydayCommand::ZoomOut},
                    KeyCase{"CtrlZero", '0', Ctrl, EverydayCommand::ZoomReset},
                    KeyCase{"CtrlKeypadZero", VK_NUMPAD0, Ctrl, EverydayCommand::ZoomReset},
                    KeyCase{"CtrlF", 'F', Ctrl, EverydayCommand::Find},
                    KeyCase{"CtrlShiftF", 'F', Ctrl | Shift, EverydayCommand::None},
                    KeyCase{"F3", VK_F1 + 2, 0, EverydayCommand::FindNext},
                    KeyCase{"ShiftF3", VK_F1 + 2, Shift, EverydayCommand::FindPrevious},
                    KeyCase{"F5", VK_F1 + 4, 0, EverydayCommand::Reload},
                    KeyCase{"CtrlR", 'R', Ctrl, EverydayCommand::Reload},
                    KeyCase{"CtrlAltR", 'R', Ctrl | Alt, EverydayCommand::None},
                    KeyCase{"AltLeft", VK_LEFT, Alt, EverydayCommand::Back},
                    KeyCase{"AltRight", VK_RIGHT, Alt, EverydayCommand::Forward},
                    KeyCase{"Left", VK_LEFT, 0, EverydayCommand::None},
                    KeyCase{"CtrlLeft", VK_LEFT, Ctrl, EverydayCommand::None},
                    KeyCase{"Escape", VK_ESCAPE, 0, EverydayCommand::Stop},
                    KeyCase{"ShiftEscape", VK_ESCAPE, Shift, EverydayCommand::None},
                    KeyCase{"PlainF", 'F', 0, EverydayCommand::None},
                    KeyCase{"SuperF", 'F', EVENTFLAG_COMMAND_DOWN | Ctrl, EverydayCommand::None}),
    [](const testing::TestParamInfo<KeyCase> &keyCase) { return std::string(keyCase.param.name); });

TEST(ZoomSteps, GoThroughChromiumsStepsAndStopAtTheEnds)
{
    EXPECT_EQ(NextZoomStep(100, 1), 110);
    EXPECT_EQ(NextZoomStep(110, 1), 125);
    EXPECT_EQ(NextZoomStep(100, -1), 90);
    EXPECT_EQ(NextZoomStep(33, -1), 25);
    EXPECT_EQ(NextZoomStep(25, -1), 25);
    EXPECT_EQ(NextZoomStep(400, 1), 500);
    EXPECT_EQ(NextZoomStep(500, 1), 500);
    // A zoom between two steps goes to the next one each way.
    EXPECT_EQ(NextZoomStep(115, 1), 125);
    EXPECT_EQ(NextZoomStep(115, -1), 110);
    int zoom = 25;
    int steps = 0;
    while (zoom < 500) {
        zoom = NextZoomStep(zoom, 1);
        ++steps;
    }
    EXPECT_EQ(steps, 16);
}

TEST(ZoomSteps, AreShownInPersianDigits)
{
    EXPECT_EQ(PersianPercent(125), QStringLiteral("۱۲۵٪"));
    EXPECT_EQ(PersianPercent(90), QStringLiteral("۹۰٪"));
}

} // namespace
