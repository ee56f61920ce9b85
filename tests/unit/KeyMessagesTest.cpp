// The window system's key and wheel messages a Qt key or wheel event stands for: their
// virtual-key codes, lParam and the messages a press and a release make.

#include "platform/KeyMessages.h"
#include "XKeyCodes.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <ostream>

namespace {

TEST(WheelMessage, ATurnTowardsTheUserIsNegativeInTheHighWord)
{
    const QWheelEvent towardsUser(QPointF(5, 5), QPointF(105, 205), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    const TMessage message = WheelMessageOf(towardsUser);
    EXPECT_EQ(message.Msg, WM_MOUSEWHEEL);
    EXPECT_EQ(int16_t(uint16_t(message.WParam >> 16)), -120);
    EXPECT_EQ(message.WParam & 0xFFFF, 0x8u);
    const QWheelEvent away(QPointF(5, 5), QPointF(105, 205), QPoint(), QPoint(0, 240),
                           Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_EQ(int16_t(uint16_t(WheelMessageOf(away).WParam >> 16)), 240);
    EXPECT_EQ(WheelMessageOf(away).WParam & 0xFFFF, 0x1u);
}

struct VirtualKeyCase
{
    const char *name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    quint32 xKey;
    int virtualKey;
    friend void PrintTo(const VirtualKeyCase &c, std::ostream *os) { *os << c.name; }
};

class VirtualKeys : public testing::TestWithParam<VirtualKeyCase>
{};

TEST_P(VirtualKeys, ComeFromTheQtKeyOrTheKeysPlace)
{
    const VirtualKeyCase &c = GetParam();
    EXPECT_EQ(VirtualKeyOf(c.qtKey, c.modifiers, c.xKey), c.virtualKey);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualKeys,
    testing::Values(
        VirtualKeyCase{"Letter", Qt::Key_A, {}, XKeyA, 'A'},
        VirtualKeyCase{"ShiftedDigitIsTheDigitKey", Qt::Key_Exclam, Qt::ShiftModifier, 10, '1'},
        VirtualKeyCase{"PersianLetterIsItsPlace", 0x0634, {}, XKeyA, 'A'},
        VirtualKeyCase{"Punctuation", Qt::Key_Semicolon, {}, XKeySemicolon, 0xBA},
        VirtualKeyCase{"Return", Qt::Key_Return, {}, XKeyReturn, VK_RETURN},
        VirtualKeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, XKeyKeypadEnter,
                       VK_RETURN},
        VirtualKeyCase{"KeypadDigit", Qt::Key_4, Qt::KeypadModifier, XKeyKeypad4, VK_NUMPAD0 + 4},
        VirtualKeyCase{"KeypadArrowWithNumLockOff", Qt::Key_Left, Qt::KeypadModifier, XKeyKeypad4,
                       VK_LEFT},
        VirtualKeyCase{"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, 23, VK_TAB},
        VirtualKeyCase{"AltGr", Qt::Key_AltGr, {}, 108, VK_MENU},
        VirtualKeyCase{"F10", Qt::Key_F10, {}, 76, VK_F10}, VirtualKeyCase{"Unknown", 0, {}, 0, 0}),
    [](const testing::TestParamInfo<VirtualKeyCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(KeyLParam, CarriesTheScanCodeAndTheExtendedBitAndComesBack)
{
    const int64_t main = KeyMessageLParam(XKeyReturn, false, false, false);
    EXPECT_EQ((main >> 16) & 0xFF, 0x1C);
    EXPECT_FALSE(IsExtendedKey(main));
    const int64_t keypad = KeyMessageLParam(XKeyKeypadEnter, false, false, false);
    EXPECT_EQ((keypad >> 16) & 0xFF, 0x1C);
    EXPECT_TRUE(IsExtendedKey(keypad));
    for (const quint32 key : {XKeyA, XKeyReturn, XKeyKeypadEnter, XKeyLeft, XKeyKeypad4})
        EXPECT_EQ(NativeScanCodeOfLParam(KeyMessageLParam(key, false, false, false)), key) << key;
    const int64_t release = KeyMessageLParam(XKeyA, true, true, false);
    EXPECT_TRUE(release & (int64_t(1) << 31));
    EXPECT_TRUE(release & (int64_t(1) << 30));
    EXPECT_TRUE(release & (int64_t(1) << 29));
    EXPECT_EQ(release & 0xFFFF, 1);
}

TEST(KeyMessages, APressIsAKeyDownAndItsCharactersAReleaseAKeyUp)
{
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, XKeyA, 0, 0,
                          QStringLiteral("a"));
    const QList<TMessage> down = KeyMessagesOf(press);
    ASSERT_EQ(down.size(), 2);
    EXPECT_EQ(down[0].Msg, WM_KEYDOWN);
    EXPECT_EQ(down[0].WParam, uint64_t('A'));
    EXPECT_EQ(down[1].Msg, WM_CHAR);
    EXPECT_EQ(down[1].WParam, uint64_t('a'));

    const QKeyEvent altPress(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, 41, 0, 0,
                             QStringLiteral("f"));
    const QList<TMessage> system = KeyMessagesOf(altPress);
    ASSERT_EQ(system.size(), 2);
    EXPECT_EQ(system[0].Msg, WM_SYSKEYDOWN);
    EXPECT_EQ(system[1].Msg, WM_SYSCHAR);

    // Control and Alt together (as AltGr is elsewhere) are not a system key.
    const QKeyEvent controlAlt(QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier | Qt::ControlModifier,
                               24, 0, 0, QString());
    EXPECT_EQ(KeyMessagesOf(controlAlt).value(0).Msg, WM_KEYDOWN);

    // A character outside the basic plane comes as two character messages.
    const QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, 0, 0, 0,
                          QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(KeyMessagesOf(emoji).size(), 3);

    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, XKeyA, 0, 0,
                            QStringLiteral("a"));
    ASSERT_EQ(KeyMessagesOf(release).size(), 1);
    EXPECT_EQ(KeyMessagesOf(release)[0].Msg, WM_KEYUP);
    const QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, XKeyA, 0, 0,
                                  QStringLiteral("a"), true);
    EXPECT_TRUE(KeyMessagesOf(repeatRelease).isEmpty());
}

} // namespace
