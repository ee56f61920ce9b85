#pragma once

#include <QtGlobal>

// X11 key codes (Linux input code + 8) of the keys the tests of key messages and their flags
// use.
inline constexpr quint32 XKeyA = 38;
inline constexpr quint32 XKeyReturn = 36;
inline constexpr quint32 XKeyKeypadEnter = 104;
inline constexpr quint32 XKeyLeft = 113;
inline constexpr quint32 XKeyKeypad4 = 83;
inline constexpr quint32 XKeyLeftShift = 50;
inline constexpr quint32 XKeySemicolon = 47;
