// Printing and the questions pages ask, in every kind of window: owned by that window, in
// Persian, and answered through the program's dialog automation.

#include "PopupHostFixture.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QWindow>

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

TEST_F(PageDialogs, ScriptQuestionsAndFileChoosersOfAPopupHostBelongToTheHost)
{
    startSignedIn();
    TChildForm *host = openHostWith(QStringLiteral("/demo/dialogs.php"));
    ASSERT_NE(host, nullptr);
    writeFile(QStringLiteral("picked/one.txt"), "1");
    writeFile(QStringLiteral("picked/two.txt"), "2");
    AutomatedAnswers answers;
    answers.yes = true;
    answers.text = QStringLiteral("پاسخ من");
    recordDialogs(answers);

    struct Question
    {
        QString button;
        QString answer;
        QString title;
        QString text;
    };
    const Question questions[] = {
        {QStringLiteral("alert"), QStringLiteral("alerted"), QStringLiteral("پیام صفحه"),
         QStringLiteral("پیام آزمایشی")},
        {QStringLiteral("confirm"), QStringLiteral("true"), QStringLiteral("پرسش صفحه"),
         QStringLiteral("آیا مطمئن هستید؟")},
        {QStringLiteral("prompt"), QStringLiteral("پاسخ من"), QStringLiteral("پرسش صفحه"),
         QStringLiteral("نام شما؟")},
    };
    for (const Question &question : questions) {
        shown.clear();
        clickLink(host->Chromium1, question.button);
        EXPECT_EQ(answerOf(host->Chromium1), question.answer) << qPrintable(question.button);
        ASSERT_EQ(shown.size(), 1) << qPrintable(question.button);
        EXPECT_EQ(shown.at(0).box.title, question.title);
        EXPECT_EQ(shown.at(0).box.text, question.text);
        EXPECT_EQ(shown.at(0).owner, host);
    }

    // File choosers open only for a person's click: real clicks on the host's panel.
    struct Chooser
    {
        QString input;
        QStringList files;
        QString title;
        QString chosen;
    };
    const QString one = folderFile(QStringLiteral("picked/one.txt"));
    const QString two = folderFile(QStringLiteral("picked/two.txt"));
    const Chooser choosers[] = {
        {QStringLiteral("one"),
         {one},
         QStringLiteral("انتخاب پرونده"),
         QStringLiteral("one:one.txt")},
        {QStringLiteral("many"),
         {one, two},
         QStringLiteral("انتخاب پرونده‌ها"),
         QStringLiteral("many:one.txt,two.txt")},
        {QStringLiteral("folder"),
         {folderFile(QStringLiteral("picked"))},
         QStringLiteral("انتخاب پوشه"),
         QStringLiteral("folder:")},
    };
    for (const Chooser &chooser : choosers) {
        shown.clear();
        answers.files = chooser.files;
        SetAutomatedAnswers(answers);
        ASSERT_TRUE(clickAt(screenPointOf(host, chooser.input)));
        ASSERT_TRUE(waitFor([&] {
            return answerOf(host->Chromium1, QStringLiteral("files")).startsWith(chooser.chosen);
        })) << qPrintable(chooser.input);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).box.title, chooser.title);
        EXPECT_EQ(shown.at(0).owner, host);
    }
    const QString folderFiles = answerOf(host->Chromium1, QStringLiteral("files"));
    EXPECT_TRUE(folderFiles.contains(QStringLiteral("one.txt")) &&
                folderFiles.contains(QStringLiteral("two.txt")))
        << qPrintable(folderFiles);
}

TEST_F(PageDialogs, MainWindowAsksOncePerSiteSignsInToSitesAndGoesFullScreen)
{
    startSignedIn(QStringLiteral("/demo/dialogs.php"));
    AutomatedAnswers answers;
    answers.yes = true;
    answers.user = QStringLiteral("agent");
    answers.password = QStringLiteral("secret");
    recordDialogs(answers);

    // A permission: asked once in Persian, owned by the window; the answer holds for the
    // session, in the document window too.
    const QString request =
        QStringLiteral("Notification.requestPermission().then(p => answer.textContent = p); true");
    evaluate(MainForm->Chromium1, request);
    ASSERT_TRUE(waitFor([&] { return answerOf(MainForm->Chromium1) == QLatin1String("granted"); }));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).box.title, QStringLiteral("اجازهٔ دسترسی"));
    EXPECT_TRUE(shown.at(0).box.text.contains(QStringLiteral("اعلان")));
    EXPECT_EQ(shown.at(0).owner, MainForm);
    const QString dialogs = https(QStringLiteral("/demo/dialogs.php"));
    Form1->Chromium1->LoadURL(dialogs);
    Form1->show();
    ASSERT_TRUE(waitForPage(Form1->Chromium1, dialogs));
    evaluate(Form1->Chromium1, request);
    ASSERT_TRUE(waitFor([&] { return answerOf(Form1->Chromium1) == QLatin1String("granted"); }));
    EXPECT_EQ(shown.size(), 1);
    Form1->hide();

    // Full screen for the page, and back to how the window was.
    shown.clear();
    const QJsonObject full = boundsOf(MainForm->Chromium1, QStringLiteral("full"));
    ASSERT_TRUE(clickAt(MainForm->CEFWindowParent1->mapToGlobal(
        QPoint(int(full["x"].toDouble() + full["width"].toDouble() / 2),
               int(full["y"].toDouble() + full["height"].toDouble() / 2)))));
    ASSERT_TRUE(waitFor([] { return MainForm->isFullScreen(); }));
    evaluate(MainForm->Chromium1, QStringLiteral("document.exitFullscreen(); true"));
    ASSERT_TRUE(waitFor([] { return !MainForm->isFullScreen(); }));
    EXPECT_TRUE(MainForm->isMaximized());

    // A site that asks for a user name and password.
    shown.clear();
    const QString auth = https(QStringLiteral("/demo/auth.php"));
    MainForm->Chromium1->LoadURL(auth);
    ASSERT_TRUE(waitFor([&] {
        return answerOf(MainForm->Chromium1, QStringLiteral("signed-in")) == QLatin1String("agent");
    }));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).box.title, QStringLiteral("ورود به سایت"));
    EXPECT_EQ(shown.at(0).owner, MainForm);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// Qt WebEngine 6.8 asks before a page reads the clipboard (6.4 leaves it to a setting, and never
