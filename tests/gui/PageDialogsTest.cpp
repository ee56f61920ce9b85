// Printing and the questions pages ask, in every kind of window: owned by that window, in
// Persian, and answered through the program's dialog automation.

#include "PopupHostFixture.h"

#include <QMessageBox>

namespace {

// The text of a PDF file, as a person's PDF reader would copy it.
QString pdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

} // namespace

class PageDialogs : public PopupHosts
{
protected:
    struct Shown
    {
        ShownMessageBox box;
        // The window the dialog belongs to.
        QPointer<QWidget> owner;
    };

    // Records each dialog with the window that owns it, then answers it.
    void recordDialogs(const AutomatedAnswers &answers)
    {
        SetAutomatedAnswers(answers);
        SetMessageBoxAutomation(
            [this](const ShownMessageBox &box) {
                shown.append({box, box.owner});
            },
            50);
    }

    QStringList titles() const
    {
        QStringList list;
        for (const Shown &dialog : shown)
            list.append(dialog.box.title);
        return list;
    }

    QString answerOf(TChromium *component, const QString &id = QStringLiteral("answer"))
    {
        return evaluate(component,
                        QStringLiteral("document.getElementById('%1').textContent").arg(id))
            .toString();
    }

    // A popup host with `path` of the service, in front with the focus.
    TChildForm *openHostWith(const QString &path)
    {
        evaluate(MainForm->Chromium1,
                 QStringLiteral("window.open('%1', 'quillmere_dialogs', 'width=760,height=520');"
                                " true")
                     .arg(path));
        TChildForm *host = waitForShownHost();
        if (!host || !waitForPage(host->Chromium1, https(path)) || !focusHost(host))
            return nullptr;
        return host;
    }

    QList<Shown> shown;
};

TEST_F(PageDialogs, PrintFromThePageGivesAPdfWithItsPersianText)
{
    startSignedIn(QStringLiteral("/demo/print.php"));
    const QString pdf = folderFile(QStringLiteral("main.pdf"));
    AutomatedAnswers answers;
    answers.printTo = pdf;
    recordDialogs(answers);

    clickLink(MainForm->Chromium1, QStringLiteral("print"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(pdf) && QFileInfo(pdf).size() > 0; }, 60000));

    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.at(0).box.title, QStringLiteral("پیش‌نمایش چاپ"));
    EXPECT_EQ(shown.at(0).owner, MainForm);
    EXPECT_EQ(shown.at(1).box.title, QStringLiteral("چاپ"));
    const QString text = pdfText(pdf);
    for (const QString &word : {QStringLiteral("قرارداد"), QStringLiteral("اجاره"),
                                QStringLiteral("آپارتمان"), QStringLiteral("ولیعصر")})
        EXPECT_TRUE(text.contains(word)) << qPrintable(word) << " in:\n" << qPrintable(text);
    // Right to left: the words of a line come in the order they are read.
    EXPECT_LT(text.indexOf(QStringLiteral("قرارداد")), text.indexOf(QStringLiteral("ولیعصر")));
}

TEST_F(PageDialogs, CtrlPInAPopupHostPrintsItsPageFromADialogOwnedByTheHost)
{
    startSignedIn();
    TChildForm *host = openFocusedPopup();
    ASSERT_NE(host, nullptr);
    const QString pdf = folderFile(QStringLiteral("popup.pdf"));
    AutomatedAnswers answers;
    answers.printTo = pdf;
    recordDialogs(answers);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+p")}));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(pdf) && QFileInfo(pdf).size() > 0; }, 60000));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.at(0).owner, host);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("کلمه اول")));
    // The page did not see the key: it was the program's.
    EXPECT_EQ(
        evaluate(host->Chromium1, QStringLiteral("keys.filter(k => k.key == 'p' && k.ctrl).length"))
            .toInt(),
        0);
}
