#include "platform/PasswordCharacter.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace {

class PasswordCharacterStyle : public QProxyStyle
{
public:
    PasswordCharacterStyle(QChar character, QObject *owner) : m_character(character)
    {
        setParent(owner);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_character.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_character;
};

} // namespace

void SetPasswordCharacter(QLineEdit *field, QChar character)
{
    field->setStyle(new PasswordCharacterStyle(character, field));
}
