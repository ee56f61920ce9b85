#pragma once

class QWidget;

// The GUI framework's cursor identifiers. crDefault leaves a control with its own default
// cursor; crNone hides the cursor.
enum TCursor : int
{
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crHourGlass = -11,
    crDrag = -12,
    crHSplit = -14,
    crVSplit = -15,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

// Shows `cursor` over `control`.
void SetControlCursor(QWidget *control, TCursor cursor);