// asks): the question is the program's, in Persian, owned by the window, and its answer holds.
TEST_F(PageDialogs, ReadingTheClipboardIsAskedInPersianOncePerSite)
{
    startSignedIn(QStringLiteral("/demo/dialogs.php"));
    AutomatedAnswers answers;
    answers.yes = false;
    recordDialogs(answers);
    // A page that is not focused is refused the clipboard without a question.
    MainForm->activateWindow();
    MainForm->Chromium1->SetFocus(true);
    ASSERT_TRUE(waitFor([&] {
        return evaluate(MainForm->Chromium1, QStringLiteral("document.hasFocus()")).toBool();
    }));
    const QString read = QStringLiteral(
        "navigator.clipboard.readText().then(() => answer.textContent = 'read',"
        " () => answer.textContent = 'refused ' + (window.tries = (window.tries || 0) + 1)); true");
    evaluate(MainForm->Chromium1, read);
    ASSERT_TRUE(
        waitFor([&] { return answerOf(MainForm->Chromium1) == QLatin1String("refused 1"); }));
    ASSERT_EQ(shown.size(), 1) << titles().join('|').toStdString();
    EXPECT_EQ(shown.at(0).box.title, QStringLiteral("اجازهٔ دسترسی"));
    EXPECT_TRUE(shown.at(0).box.text.contains(QStringLiteral("کلیپ‌بورد")))
        << shown.at(0).box.text.toStdString();
    EXPECT_EQ(shown.at(0).owner, MainForm);
    evaluate(MainForm->Chromium1, read);
    ASSERT_TRUE(
        waitFor([&] { return answerOf(MainForm->Chromium1) == QLatin1String("refused 2"); }));
    EXPECT_EQ(shown.size(), 1);
}
#endif

class LeavingAPage : public PageDialogs, public testing::WithParamInterface<WindowKind>
{
protected:
    // The window of the given kind showing the questions page, and its browser.
    std::pair<QWidget *, TChromium *> windowWithQuestionsPage()
    {
        const QString path = QStringLiteral("/demo/dialogs.php");
        switch (GetParam()) {
        case WindowKind::Main:
            MainForm->Chromium1->LoadURL(https(path));
            if (!waitForPage(MainForm->Chromium1, https(path)))
                return {};
            return {MainForm, MainForm->Chromium1};
        case WindowKind::Document:
            Form1->Chromium1->LoadURL(https(path));
            Form1->show();
            Form1->raise();
            if (!waitForPage(Form1->Chromium1, https(path)))
                return {};
            return {Form1, Form1->Chromium1};
        case WindowKind::PopupHost:
            break;
        }
        TChildForm *host = openHostWith(path);
        if (!host)
            return {};
        return {host, host->Chromium1};
    }

    // A person's click on a page element: the page may only ask before leaving after one.
    bool clickElement(QWidget *window, TChromium *component, const QString &id)
    {
        if (auto *host = qobject_cast<TChildForm *>(window))
            return clickAt(screenPointOf(host, id));
        const QJsonObject bounds = boundsOf(component, id);
        QWidget *parent = window == MainForm ? static_cast<QWidget *>(MainForm->CEFWindowParent1)
                                             : static_cast<QWidget *>(Form1->CEFWindowParent1);
        return clickAt(parent->mapToGlobal(
            QPoint(int(bounds["x"].toDouble() + bounds["width"].toDouble() / 2),
                   int(bounds["y"].toDouble() + bounds["height"].toDouble() / 2))));
    }
};

