// The flags of the runtime's key, mouse and wheel events, and when presses make one click
// sequence.

#include "popup/InputFlags.h"
#include "XKeyCodes.h"
#include "platform/KeyMessages.h"

#include <gtest/gtest.h>

namespace {

int64_t lParamOf(quint32 xKey)
{
    return KeyMessageLParam(xKey, false, false, false);
}

struct FlagCase
{
    const char *name;
    int keyCode;
    quint32 xKey;
    KeyStateSnapshot state;
    uint32_t flags;
    friend void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.name; }
};

KeyStateSnapshot with(std::initializer_list<bool KeyStateSnapshot::*> members)
{
    KeyStateSnapshot state;
    for (bool KeyStateSnapshot::*member : members)
        state.*member = true;
    return state;
}

class KeyboardFlags : public testing::TestWithParam<FlagCase>
{};

TEST_P(KeyboardFlags, ComeFromTheModifiersLocksKeypadAndSide)
{
    const FlagCase &c = GetParam();
    EXPECT_EQ(KeyboardEventFlags(c.keyCode, lParamOf(c.xKey), c.state), c.flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardFlags,
    testing::Values(
        FlagCase{"PlainLetter", 'A', XKeyA, {}, 0},
        FlagCase{
            "ShiftControlAlt", 'A', XKeyA,
            with({&KeyStateSnapshot::shift, &KeyStateSnapshot::control, &KeyStateSnapshot::alt}),
            EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN},
        FlagCase{"Locks", 'A', XKeyA,
                 with({&KeyStateSnapshot::capsLock, &KeyStateSnapshot::numLock}),
                 EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON},
        FlagCase{"MainEnter", VK_RETURN, XKeyReturn, {}, 0},
        FlagCase{"KeypadEnter", VK_RETURN, XKeyKeypadEnter, {}, EVENTFLAG_IS_KEY_PAD},
        FlagCase{"ArrowBlockLeft", VK_LEFT, XKeyLeft, {}, 0},
        FlagCase{"KeypadLeftWithNumLockOff", VK_LEFT, XKeyKeypad4, {}, EVENTFLAG_IS_KEY_PAD},
        FlagCase{"KeypadDigit", VK_NUMPAD0 + 4, XKeyKeypad4, with({&KeyStateSnapshot::numLock}),
                 EVENTFLAG_IS_KEY_PAD | EVENTFLAG_NUM_LOCK_ON},
        FlagCase{"KeypadSeparatorIsNotFlagged", VK_SEPARATOR, XKeyKeypad4, {}, 0},
        FlagCase{"NumLockKey", VK_NUMLOCK, 77, {}, EVENTFLAG_IS_KEY_PAD},
        FlagCase{"LeftShift", VK_SHIFT, XKeyLeftShift,
                 with({&KeyStateSnapshot::shift, &KeyStateSnapshot::leftShift}),
                 EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_LEFT},
        FlagCase{"RightShift", VK_SHIFT, 62,
                 with({&KeyStateSnapshot::shift, &KeyStateSnapshot::rightShift}),
                 EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_RIGHT},
        FlagCase{"RightControl", VK_CONTROL, 105,
                 with({&KeyStateSnapshot::control, &KeyStateSnapshot::rightControl}),
                 EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_RIGHT},
        FlagCase{"LeftAlt", VK_MENU, 64, with({&KeyStateSnapshot::alt, &KeyStateSnapshot::leftAlt}),
                 EVENTFLAG_ALT_DOWN | EVENTFLAG_IS_LEFT},
        FlagCase{"LeftWindowsKey", VK_LWIN, 133, {}, EVENTFLAG_IS_LEFT},
        FlagCase{"RightWindowsKey", VK_RWIN, 134, {}, EVENTFLAG_IS_RIGHT}),
    [](const testing::TestParamInfo<FlagCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(AltGr, ACharacterTypedWithAltGrLosesControlAndAlt)
{
    KeyStateSnapshot altGr =
        with({&KeyStateSnapshot::rightAlt, &KeyStateSnapshot::rightAltIsAltGr});
    TCefKeyEvent character;
    character.kind = KEYEVENT_CHAR;
    character.modifiers = EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN | EVENTFLAG_SHIFT_DOWN;
    AdjustForAltGr(u'@', character, altGr);
    EXPECT_EQ(character.modifiers, EVENTFLAG_ALTGR_DOWN | EVENTFLAG_SHIFT_DOWN);

    // The same with the left Alt and Control: a shortcut, unchanged.
    KeyStateSnapshot leftKeys = with({&KeyStateSnapshot::leftAlt, &KeyStateSnapshot::leftControl});
    TCefKeyEvent shortcut;
    shortcut.kind = KEYEVENT_CHAR;
    shortcut.modifiers = EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN;
    AdjustForAltGr(u'q', shortcut, leftKeys);
    EXPECT_EQ(shortcut.modifiers, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);

    // A right Alt that is an Alt key of its own, and a key-down with AltGr: unchanged.
    KeyStateSnapshot rightAlt = with({&KeyStateSnapshot::rightAlt});
    TCefKeyEvent altChar = shortcut;
    AdjustForAltGr(u'q', altChar, rightAlt);
    EXPECT_EQ(altChar.modifiers, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
    TCefKeyEvent keyDown = shortcut;
    keyDown.kind = KEYEVENT_RAWKEYDOWN;
    AdjustForAltGr(u'q', keyDown, altGr);
    EXPECT_EQ(keyDown.modifiers, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
}

TEST(MouseFlags, ShiftStateButtonsAndTheCurrentState)
{
    EXPECT_EQ(
        ShiftStateToCefFlags(ssShift | ssAlt | ssCtrl | ssLeft | ssRight | ssMiddle | ssDouble),
        EVENTFLAG_SHIFT_DOWN | EVENTFLAG_ALT_DOWN | EVENTFLAG_CONTROL_DOWN |
            EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_RIGHT_MOUSE_BUTTON |
            EVENTFLAG_MIDDLE_MOUSE_BUTTON);
    EXPECT_EQ(ShiftStateToCefFlags(0), 0u);
    EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::KeypadModifier, Qt::RightButton),
              ssShift | ssRight);
    EXPECT_EQ(MouseButtonToCefButton(Qt::LeftButton), MBT_LEFT);
    EXPECT_EQ(MouseButtonToCefButton(Qt::MiddleButton), MBT_MIDDLE);
    EXPECT_EQ(MouseButtonToCefButton(Qt::RightButton), MBT_RIGHT);
    EXPECT_EQ(MouseButtonToCefButton(Qt::BackButton), MBT_LEFT);
    EXPECT_EQ(
        CurrentMouseEventFlags(with({&KeyStateSnapshot::control, &KeyStateSnapshot::middleButton,
                                     &KeyStateSnapshot::capsLock})),
        EVENTFLAG_CONTROL_DOWN | EVENTFLAG_MIDDLE_MOUSE_BUTTON | EVENTFLAG_CAPS_LOCK_ON);
}

TEST(WheelFlags, FromTheKeyBitsOfTheMessageThenAltAndLocks)
{
    EXPECT_EQ(WheelEventFlags(0x8 | 0x4, {}), EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN);
    EXPECT_EQ(WheelEventFlags(0x1 | 0x10 | 0x2, {}), EVENTFLAG_LEFT_MOUSE_BUTTON |
                                                         EVENTFLAG_MIDDLE_MOUSE_BUTTON |
                                                         EVENTFLAG_RIGHT_MOUSE_BUTTON);
    // Only the low word counts: the turn in the high word adds nothing.
    EXPECT_EQ(WheelEventFlags(uint64_t(0xFF88) << 16,
                              with({&KeyStateSnapshot::alt, &KeyStateSnapshot::numLock})),
              EVENTFLAG_ALT_DOWN | EVENTFLAG_NUM_LOCK_ON);
}

TEST(ClickSequence, TwoPixelsApartWithinTheTimeContinuesOtherwiseStartsAgain)
{
    const ClickMetrics metrics{500, 4, 4};
    const QPoint first(100, 100);
    EXPECT_FALSE(IsNewClickSequence(first, 1000, 102, 102, 1300, metrics));
    EXPECT_FALSE(IsNewClickSequence(first, 1000, 98, 100, 1500, metrics)); // gap equal: continues
    EXPECT_TRUE(IsNewClickSequence(first, 1000, 103, 100, 1100, metrics)); // beyond half width
    EXPECT_TRUE(IsNewClickSequence(first, 1000, 100, 97, 1100, metrics));  // beyond half height
    EXPECT_TRUE(IsNewClickSequence(first, 1000, 100, 100, 1501, metrics)); // too late
    // The clock wrapping around: the gap is an unsigned 32-bit difference.
    EXPECT_FALSE(IsNewClickSequence(first, 0xFFFFFF00u, 100, 100, 0x10, metrics));
}

} // namespace
