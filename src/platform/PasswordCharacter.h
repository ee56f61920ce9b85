#pragma once

#include <QChar>

class QLineEdit;

// Shows every character of a password field as `character`. (The style sheet property for
// it is not applied by Qt 6.4 once a field exists.)
void SetPasswordCharacter(QLineEdit *field, QChar character);