TEST_P(LeavingAPage, APageThatAsksToStayIsAskedAboutInPersianByItsWindow)
{
    startSignedIn();
    const auto [window, component] = windowWithQuestionsPage();
    ASSERT_NE(component, nullptr);
    const QString questions = currentUrl(component);
    ASSERT_TRUE(clickElement(window, component, QStringLiteral("stay")));
    ASSERT_TRUE(waitFor([&] {
        return evaluate(component, QStringLiteral("typeof onbeforeunload")).toString() ==
               QLatin1String("function");
    }));

    struct Answer
    {
        bool leave;
        QString expectedUrl;
    };
    const QString elsewhere = https(QStringLiteral("/demo/document.php?from=leave"));
    const Answer answersInTurn[] = {{false, questions}, {true, elsewhere}};
    for (const Answer &turn : answersInTurn) {
        AutomatedAnswers answers;
        answers.yes = turn.leave;
        shown.clear();
        recordDialogs(answers);
        component->LoadURL(elsewhere);
        ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); })) << turn.leave;
        QTest::qWait(1500);
        EXPECT_EQ(currentUrl(component), turn.expectedUrl) << turn.leave;
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).box.title, QStringLiteral("پرسش صفحه"));
        EXPECT_TRUE(shown.at(0).box.text.startsWith(
            QStringLiteral("از این صفحه بیرون می‌روید؟")))
            << qPrintable(shown.at(0).box.text);
        EXPECT_EQ(shown.at(0).owner, window);
    }
}

INSTANTIATE_TEST_SUITE_P(EachKindOfWindow, LeavingAPage, EachWindowKind, WindowKindName);

TEST_F(PageDialogs, APopupHostsColourChooserIsOnTheScreenOwnedByTheHostAndCentredOnIt)
{
    startSignedIn();
    TChildForm *host = openHostWith(QStringLiteral("/demo/dialogs.php"));
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(clickAt(screenPointOf(host, QStringLiteral("colour"))));
    QPointer<QColorDialog> chooser;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QColorDialog *>(widget); dialog && dialog->isVisible())
                chooser = dialog;
        }
        return !chooser.isNull();
    }));
    EXPECT_FALSE(chooser->testAttribute(Qt::WA_DontShowOnScreen));
    ASSERT_NE(chooser->windowHandle(), nullptr);
    EXPECT_EQ(chooser->windowHandle()->transientParent(), host->windowHandle());
    const QPoint offCentre = chooser->frameGeometry().center() - host->frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 4) << offCentre.x() << "," << offCentre.y();
    // It speaks the interface's language, not the system's.
    const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    EXPECT_TRUE(chooser->windowTitle().contains(persian)) << qPrintable(chooser->windowTitle());
    const auto *buttons = chooser->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("تأیید"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("انصراف"));

    chooser->setCurrentColor(QColor(0x33, 0x66, 0xcc));
    chooser->accept();
    EXPECT_TRUE(waitFor([&] { return valueOf(host, QStringLiteral("colour")) == "#3366cc"; }))
        << qPrintable(valueOf(host, QStringLiteral("colour")));
    // The host goes on painting its page and taking its input.
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(evaluate(host->Chromium1, QStringLiteral("1 + 1")).toInt(), 2);
}

TEST_F(PageDialogs, APopupHostsDatePickerIsDrawnInTheHostAndTheKeyboardChoosesADay)
{
    startSignedIn();
    TChildForm *host = openHostWith(QStringLiteral("/demo/dialogs.php"));
    ASSERT_NE(host, nullptr);
    const QJsonObject day = boundsOf(host->Chromium1, QStringLiteral("day"));
    // The engine speaks Persian: the picker's button sits at the left end of the field, even
    // of this left-to-right one, whose date reads yyyy/mm/dd.
    const QPoint pickerButton =
        viewToScreen(host, QPointF(day["x"].toDouble() + 12,
                                   day["y"].toDouble() + day["height"].toDouble() / 2));
    ASSERT_TRUE(clickAt(pickerButton));

    // The engine's calendar comes as the host's popup, drawn by the host, never on the screen.
    ASSERT_TRUE(waitFor(
        [&] { return host->PaintState().ShowsPopUp() && host->PaintState().PopUpBitmap(); }));
    const TRect picker = host->PaintState().PopUpRect();
    EXPECT_GT(picker.Right - picker.Left, 100);
    EXPECT_GT(picker.Bottom - picker.Top, 100);
    QWidget *pickerWidget = runtime_detail::OffscreenBrowsers().first()->openPopupWidget();
    ASSERT_NE(pickerWidget, nullptr);
    EXPECT_EQ(mapStateOf(pickerWidget->winId()), QStringLiteral("IsUnMapped"));
    host->grab().save(artifactPath(QStringLiteral("popup-host-date-picker.png")));

    // Return takes the day the calendar has chosen and closes it.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitFor([&] {
        return valueOf(host, QStringLiteral("day"))
            .contains(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")));
    })) << qPrintable(valueOf(host, QStringLiteral("day")));
    EXPECT_TRUE(waitFor([&] { return !host->PaintState().ShowsPopUp(); }));
}
