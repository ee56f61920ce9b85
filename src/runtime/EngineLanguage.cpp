#include "runtime/EngineLanguage.h"

#include "platform/Settings.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>
#include <QWebEngineProfile>

namespace {

QString chosenLanguage = QString::fromLatin1(DefaultEngineLanguage);

constexpr char EngineFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// The engine takes its language from its own --lang switch before the system's locale; a
// switch the user put in the engine's flags stays.
void passLanguageToEngine(const QString &language)
{
    QByteArray flags = qgetenv(EngineFlagsVariable);
    if (flags.contains("--lang="))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--lang=" + language.toLatin1();
    qputenv(EngineFlagsVariable, flags);
}

// Only the colour chooser's own texts come from Qt's translations: the program's message
// boxes keep their words as they are.
class ColourDialogTranslator : public QTranslator
{
public:
    explicit ColourDialogTranslator(QObject *parent) : QTranslator(parent) {}

    bool loadFor(const QString &language)
    {
        return m_qtTexts.load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        if (qstrncmp(context, "QColor", 6) != 0)
            return {};
        return m_qtTexts.translate(context, sourceText, disambiguation, n);
    }

    bool isEmpty() const override { return m_qtTexts.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            TranslateEngineDialog(static_cast<QWidget *>(watched));
        return false;
    }

private:
    QTranslator m_qtTexts;
};

void installColourDialogTranslation(const QString &language)
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    auto *translator = new ColourDialogTranslator(QCoreApplication::instance());
    if (translator->loadFor(language))
        QCoreApplication::installTranslator(translator);
    QCoreApplication::instance()->installEventFilter(translator);
}

} // namespace

QString AcceptLanguageFor(const QString &language)
{
    if (language.section(QLatin1Char('-'), 0, 0)
            .compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
        return language;
    return language + QStringLiteral(",en");
}

void SelectEngineLanguage()
{
    chosenLanguage = EngineLanguageSetting();
    passLanguageToEngine(chosenLanguage);
    installColourDialogTranslation(chosenLanguage);
}

QString EngineLanguage()
{
    return chosenLanguage;
}

void ApplyEngineLanguage(QWebEngineProfile *profile)
{
    profile->setHttpAcceptLanguage(AcceptLanguageFor(chosenLanguage));
}

void TranslateEngineDialog(QWidget *dialog)
{
    if (!qobject_cast<QColorDialog *>(dialog) ||
        chosenLanguage.section(QLatin1Char('-'), 0, 0) != QLatin1String("fa"))
        return;
    // The buttons' words are Qt's standard ones, shared with every other dialog: they are set
    // on this dialog alone.
    for (QDialogButtonBox *buttons : dialog->findChildren<QDialogButtonBox *>()) {
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("تأیید"));
        if (QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel))
            cancel->setText(QStringLiteral("انصراف"));
    }
}
